#pragma once

#include <cstdint>

namespace textbook {

// The definition of binarySearch's answers, and README's walkthrough: the block between the
// markers is README's textbook loop, character for character (a docs test compares them).
// `items` is anything that reads element i as `items[i]`: a pointer, or the tests' logging
// element access, which records the probes.
// README: textbook loop
// Probes the lower middle of items[low] ... items[high]; returns the index of the first
// element equal to `key` that it probes, or -1 when the range runs out first.
template <class Items>
std::int32_t textbookSearch(const Items& items, std::int32_t low, std::int32_t high,
                            std::int32_t key) {
  std::int64_t first = low;  // 64 bits, so that middle + 1 cannot overflow at the top index
  std::int64_t last = high;
  while (first <= last) {
    const std::int64_t middle = first + (last - first) / 2;
    const std::int32_t value = items[middle];
    if (value == key) {
      return static_cast<std::int32_t>(middle);
    }
    if (value < key) {
      first = middle + 1;
    } else {
      last = middle - 1;
    }
  }
  return -1;
}
// README: end

}  // namespace textbook
