#pragma once

// The constraints of binsearch's functions, public so that a caller's own `requires` can ask
// them: which elements the loops search, which keys they compare by value, which ranges they
// take and which comparators order them.

#include <binary_search/detail/cxx20.h>

#ifdef BINARY_SEARCH_HAS_CXX20
#include <binary_search/detail/keys.h>

#include <concepts>
#include <iterator>
#include <ranges>

namespace binsearch {

// The element types of the branch-free loops: the standard signed and unsigned integers of 8 to
// 64 bits (signed char ... long long, unsigned char ... unsigned long long), float and double.
template <class T>
concept Element = detail::kSearchable<T>;  // integers of 8 to 64 bits, float, double

// The keys that the index-returning searches and StaticIndex compare by value: an Element,
// long double, or a type that promotes to an Element (bool, a character type, an unscoped
// enumeration). Scoped enumerations, class types and 128-bit integers are not keys.
template <class K>
concept Key = detail::kKey<K>;  // arithmetic values of up to 64 bits, long double, unscoped enums

// A range whose elements lie one after another and whose size is known: std::vector,
// std::array, std::span, a C array.
template <class R>
concept ContiguousRange = std::ranges::contiguous_range<R> && std::ranges::sized_range<R>;

// A ContiguousRange of keys.
template <class R>
concept KeyRange = ContiguousRange<R> && Key<std::ranges::range_value_t<R>>;

// `Comp` orders a key of type K against the elements of R projected by `Proj`, as
// std::ranges::lower_bound asks of its comparator.
template <class Comp, class R, class K, class Proj>
concept OrderedBy = std::ranges::forward_range<const R&> &&
    std::indirect_strict_weak_order<Comp, const K*,
                                    std::projected<std::ranges::iterator_t<const R&>, Proj>>;

}  // namespace binsearch

#endif
