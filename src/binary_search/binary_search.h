#pragma once

#include <cstdint>

// Returns the index of an element equal to `key` among `items[low]` ... `items[high]` (both
// ends inclusive), or -1 when there is none. The range must be in ascending (non-decreasing)
// order, lie inside the array, and start at `low` >= 0; none of this is checked. Only elements
// inside the range are read, and an empty range (`low` > `high`) reads nothing. Each step
// probes the lower middle of the remaining range, so among duplicates of `key` the result is
// the first one that a probe meets, not necessarily the lowest or the highest. On an unsorted
// range the result is still -1 or an index inside the range that holds `key`.
[[nodiscard]] constexpr std::int32_t binarySearch(const std::int32_t* items, std::int32_t low,
                                                  std::int32_t high, std::int32_t key) noexcept {
  // The bounds are narrowed in 64 bits, so that neither `middle + 1` past INT32_MAX nor the sum
  // of two bounds can overflow; every bound that selects an element still fits 32 bits.
  std::int64_t first = low;
  std::int64_t last = high;
  while (first <= last) {
    // The floor of the bounds' mean is the same index as first + (last - first) / 2, the lower
    // middle, but takes one addition and one shift on the path from one probe to the next.
    const std::int64_t middle = (first + last) >> 1;
    if (items[middle] == key) {
      return static_cast<std::int32_t>(middle);
    }
    if (items[middle] < key) {
      first = middle + 1;
    } else {
      last = middle - 1;
    }
  }
  return -1;
}
