#pragma once

// The search is constexpr through std::is_constant_evaluated, which C++20 brought. (MSVC reports
// the standard in _MSVC_LANG.)
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "binary_search/binary_search.h needs C++20: compile with -std=c++20 or later"
#endif

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace binary_search {
namespace detail {

// Asks the processor to start loading the cache line that holds `*address`. It never reads the
// element or faults, and does nothing in constant evaluation or with a compiler that has no
// prefetch builtin.
constexpr void prefetch([[maybe_unused]] const std::int32_t* address) noexcept {
#if defined(__has_builtin)
#if __has_builtin(__builtin_prefetch)
  if (!std::is_constant_evaluated()) {
    __builtin_prefetch(address);
  }
#endif
#endif
}

}  // namespace detail

// Returns the index of an element equal to `key` among `items[low]` ... `items[high]` (both
// ends inclusive), or -1 when there is none. The range must be in ascending (non-decreasing)
// order, lie inside the array, and start at `low` >= 0; none of this is checked. Only elements
// inside the range are read, at most floor(log2(n)) + 1 of them for n elements, and an empty
// range (`low` > `high`) reads nothing. Each step probes the lower middle of the remaining
// range, so among duplicates of `key` the result is the first one that a probe meets, not
// necessarily the lowest or the highest. On an unsorted range the result is still -1 or an
// index inside the range that holds `key`.
[[nodiscard]] constexpr std::int32_t binarySearch(const std::int32_t* items, std::int32_t low,
                                                  std::int32_t high, std::int32_t key) noexcept {
  using detail::prefetch;

  // The range left to search is the elements strictly between `below` and `above`, which
  // start at `low` - 1 and `high` + 1. Held in 64 bits, neither bound nor their sum can overflow,
  // even at the top of the index range; every index that is read still fits 32 bits.
  std::int64_t below = std::int64_t{low} - 1;
  std::int64_t above = std::int64_t{high} + 1;
  std::int64_t middle = (below + above) >> 1;  // the lower middle of the range
  std::int64_t found = -1;
  while (below + 1 < above) {
    const std::int32_t value = items[middle];
    // The two places where the next probe can be, worked out before the comparison is known,
    // so that only a choice between them lies between one probe's load and the next. While
    // this probe waits on memory, both are prefetched (the lower one plus one, which stays
    // inside the range when the lower part is empty): on an array larger than the caches, two
    // levels of the search then wait at once.
    const std::int64_t nextBelow = (below + middle) >> 1;
    const std::int64_t nextAbove = (middle + above) >> 1;
    prefetch(items + (nextBelow + 1));
    prefetch(items + nextAbove);

    // An equal element does not end the loop: that exit would be a branch mispredicted on
    // every hit. It sends the search below instead, so every later probe lies below it, and
    // the first equal element probed is the highest one. `missed` is all ones unless the
    // element equals the key, so `middle | missed` is `middle` for an equal element, else -1.
    const std::int64_t missed = -static_cast<std::int64_t>(value != key);
    found = std::max(found, middle | missed);

    // Random keys go either way with equal odds, so a branch here would be mispredicted on
    // half the probes; both compilers make each of these conditional expressions a conditional
    // move. The next probe is chosen on the 64-bit difference rather than on `value < key`
    // again: g++ 12 turns three choices on one comparison into a branch, but not two.
    below = value < key ? middle : below;
    above = value < key ? above : middle;
    const std::int64_t difference = std::int64_t{value} - std::int64_t{key};
    middle = difference < 0 ? nextAbove : nextBelow;
  }
  return static_cast<std::int32_t>(found);
}

}  // namespace binary_search
