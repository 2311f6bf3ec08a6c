#pragma once

// binsearch::ranges::lower_bound, upper_bound, equal_range and binary_search: the signatures and
// results of their std::ranges namesakes, so that a caller changes the namespace and nothing
// else. Over contiguous ranges of the element types of lowerBound, in ascending or descending
// order, searched directly or by a data member, they run lowerBound's loop; every other range,
// comparator, projection and key type that the loop cannot answer exactly as std::ranges takes
// a plain binary search.

#include <binary_search/bounds.h>
#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/detail/comparators.h>

#include <functional>
#include <iterator>
#include <ranges>
#include <utility>

namespace binsearch::ranges {

// lower_bound (kUpper false) returns an iterator to the first element of [first, last) whose
// projection is not before `value` by `comp` (the first not less than `value` by default), or
// `last`: what std::ranges::lower_bound returns, with its signatures. upper_bound (kUpper true)
// returns the first whose projection comes after `value` (the first greater than it), as
// std::ranges::upper_bound does. [first, last) must be partitioned by that condition, as a range
// sorted by `comp` is. The range form returns std::ranges::dangling for a temporary that does
// not borrow its elements.
//
// Over contiguous elements of the types of lowerBound (integers of 8 to 64 bits, float,
// double), or records projected to such a member by a pointer to it, with std::ranges::less,
// std::less<> or std::less<T> (ascending) or their greater forms (descending), it runs
// lowerBound's loop, with a key of another type converted first as `<` converts it, where every
// element converts exactly to that type; every other range, comparator, projection and key
// type takes a plain binary search. Either way it answers as std::ranges does.
template <bool kUpper>
struct Bound {
  template <
      std::forward_iterator I, std::sentinel_for<I> S, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<I, Proj>> Comp = std::ranges::less>
  [[nodiscard]] constexpr I operator()(I first, S last, const T& value, Comp comp = {},
                                       Proj proj = {}) const {
    return detail::bound<kUpper, true>(std::move(first), std::move(last), value, comp, proj);
  }

  template <
      std::ranges::forward_range R, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<std::ranges::iterator_t<R>, Proj>>
          Comp = std::ranges::less>
  [[nodiscard]] constexpr std::ranges::borrowed_iterator_t<R> operator()(R&& r, const T& value,
                                                                         Comp comp = {},
                                                                         Proj proj = {}) const {
    return detail::bound<kUpper, true>(std::ranges::begin(r), std::ranges::end(r), value, comp,
                                       proj);
  }
};
using LowerBound = Bound<false>;
using UpperBound = Bound<true>;

// Returns the subrange of the elements equivalent to `value`, from lower_bound to upper_bound:
// what std::ranges::equal_range returns, with their paths. Empty where there is none, at the
// place where `value` would go.
struct EqualRange {
  template <
      std::forward_iterator I, std::sentinel_for<I> S, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<I, Proj>> Comp = std::ranges::less>
  [[nodiscard]] constexpr std::ranges::subrange<I> operator()(I first, S last, const T& value,
                                                              Comp comp = {},
                                                              Proj proj = {}) const {
    I lower = detail::bound<false, true>(first, last, value, comp, proj);
    I upper = detail::bound<true, true>(std::move(first), std::move(last), value, comp, proj);
    return {std::move(lower), std::move(upper)};
  }

  template <
      std::ranges::forward_range R, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<std::ranges::iterator_t<R>, Proj>>
          Comp = std::ranges::less>
  [[nodiscard]] constexpr std::ranges::borrowed_subrange_t<R> operator()(R&& r, const T& value,
                                                                         Comp comp = {},
                                                                         Proj proj = {}) const {
    return (*this)(std::ranges::begin(r), std::ranges::end(r), value, std::move(comp),
                   std::move(proj));
  }
};

// Returns true where some element's projection is equivalent to `value` (neither is before the
// other by `comp`): what std::ranges::binary_search returns.
struct BinarySearch {
  template <
      std::forward_iterator I, std::sentinel_for<I> S, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<I, Proj>> Comp = std::ranges::less>
  [[nodiscard]] constexpr bool operator()(I first, S last, const T& value, Comp comp = {},
                                          Proj proj = {}) const {
    const I found = detail::bound<false, true>(first, last, value, comp, proj);
    return found != last && detail::isAt<S, true>(found, value, comp, proj);
  }

  template <
      std::ranges::forward_range R, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<std::ranges::iterator_t<R>, Proj>>
          Comp = std::ranges::less>
  [[nodiscard]] constexpr bool operator()(R&& r, const T& value, Comp comp = {},
                                          Proj proj = {}) const {
    return (*this)(std::ranges::begin(r), std::ranges::end(r), value, std::move(comp),
                   std::move(proj));
  }
};

inline constexpr LowerBound lower_bound{};      // NOLINT(readability-identifier-naming): std's name
inline constexpr UpperBound upper_bound{};      // NOLINT(readability-identifier-naming): std's name
inline constexpr EqualRange equal_range{};      // NOLINT(readability-identifier-naming): std's name
inline constexpr BinarySearch binary_search{};  // NOLINT(readability-identifier-naming): std's

}  // namespace binsearch::ranges

#endif
