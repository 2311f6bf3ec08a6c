#pragma once

// lowerBound and upperBound, one key or many, over sorted ranges of any element type that
// binsearch supports.

#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/concepts.h>
#include <binary_search/detail/batch.h>
#include <binary_search/detail/bounds_search.h>

#include <cstddef>
#include <functional>
#include <ranges>
#include <utility>

namespace binsearch {

// Returns the index of the first element of `items` that is not less than `key`, or the size of
// `items` when there is none: what std::lower_bound answers, as an index. `items` is any
// contiguous sized range (std::vector, std::array, std::span, a C array) sorted in ascending
// order by `<`. Among duplicates of `key` the answer is the first; a NaN key answers 0, as under
// `<` no element is less than it. On an unsorted range (one holding a NaN is one) the answer is
// still an index from 0 to the size.
//
// `comp` and `proj` are std::ranges::lower_bound's: the answer is the first element whose
// projection is not before `key` by `comp`, and `items` must be sorted by that order.
//
// Over elements (or members projected by a pointer to them) of an Element type, ordered by
// std::ranges::less, std::less<> or std::less<T>, or by their greater forms for descending order,
// the search is branch-free and compares `key` by value, never converted: over 32-bit elements
// the key 5,000,000,000 lies above every element, over unsigned ones the key -1 below every
// element, and 2.5 over integers between 2 and 3. It reads at most ceil(log2(n)) + 1 elements
// for n elements, all inside `items`, and none for an empty range or a key outside the
// elements' type. Every other element type, comparator and projection takes a plain binary
// search that answers as std::ranges::lower_bound does, converting as it does.
template <ContiguousRange Items, Key K, class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, K, Proj>
[[nodiscard]] constexpr std::ptrdiff_t lowerBound(
    const Items& items, K key, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, K, Comp, Proj>) {
  return detail::boundOf<false>(items, key, comp, proj);
}

// Returns the index of the first element of `items` that is greater than `key`, or the size of
// `items` when there is none: what std::upper_bound answers, as an index. The contract is
// lowerBound's; among duplicates of `key` the answer is one past the last, so that
// upperBound - lowerBound counts them, and a NaN key answers the size.
template <ContiguousRange Items, Key K, class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, K, Proj>
[[nodiscard]] constexpr std::ptrdiff_t upperBound(
    const Items& items, K key, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, K, Comp, Proj>) {
  return detail::boundOf<true>(items, key, comp, proj);
}

// Answers lowerBound(items, keys[i], comp, proj) into results[i] for each key and returns how
// many (every key). `results` is any contiguous sized range of an integer type that holds the
// size of `items`, with a result for every key: both are preconditions, checked in every build,
// where a violation stops the program with a message naming the call. On the fast path the searches
// advance in groups of 8, at every size, so that their loads overlap; each key reads at most
// ceil(log2(n)) + 1 elements, all inside `items` (a key outside the elements' type too: it is
// searched with its group). Elsewhere the keys are searched one after another. `Shape` is left to
// its default.
template <class Shape = BoundsBatch, ContiguousRange Items, KeyRange Keys, ResultRange Results,
          class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, std::ranges::range_value_t<Keys>, Proj>
[[nodiscard]] constexpr std::size_t lowerBoundEach(
    const Items& items, const Keys& keys, Results&& results, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, std::ranges::range_value_t<Keys>, Comp, Proj>) {
  return detail::answerBatch("binsearch::lowerBoundEach", keys, std::forward<Results>(results),
                             detail::sizeOf(items), [&](auto keySpan, auto resultSpan) {
                               return detail::boundEachOf<false, Shape>(items, keySpan, resultSpan,
                                                                        comp, proj);
                             });
}

// upperBound for each key, as lowerBoundEach does for lowerBound.
template <class Shape = BoundsBatch, ContiguousRange Items, KeyRange Keys, ResultRange Results,
          class Comp = std::ranges::less, class Proj = std::identity>
requires OrderedBy<Comp, Items, std::ranges::range_value_t<Keys>, Proj>
[[nodiscard]] constexpr std::size_t upperBoundEach(
    const Items& items, const Keys& keys, Results&& results, Comp comp = {},
    Proj proj = {}) noexcept(detail::kFastOf<Items, std::ranges::range_value_t<Keys>, Comp, Proj>) {
  return detail::answerBatch("binsearch::upperBoundEach", keys, std::forward<Results>(results),
                             detail::sizeOf(items), [&](auto keySpan, auto resultSpan) {
                               return detail::boundEachOf<true, Shape>(items, keySpan, resultSpan,
                                                                       comp, proj);
                             });
}

}  // namespace binsearch

#endif
