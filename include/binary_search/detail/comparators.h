#pragma once

// How a search under a comparator and a projection reaches the branch-free loops: the
// comparators and projections they take, the element access of a range searched by a data
// member, and the plain binary search that answers for every other kind.

#include <binary_search/detail/branch_free.h>
#include <binary_search/detail/keys.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace binsearch::detail {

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
[[gnu::always_inline]] constexpr void prefetch(const MemberAccess<Record, Pointer>& access,
                                               std::int64_t index) noexcept {
  prefetch(access.records, index);
}

// A record's elements lie a whole record apart.
template <class Record, class Pointer>
inline constexpr std::int64_t kStrideOf<MemberAccess<Record, Pointer>> =
    static_cast<std::int64_t>(sizeof(Record));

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

// The type that the built-in `<` converts an element of type T and a key of type K to before
// comparing them: their common type after promotion (the usual arithmetic conversions).
template <class T, class K>
using ComparedAs = std::common_type_t<T, decltype(+std::declval<K>())>;

// Returns true where every value of T converts to C exactly, so that a key converted to C, as
// `<` converts it, and then compared by value with the elements orders them as `<` does.
template <class T, class C>
[[nodiscard]] constexpr bool convertsExactly() noexcept {
  using From = std::numeric_limits<T>;
  using To = std::numeric_limits<C>;
  if constexpr (std::is_integral_v<C>) {  // T is an integer too
    return std::in_range<C>(From::lowest()) && std::in_range<C>(From::max());
  } else {
    return From::digits <= To::digits && From::max_exponent <= To::max_exponent &&
           From::min_exponent >= To::min_exponent;
  }
}

// What lowerBound's loop needs of a search: contiguous elements, read without volatile, whose
// projection is one of the element types, ordered by one of the comparators above, and a key
// that it compares by value. kStandard asks for std::ranges' answers, whose comparators convert
// a key of another type as `<` does: the key is then converted first (`keyOf`) where every
// element converts exactly to the type compared, and the search takes the plain path where
// not (int64 elements and a double key, int32 and float, signed elements and an unsigned key).
template <class I, class S, class Key, class Comp, class Proj, bool kStandard = false>
struct FastPath {
  using Reference = std::iter_reference_t<I>;
  using Value = std::remove_cvref_t<Reference>;
  using Element = typename ProjectedElement<Value, Proj>::type;
  static constexpr bool kConverted = kStandard && !std::is_same_v<Element, Key>;
  static constexpr bool kTaken = [] {
    if constexpr (std::contiguous_iterator<I> && std::sized_sentinel_for<S, I> &&
                  std::is_lvalue_reference_v<Reference> &&
                  !std::is_volatile_v<std::remove_reference_t<Reference>> && kSearchable<Element> &&
                  kKey<Key>) {
      if constexpr (kConverted) {
        return kOrderOf<Comp, Element, Key> != 0 &&
               convertsExactly<Element, ComparedAs<Element, Key>>();
      } else {
        return kOrderOf<Comp, Element, Key> != 0;
      }
    } else {
      return false;
    }
  }();
  static constexpr bool kDescending = kOrderOf<Comp, Element, Key> < 0;

  // Returns the key that the loop compares by value with the elements, where kTaken.
  [[nodiscard]] static constexpr auto keyOf(const Key& key) noexcept {
    if constexpr (kConverted) {
      return static_cast<ComparedAs<Element, Key>>(key);
    } else {
      return key;
    }
  }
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
// against nothing, is equivalent to every element). This is the drop-in's rule, and differs on
// purpose from the index forms' (equalAt, firstEqual: equal by value, a NaN key equal to
// nothing), as docs/reference.md's table of keys states.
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

}  // namespace binsearch::detail
