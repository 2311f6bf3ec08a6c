#pragma once

#include <binary_search/bounds.h>
#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/concepts.h>
#include <binary_search/detail/assert.h>
#include <binary_search/detail/batch.h>
#include <binary_search/detail/bounds_search.h>
#include <binary_search/detail/branch_free.h>
#include <binary_search/detail/comparators.h>
#include <binary_search/detail/keys.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>

namespace binsearch {
namespace detail {

// Returns `value >= key`. For elements narrower than 64 bits it is asked of their difference in
// 64 bits, a form that g++ keeps a conditional move in the loop below (docs/performance.md).
template <class T>
[[nodiscard]] constexpr bool atLeast(T value, T key) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
    return std::int64_t{value} - std::int64_t{key} >= 0;
  } else {
    return value >= key;
  }
}

// One form of the loop over `items[low]` ... `items[high]`, for any `items` that reads element
// i as `items[i]` and has a `prefetch(items, i)`; the tests run it over a type that logs both.
template <bool kPrefetch, class Items, class T>
[[nodiscard]] constexpr std::int64_t search(Items items, std::int64_t low, std::int64_t high,
                                            T key) noexcept {
  // The range left is the elements strictly between `below` and `above`. No array reaches 2^62
  // elements, so their sum cannot overflow.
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
    const T value = items[middle];
    // An equal element moves both bounds onto it: the range closes on it, and every later step
    // probes it again. (A NaN key moves neither, and every step probes the same element.)
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
      below = value <= key ? middle : below;
      above = atLeast(value, key) ? middle : above;
    } else {
      // As conditional expressions, g++ made these jumps for 64-bit integers and clang++ for
      // the floating types.
      below += (middle - below) & maskFor<T>(value <= key);
      above += (middle - above) & maskFor<T>(value >= key);
    }
  }
  // The last step: the path's last probe, or, where the path has ended, an element it probed
  // (held inside the range where the path went below every element).
  const std::int64_t middle = std::max((below + above) >> 1, low);
  // All ones where the element is not the key: `middle | missed` is then -1, else middle. (A
  // conditional expression here became a branch under g++ where a batch inlines the search.)
  const std::int64_t missed = std::int64_t{items[middle] == key} - 1;
  return middle | missed;
}

// Returns binarySearch's answer over `items[low]` ... `items[high]`, choosing the form of the
// loop by the size of the range. Both overloads run this, and so do the batch's tail and the
// tests' logging reads.
template <class Items, class T>
[[nodiscard]] constexpr std::int64_t searchRange(Items items, std::int64_t low, std::int64_t high,
                                                 T key) noexcept {
  // One unsigned comparison picks the form: below the threshold the range is never empty, so
  // the compiler drops that check from the form that small ranges run.
  const auto span = static_cast<std::uint64_t>(high - low);
  return span < static_cast<std::uint64_t>(kPrefetchAboveOf<T>)
             ? search<false>(items, low, high, key)
             : search<true>(items, low, high, key);
}

// The searches of keys[first] ... keys[first + Shape::kGroup - 1] over `low` ... `high`, a
// range that is not empty, one step at a time together: every search runs the same number of
// steps, fixed by the size, so the group stays in lockstep and their loads overlap. `itemsOf(i)`
// is the element access for keys[i]: the array for the library, a logging access per key for
// the tests. Each search reads what the single search reads for its key. It does not prefetch:
// the group's own loads already overlap, and prefetches made it slower under g++ at every size
// measured (bench/results/batch_prefetch.md).
template <class Shape, class ItemsOf, class Key, class Result>
constexpr void searchGroup(ItemsOf itemsOf, std::int64_t low, std::int64_t high,
                           std::span<const Key> keys, std::span<Result> results,
                           std::size_t first) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  static_assert(std::is_same_v<Key, T>, "the probe order searches keys of the elements' type");
  std::array<std::int64_t, Shape::kGroup> below{};
  std::array<std::int64_t, Shape::kGroup> above{};
  below.fill(low - 1);
  above.fill(high + 1);
  const auto count = static_cast<std::uint64_t>(high - low + 1);
  for (auto step = std::bit_width(count) - 1; step != 0; --step) {
    for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
      const T key = keys[first + lane];
      const std::int64_t middle = (below[lane] + above[lane]) >> 1;
      const T value = itemsOf(first + lane)[middle];
      // The single search's two choices, as masks: all ones moves a bound onto the middle. (As
      // conditional expressions on the group's arrays, g++ -O3 made one a branch.)
      const std::int64_t up = maskFor<T>(value <= key);
      const std::int64_t down = maskFor<T>(atLeast(value, key));
      below[lane] += (middle - below[lane]) & up;
      above[lane] += (middle - above[lane]) & down;
    }
  }
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const std::int64_t middle = std::max((below[lane] + above[lane]) >> 1, low);
    // All ones where the element is not the key: `middle | missed` is then -1, else middle.
    const std::int64_t missed =
        std::int64_t{itemsOf(first + lane)[middle] == keys[first + lane]} - 1;
    results[first + lane] = asResult<Result>(middle | missed);
  }
}

