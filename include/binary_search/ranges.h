#pragma once

// binsearch::ranges::lower_bound, upper_bound, equal_range and binary_search: the signatures and
// results of their std::ranges namesakes, so that a caller changes the namespace and nothing
// else. Over contiguous ranges of the element types of lowerBound, in ascending or descending
// order, searched directly or by a data member, they run lowerBound's loop; every
// other range, comparator and projection takes a plain binary search that answers as
// std::ranges does.

#include <binary_search/bounds.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/detail/keys.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace binsearch {
namespace detail {

// Reads the member `member` points to of each record of `records`: the element access of a
// range searched by a data member.
template <class Record, class Pointer>
struct MemberAccess {
  const Record* records;
  Pointer member;

  [[nodiscard]] constexpr auto operator[](std::int64_t index) const noexcept {
    return records[index].*member;
  }
};

template <class Record, class Pointer>
constexpr void prefetch(const MemberAccess<Record, Pointer>& access, std::int64_t index) noexcept {
  prefetch(access.records, index);
}

// The element type that a projection `Proj` gives for elements of type `Value`, where it is one
// the loops take: the element itself (std::identity), or a data member of it. Else void.
template <class Value, class Proj>
struct ProjectedElement {
  using type = void;
};
template <class Value>
struct ProjectedElement<Value, std::identity> {
  using type = Value;
};
template <class Value, class Member>
struct ProjectedElement<Value, Member Value::*> {
  using type = std::conditional_t<std::is_member_object_pointer_v<Member Value::*>,
                                  std::remove_cv_t<Member>, void>;
};

// +1 where `Comp` orders elements of type T ascending by `<`, -1 descending by `>`, 0 for any
// other comparator. std::less<T> and std::greater<T> count only for keys of type T itself, which
// they would otherwise convert.
template <class Comp, class T, class Key>
inline constexpr int kOrderOf =
    std::is_same_v<Comp, std::ranges::less> || std::is_same_v<Comp, std::less<>> ||
            (std::is_same_v<Comp, std::less<T>> && std::is_same_v<Key, T>)
        ? 1
    : std::is_same_v<Comp, std::ranges::greater> || std::is_same_v<Comp, std::greater<>> ||
            (std::is_same_v<Comp, std::greater<T>> && std::is_same_v<Key, T>)
        ? -1
        : 0;

// What lowerBound's loop needs of a search: contiguous elements, read without volatile, whose
// projection is one of the element types, ordered by one of the comparators above, and a key
// that it compares by value.
template <class I, class S, class Key, class Comp, class Proj>
struct FastPath {
  using Reference = std::iter_reference_t<I>;
  using Value = std::remove_cvref_t<Reference>;
  using Element = typename ProjectedElement<Value, Proj>::type;
  static constexpr bool kTaken = [] {
    if constexpr (std::contiguous_iterator<I> && std::sized_sentinel_for<S, I> &&
                  std::is_lvalue_reference_v<Reference> &&
                  !std::is_volatile_v<std::remove_reference_t<Reference>> && kSearchable<Element> &&
                  kKey<Key>) {
      return kOrderOf<Comp, Element, Key> != 0;
    } else {
      return false;
    }
  }();
  static constexpr bool kDescending = kOrderOf<Comp, Element, Key> < 0;
};

// Returns the element access of the contiguous range from `first`: a pointer to the elements,
// or the access to their member `proj`.
template <class I, class Proj>
[[nodiscard]] constexpr auto accessOf(I first, Proj proj) noexcept {
  const auto* const elements = std::to_address(first);
  if constexpr (std::is_same_v<Proj, std::identity>) {
    return elements;
  } else {
    return MemberAccess<std::remove_cvref_t<std::iter_reference_t<I>>, Proj>{elements, proj};
  }
}

// The bound over a range of forward iterators, for any comparator and projection: the first
// element whose projection is not before `value` by `comp`, (kUpper) after which `value` comes.
template <bool kUpper, class I, class S, class Key, class Comp, class Proj>
[[nodiscard]] constexpr I generalBound(I first, S last, const Key& value, Comp& comp, Proj& proj) {
  auto length = std::ranges::distance(first, last);
  while (length > 0) {
    const auto half = length / 2;
    I middle = std::ranges::next(first, half);
    bool before = false;
    if constexpr (kUpper) {
      before = !std::invoke(comp, value, std::invoke(proj, *middle));
    } else {
      before = std::invoke(comp, std::invoke(proj, *middle), value);
    }
    if (before) {
      first = ++middle;
      length -= half + 1;
    } else {
      length = half;
    }
  }
  return first;
}

// Returns true where `element` is not past `key` by value: not greater than it in ascending
// order, not less than it in descending order. At the key's lower bound that means equivalent,
// as `!comp(value, element)` means for std::ranges::binary_search (a NaN key, which `<` orders
// against nothing, is equivalent to every element).
template <bool kDescending, class T, class Key>
[[nodiscard]] constexpr bool notPast(T element, const Key& key) noexcept {
  const auto threshold = thresholdOf<!kDescending, T>(key);
  using Th = std::remove_const_t<decltype(threshold)>;
  if constexpr (kDescending) {
    return threshold.kind == Th::kAll ||
           (threshold.kind == Th::kFrom && !Th::before(element, threshold.value));
  } else {
    return threshold.kind == Th::kNone ||
           (threshold.kind == Th::kFrom && Th::before(element, threshold.value));
  }
}

// Returns the bound's iterator: by lowerBound's loop where the fast path is taken, else by
// generalBound.
template <bool kUpper, class I, class S, class Key, class Comp, class Proj>
[[nodiscard]] constexpr I bound(I first, S last, const Key& value, Comp& comp, Proj& proj) {
  using Fast = FastPath<I, S, Key, Comp, Proj>;
  if constexpr (Fast::kTaken) {
    const auto n = static_cast<std::int64_t>(last - first);
    return first + static_cast<std::iter_difference_t<I>>(
                       boundIndex<kUpper, Fast::kDescending, typename Fast::Element>(
                           accessOf(first, proj), n, value));
  } else {
    return generalBound<kUpper>(std::move(first), std::move(last), value, comp, proj);
  }
}

}  // namespace detail

