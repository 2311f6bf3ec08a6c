#pragma once

// The search needs std::bit_width and std::span, which C++20 brought; <version> names each one
// that the standard library provides.
#include <version>

#if !defined(__cpp_lib_int_pow2) || !defined(__cpp_lib_span)
#error "binary_search/binary_search.h needs C++20: compile with -std=c++20 or later"
#else

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace binsearch {
namespace detail {

// Asks the processor to start loading the cache line of `items[index]`. It never reads the
// element or faults, and does nothing in constant evaluation or with a compiler that has no
// prefetch builtin (or no std::is_constant_evaluated, which it needs to tell the two apart).
constexpr void prefetch([[maybe_unused]] const std::int32_t* items,
                        [[maybe_unused]] std::int64_t index) noexcept {
#if defined(__has_builtin) && defined(__cpp_lib_is_constant_evaluated)
#if __has_builtin(__builtin_prefetch)
  if (!std::is_constant_evaluated()) {
    __builtin_prefetch(items + index);
  }
#endif
#endif
}

// Ranges of more elements than this prefetch the next probes; smaller ones fit the caches of the
// machine it was tuned on (docs/performance.md), where a prefetch only costs time.
inline constexpr std::int64_t kPrefetchAbove = std::int64_t{1} << 22;

// One form of the loop over `items[low]` ... `items[high]`, for any `items` that reads element
// i as `items[i]` and has a `prefetch(items, i)`; the tests run it over a type that logs both.
template <bool kPrefetch, class Items>
[[nodiscard]] constexpr std::int64_t search(Items items, std::int64_t low, std::int64_t high,
                                            std::int32_t key) noexcept {
  // The range left is the elements strictly between `below` and `above`. No array of 32-bit
  // elements reaches 2^61 of them, so their sum cannot overflow.
  std::int64_t below = low - 1;
  std::int64_t above = high + 1;
  const std::int64_t count = above - below - 1;
  if (count <= 0) {
    return -1;
  }
  // Every step but the last, a count fixed by the size. A path that meets no equal element is
  // at least this long, so here the range is either not empty or closed on an equal element.
  for (auto step = std::bit_width(static_cast<std::uint64_t>(count)) - 1; step != 0; --step) {
    const std::int64_t middle = (below + above) >> 1;
    if constexpr (kPrefetch) {
      // Near both places where the next probe can be, and inside the range.
      const std::int64_t quarter = (above - below) >> 2;
      prefetch(items, middle - quarter);
      prefetch(items, middle + quarter);
    }
    const std::int32_t value = items[middle];
    // An equal element moves both bounds onto it: the range closes on it, and every later step
    // probes it again. (The second test is `value >= key` on the 64-bit difference, a form that
    // g++ keeps a conditional move: see docs/performance.md.)
    below = value <= key ? middle : below;
    above = std::int64_t{value} - key >= 0 ? middle : above;
  }
  // The last step: the path's last probe, or, where the path has ended, an element it probed
  // (held inside the range where the path went below every element).
  const std::int64_t middle = std::max((below + above) >> 1, low);
  return items[middle] == key ? middle : -1;
}

// Returns binarySearch's answer over `items[low]` ... `items[high]`, choosing the form of the
// loop by the size of the range. Both overloads run this, and so do the tests' logging reads.
template <class Items>
[[nodiscard]] constexpr std::int64_t searchRange(Items items, std::int64_t low, std::int64_t high,
                                                 std::int32_t key) noexcept {
  // One unsigned comparison picks the form: below the threshold the range is never empty, so
  // the compiler drops that check from the form that small ranges run.
  const auto span = static_cast<std::uint64_t>(high - low);
  return span < static_cast<std::uint64_t>(kPrefetchAbove) ? search<false>(items, low, high, key)
                                                           : search<true>(items, low, high, key);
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
  return static_cast<std::int32_t>(detail::searchRange(items, low, high, key));
}

// Returns the index of an element equal to `key` in `items`, or -1 when there is none: the
// search above over the whole span, with the same contract, answers and reads. The index type
// holds every index of any span; an empty span reads nothing.
[[nodiscard]] constexpr std::ptrdiff_t binarySearch(std::span<const std::int32_t> items,
                                                    std::int32_t key) noexcept {
  return static_cast<std::ptrdiff_t>(
      detail::searchRange(items.data(), 0, static_cast<std::int64_t>(items.size()) - 1, key));
}

}  // namespace binsearch

#endif
