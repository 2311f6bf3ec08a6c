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

// Asks the processor to start loading the cache line of `items[index]`. It never reads the
// element or faults, and does nothing in constant evaluation or with a compiler that has no
// prefetch builtin.
constexpr void prefetch([[maybe_unused]] const std::int32_t* items,
                        [[maybe_unused]] std::int64_t index) noexcept {
#if defined(__has_builtin)
#if __has_builtin(__builtin_prefetch)
  if (!std::is_constant_evaluated()) {
    __builtin_prefetch(items + index);
  }
#endif
#endif
}

// binarySearch over any `items` that reads element i as `items[i]` and has a `prefetch(items,
// i)`; the tests instantiate it with a type that logs every read.
template <class Items>
[[nodiscard]] constexpr std::int32_t search(Items items, std::int32_t low, std::int32_t high,
                                            std::int32_t key) noexcept {
  // The elements left to search are those strictly between `below` and `above`; 64 bits hold
  // both bounds and their sum at the top of the index range.
  std::int64_t below = std::int64_t{low} - 1;
  std::int64_t above = std::int64_t{high} + 1;
  std::int64_t middle = (below + above) >> 1;
  // The first probe equal to `key`, or -1. An equal element sends the search below it, so every
  // later probe is lower and the first equal probe is the highest.
  std::int64_t found = -1;
  while (below + 1 < above) {
    const std::int32_t value = items[middle];
    const std::int64_t nextBelow = (below + middle) >> 1;
    const std::int64_t nextAbove = (middle + above) >> 1;
    prefetch(items, nextBelow + 1);
    prefetch(items, nextAbove);

    const std::int64_t missed = -static_cast<std::int64_t>(value != key);
    found = std::max(found, middle | missed);
    below = value < key ? middle : below;
    above = value < key ? above : middle;
    const std::int64_t difference = std::int64_t{value} - std::int64_t{key};
    middle = difference < 0 ? nextAbove : nextBelow;
  }
  return static_cast<std::int32_t>(found);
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
  return detail::search(items, low, high, key);
}

}  // namespace binary_search
