#pragma once

// The search is constexpr through std::is_constant_evaluated, which C++20 brought. (MSVC reports
// the standard in _MSVC_LANG.)
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "binary_search/binary_search.h needs C++20: compile with -std=c++20 or later"
#endif

#include <algorithm>
#include <bit>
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

// Ranges of more elements than this prefetch the next probes; smaller ones fit the caches of the
// machine it was tuned on (README, Performance), where a prefetch only costs time.
inline constexpr std::int64_t kPrefetchAbove = std::int64_t{1} << 22;

// binarySearch over any `items` that reads element i as `items[i]` and has a `prefetch(items,
// i)`; the tests instantiate it with a type that logs every read.
template <bool kPrefetch, class Items>
[[nodiscard]] constexpr std::int32_t search(Items items, std::int32_t low, std::int32_t high,
                                            std::int32_t key) noexcept {
  // The range left is the elements strictly between `below` and `above` (64 bits: their sum
  // cannot overflow).
  std::int64_t below = std::int64_t{low} - 1;
  std::int64_t above = std::int64_t{high} + 1;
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
    // g++ keeps a conditional move: see README's Performance.)
    below = value <= key ? middle : below;
    above = std::int64_t{value} - key >= 0 ? middle : above;
  }
  // The last step: the path's last probe, or, where the path has ended, an element it probed
  // (held inside the range where the path went below every element).
  const std::int64_t middle = std::max((below + above) >> 1, std::int64_t{low});
  return items[middle] == key ? static_cast<std::int32_t>(middle) : -1;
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
  // One unsigned comparison picks the form: below the threshold the range is never empty, so
  // the compiler drops that check from the form that small ranges run.
  const auto span = static_cast<std::uint64_t>(std::int64_t{high} - low);
  return span < static_cast<std::uint64_t>(detail::kPrefetchAbove)
             ? detail::search<false>(items, low, high, key)
             : detail::search<true>(items, low, high, key);
}

}  // namespace binary_search