// Searches every key over `low` ... `high`, in groups of Shape::kGroup where the range is
// Shape's kFromBytes or more, the rest as binarySearch does, and returns how many; stops the
// program where `results` are fewer than the keys.
template <class Shape, class ItemsOf, class Key, class Result>
constexpr std::size_t searchEach(ItemsOf itemsOf, std::int64_t low, std::int64_t high,
                                 std::span<const Key> keys, std::span<Result> results) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  // An empty range is searched one key at a time, each answered -1 without a read.
  const bool grouped = high >= low && high - low + 1 >= Shape::template kGroupsFromOf<T>;
  const std::span<Result> room = resultsFor("binsearch::binarySearchEach", keys, results);
  return answerInGroups<Shape>(
      keys, room, grouped,
      [&](std::size_t first) { searchGroup<Shape>(itemsOf, low, high, keys, room, first); },
      [&](std::size_t i) { return searchRange(itemsOf(i), low, high, keys[i]); });
}

// Returns binarySearch's answer over a contiguous range: where the lower bound holds `key`.
template <class Items, class Key, class Comp, class Proj>
[[nodiscard]] constexpr std::ptrdiff_t findOf(
    const Items& items, const Key& key, Comp& comp,
    Proj& proj) noexcept(kFastOf<Items, Key, Comp, Proj>) {
  using Fast = FastPathOf<Items, Key, Comp, Proj>;
  const std::int64_t n = sizeOf(items);
  if (n == 0) {
    return -1;
  }
  if constexpr (Fast::kTaken) {
    return firstEqual<Fast::kDescending, typename Fast::Element>(
        accessOf(std::ranges::begin(items), proj), n, key);
  } else {
    using S = std::ranges::sentinel_t<const Items&>;
    const std::ptrdiff_t lower = boundOf<false>(items, key, comp, proj);
    return lower < n && isAt<S>(std::ranges::begin(items) + lower, key, comp, proj) ? lower : -1;
  }
}

