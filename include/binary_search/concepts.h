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
#include <type_traits>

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

namespace detail {

// The parts of ResultRange, each a constant, so that a compiler's notes on a refused call quote
// the line of the part that failed, with its comment.
template <class R>
using ResultOf = std::remove_reference_t<std::ranges::range_reference_t<R>>;
template <class R>
inline constexpr bool kIntegerResults =
    std::is_integral_v<ResultOf<R>> && !std::is_same_v<std::remove_cv_t<ResultOf<R>>, bool>;
template <class R>
inline constexpr bool kWritableResults = !std::is_const_v<ResultOf<R>>;
template <class R>
inline constexpr bool kBorrowedResults = std::ranges::borrowed_range<R>;
template <class R>
inline constexpr bool kSignedResults = std::is_signed_v<ResultOf<R>>;

}  // namespace detail

// A ContiguousRange that a batch writes its answers to: of an integer type other than bool,
// writable, and outliving the call (a variable or a std::span, not a temporary container whose
// answers would be thrown away).
template <class R>
concept ResultRange = ContiguousRange<R> &&
    detail::kIntegerResults<R> &&   // binsearch writes a batch's answers to a range of integers
    detail::kWritableResults<R> &&  // the range of results must be writable
    detail::kBorrowedResults<R>;    // results must outlive the call: not a temporary container

// A ResultRange of a signed integer type, which binarySearchEach's answer -1 needs.
template <class R>
concept SignedResultRange = ResultRange<R> &&
    detail::kSignedResults<R>;  // binarySearchEach answers -1: results of a signed integer type

// `Comp` orders a key of type K against the elements of R projected by `Proj`, as
// std::ranges::lower_bound asks of its comparator.
template <class Comp, class R, class K, class Proj>
concept OrderedBy = std::ranges::forward_range<const R&> &&
    std::indirect_strict_weak_order<Comp, const K*,
                                    std::projected<std::ranges::iterator_t<const R&>, Proj>>;

}  // namespace binsearch

#endif