namespace ranges {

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
// lowerBound's loop and compares keys by value, never converted: a signed key over unsigned
// elements, or an integer over floating ones, can answer otherwise than std::ranges, which
// converts them. Every other range, comparator and projection takes a plain binary search that
// answers as std::ranges does.
template <bool kUpper>
struct Bound {
  template <
      std::forward_iterator I, std::sentinel_for<I> S, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<I, Proj>> Comp = std::ranges::less>
  [[nodiscard]] constexpr I operator()(I first, S last, const T& value, Comp comp = {},
                                       Proj proj = {}) const {
    return detail::bound<kUpper>(std::move(first), std::move(last), value, comp, proj);
  }

  template <
      std::ranges::forward_range R, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<std::ranges::iterator_t<R>, Proj>>
          Comp = std::ranges::less>
  [[nodiscard]] constexpr std::ranges::borrowed_iterator_t<R> operator()(R&& r, const T& value,
                                                                         Comp comp = {},
                                                                         Proj proj = {}) const {
    return detail::bound<kUpper>(std::ranges::begin(r), std::ranges::end(r), value, comp, proj);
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
    I lower = detail::bound<false>(first, last, value, comp, proj);
    I upper = detail::bound<true>(std::move(first), std::move(last), value, comp, proj);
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
// other by `comp`): what std::ranges::binary_search returns. On the fast path the comparison is
// by value.
struct BinarySearch {
  template <
      std::forward_iterator I, std::sentinel_for<I> S, class T, class Proj = std::identity,
      std::indirect_strict_weak_order<const T*, std::projected<I, Proj>> Comp = std::ranges::less>
  [[nodiscard]] constexpr bool operator()(I first, S last, const T& value, Comp comp = {},
                                          Proj proj = {}) const {
    using Fast = detail::FastPath<I, S, T, Comp, Proj>;
    const I found = detail::bound<false>(first, last, value, comp, proj);
    if (found == last) {
      return false;
    }
    if constexpr (Fast::kTaken) {
      return detail::notPast<Fast::kDescending, typename Fast::Element>(std::invoke(proj, *found),
                                                                        value);
    } else {
      return !std::invoke(comp, value, std::invoke(proj, *found));
    }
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

}  // namespace ranges
}  // namespace binsearch

#endif