// Answers binarySearchEach over a contiguous range: the bounds' batch, whose lower bounds are
// then checked, a block of keys at a time so that no index is written to a result type that
// holds only the answers.
template <class Shape, class Items, class Key, class Result, class Comp, class Proj>
constexpr std::size_t findEachOf(const Items& items, std::span<const Key> keys,
                                 std::span<Result> results, Comp& comp, Proj& proj) {
  using Fast = FastPathOf<Items, Key, Comp, Proj>;
  using S = std::ranges::sentinel_t<const Items&>;
  const std::size_t answered = keys.size();
  const std::int64_t n = sizeOf(items);
  if (n == 0) {
    std::fill_n(results.begin(), answered, asResult<Result>(-1));
    return answered;
  }
  std::array<std::int64_t, 64> lower{};
  for (std::size_t done = 0; done < answered;) {
    const std::size_t count = std::min(lower.size(), answered - done);
    const std::span<const Key> block = keys.subspan(done, count);
    static_cast<void>(
        boundEachOf<false, Shape>(items, block, std::span(lower).first(count), comp, proj));
    for (std::size_t i = 0; i < count; ++i) {
      std::int64_t found = -1;
      if constexpr (Fast::kTaken) {
        found = equalAt<typename Fast::Element>(accessOf(std::ranges::begin(items), proj), n,
                                                lower[i], block[i]);
      } else if (lower[i] < n &&
                 isAt<S>(std::ranges::begin(items) + lower[i], block[i], comp, proj)) {
        found = lower[i];
      }
      results[done + i] = asResult<Result>(found);
    }
    done += count;
  }
  return answered;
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

// Returns the index of the first element of `items` equal to `key`, or -1 when there is none,
// as binarySearch(items, key) below answers over any range: the span must be in ascending
// (non-decreasing) order, which is not checked. The index type holds every index of any span;
// an empty span reads nothing. (This overload takes what converts to such a span, a key of a
// class type that converts to std::int32_t too.)
[[nodiscard]] constexpr std::ptrdiff_t binarySearch(std::span<const std::int32_t> items,
                                                    std::int32_t key) noexcept {
  std::ranges::less comp;
  std::identity proj;
  return detail::findOf(items, key, comp, proj);
}

// Searches `items[low]` ... `items[high]` for each of `keys`, as binarySearch above does, and
// writes the answer for keys[i] to results[i]: the same index, or -1, and returns the count of
// the keys. `results` must hold a result for every key: checked in every build, where fewer
// stop the program with a message naming the call, so that a size mismatch is never a write out
// of bounds nor an answer left unwritten. The searches advance together, so that their
// loads overlap; each reads only what binarySearch reads for its key. The range's contract is
// binarySearch's; an empty range writes -1 for every key and reads nothing. `Shape`, the size
// of the groups, is left to its default: it differs by compiler, and being part of the
// function's name it keeps each compiler's batch apart when their objects are linked together.
template <class Shape = CompilerBatch>
[[nodiscard]] constexpr std::size_t binarySearchEach(const std::int32_t* items, std::int32_t low,
                                                     std::int32_t high,
                                                     std::span<const std::int32_t> keys,
                                                     std::span<std::int32_t> results) noexcept {
  return detail::searchEach<Shape>([items](std::size_t) { return items; }, low, high, keys,
                                   results);
}

// Searches the whole span `items` for each of `keys`, as binarySearch(items, key) above does
// (among duplicates, the first), writes the answer for keys[i] to results[i] and returns the
// count of the keys. `results` must hold a result for every key: checked in every build, as
// above. The searches advance together as lowerBoundEach's do. `Shape` is left to its default.
template <class Shape = BoundsBatch>
[[nodiscard]] constexpr std::size_t binarySearchEach(std::span<const std::int32_t> items,
                                                     std::span<const std::int32_t> keys,
                                                     std::span<std::ptrdiff_t> results) noexcept {
  std::ranges::less comp;
  std::identity proj;
  return detail::answerBatch("binsearch::binarySearchEach", keys, results,
                             detail::sizeOf(items) - 1, [&](auto keySpan, auto resultSpan) {
                               return detail::findEachOf<Shape>(items, keySpan, resultSpan, comp,
                                                                proj);
                             });
}

// Returns the index of an element of `items` equal to `key`, or -1 when there is none, over any
// contiguous sized range (std::vector, std::array, std::span, a C array) sorted by `comp` under
// `proj`, which are std::ranges::binary_search's: "equal" means that neither the key nor the
// element's projection is before the other.
//
// The answer is lowerBound(items, key, comp, proj) where that element equals `key`: among
// duplicates, the first, as the span overload above answers too. (The int32 routine over a
// pointer and inclusive bounds, and its batch, keep their probe order.) On lowerBound's fast
// path `key` is compared by value, never converted: a key that no element value equals
// (5,000,000,000 over 32-bit elements, -1 over unsigned ones, 0.5 over integers) answers -1,
// and so does a NaN key. Elsewhere equality is std::ranges' equivalence, converting
// as it does. It reads what lowerBound reads and one element more. (A key of a class type that
// converts to std::int32_t goes to the span overload above, as it did before.)
template <ContiguousRange Items, Key K, class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, K, Proj>
[[nodiscard]] constexpr std::ptrdiff_t binarySearch(
    const Items& items, K key, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, K, Comp, Proj>) {
  return detail::findOf(items, key, comp, proj);
}

// Refuses scalar keys that are not a Key: the GNU dialects' __int128, scoped enumerations and
// pointers, which the span overload above would otherwise take, converted.
template <ContiguousRange Items, class K>
std::ptrdiff_t binarySearch(const Items&, K) requires(std::is_scalar_v<K> && !Key<K>) = delete;

// Searches `items` for each of `keys`, as binarySearch(items, key, comp, proj) does, writes the
// answer for keys[i] to results[i], and returns how many. `results` is any contiguous sized
// range of a signed integer type that holds the indices of `items`, with a result for every key:
// both are preconditions, checked in every build, where a violation stops the program with a
// message naming the call. The searches advance together as lowerBoundEach's do, and each lower
// bound is then checked against its key.
template <class Shape = BoundsBatch, ContiguousRange Items, KeyRange Keys,
          SignedResultRange Results, class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, std::ranges::range_value_t<Keys>, Proj>
[[nodiscard]] constexpr std::size_t binarySearchEach(
    const Items& items, const Keys& keys, Results&& results, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, std::ranges::range_value_t<Keys>, Comp, Proj>) {
  return detail::answerBatch("binsearch::binarySearchEach", keys, std::forward<Results>(results),
                             detail::sizeOf(items) - 1, [&](auto keySpan, auto resultSpan) {
                               return detail::findEachOf<Shape>(items, keySpan, resultSpan, comp,
                                                                proj);
                             });
}

}  // namespace binsearch

#endif
