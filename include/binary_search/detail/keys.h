#pragma once

// The element types that the searches accept, and how a key of any of them is placed exactly
// among the values of another, so that no key is narrowed, wrapped or rounded into a wrong
// answer.

#include <version>

#if defined(__cpp_lib_ranges)
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <ranges>
#include <type_traits>
#include <utility>

namespace binsearch::detail {

// The standard signed and unsigned integer types of 8 to 64 bits, float and double. Character
// types, bool, long double and class types are left out: the loops were neither written nor
// tested for them.
template <class T>
inline constexpr bool kSearchable =
    std::is_same_v<T, signed char> || std::is_same_v<T, short> || std::is_same_v<T, int> ||
    std::is_same_v<T, long> || std::is_same_v<T, long long> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, unsigned short> || std::is_same_v<T, unsigned int> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long> ||
    std::is_same_v<T, float> || std::is_same_v<T, double>;

// Keys may also be long double, or a type that promotes to one of the element types: bool, a
// character type or an unscoped enumeration, each compared by its value. An integer that does
// not promote (the GNU dialects' __int128) or that promotes to none of them is refused.
template <class K>
[[nodiscard]] constexpr bool isUnscopedEnum() noexcept {
  if constexpr (std::is_enum_v<K>) {
    return std::is_convertible_v<K, std::underlying_type_t<K>>;
  } else {
    return false;
  }
}

template <class K>
[[nodiscard]] constexpr bool promotesToElement() noexcept {
  if constexpr (std::is_integral_v<K> || isUnscopedEnum<K>()) {
    using Promoted = decltype(+std::declval<K>());
    return !std::is_same_v<Promoted, K> && kSearchable<Promoted>;
  } else {
    return false;
  }
}

template <class K>
inline constexpr bool kPromoted = !kSearchable<K> && promotesToElement<K>();

template <class K>
inline constexpr bool kKey = kSearchable<K> || kPromoted<K> || std::is_same_v<K, long double>;

template <class R>
using ElementOf = std::remove_cv_t<std::ranges::range_value_t<R>>;

// Returns a == b: exact equality, which is what the searches mean by equal, floating types
// included. It is the one place that compares values with ==, and tells -Wfloat-equal so, so
// that a user's build with that warning sees none from these headers.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif
template <class T>
[[nodiscard]] constexpr bool equalValues(T a, T b) noexcept {
  return a == b;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Returns true for a NaN, in constant evaluation too: the one value not equal to itself.
template <class F>
[[nodiscard]] constexpr bool isNaN(F value) noexcept {
  return !equalValues(value, value);
}

// Where a key lies among the values of T, exactly.
template <class T>
struct Placed {
  enum Kind {
    kBelow,  // below every value of T
    kAbove,  // above every value of T
    kNaN,    // not a number: compared with `<`, neither below nor above any element
    kNear,   // next to `value`: no value of T lies strictly between the key and `value`
  };
  Kind kind = kNear;
  T value{};
  // kNear: the sign of key - value.
  int order = 0;
};

// Returns 2^(digits of T) as F: one above the largest value of the integer type T, exactly.
template <class F, class T>
[[nodiscard]] constexpr F pastLargest() noexcept {
  // NOLINTNEXTLINE(bugprone-integer-division): exact, max / 2 + 1 is a power of two
  return static_cast<F>(std::numeric_limits<T>::max() / 2 + 1) * F{2};
}

template <class K, class T>
[[nodiscard]] constexpr int sign(K key, T value) noexcept {
  return static_cast<int>(value < key) - static_cast<int>(key < value);
}

// Returns where `key` lies among the values of T, comparing by value: never narrowed, wrapped
// or rounded.
template <class T, class K>
[[nodiscard]] constexpr Placed<T> place(K key) noexcept {
  using P = Placed<T>;
  if constexpr (kPromoted<K>) {
    return place<T>(+key);  // promoted, with its value: bool, characters, enumerations
  } else if constexpr (std::is_same_v<T, K>) {
    return {P::kNear, key, 0};
  } else if constexpr (std::is_integral_v<T> && std::is_integral_v<K>) {
    if (std::cmp_less(key, std::numeric_limits<T>::min())) {
      return {P::kBelow};
    }
    if (std::cmp_greater(key, std::numeric_limits<T>::max())) {
      return {P::kAbove};
    }
    return {P::kNear, static_cast<T>(key), 0};
  } else if constexpr (std::is_integral_v<T>) {  // a floating key
    if (isNaN(key)) {
      return {P::kNaN};
    }
    if (key < static_cast<K>(std::numeric_limits<T>::min())) {
      return {P::kBelow};
    }
    if (key >= pastLargest<K, T>()) {
      return {P::kAbove};
    }
    // Truncated: within 1 of the key, so no integer lies strictly between them, and exact as a
    // K, being either the key itself or smaller than 2^(mantissa digits).
    const auto value = static_cast<T>(key);
    return {P::kNear, value, sign(key, static_cast<K>(value))};
  } else if constexpr (std::is_integral_v<K>) {  // floating elements, an integer key
    // Rounded to an adjacent value of T (every integer of 64 bits or fewer is within range),
    // then compared with the key as an integer, where it fits one.
    const auto value = static_cast<T>(key);
    if (value >= pastLargest<T, K>()) {
      return {P::kNear, value, -1};
    }
    return {P::kNear, value, sign(key, static_cast<K>(value))};
  } else {  // floating elements and key of different types
    if (isNaN(key)) {
      return {P::kNaN};
    }
    constexpr auto largest = static_cast<K>(std::numeric_limits<T>::max());
    constexpr T infinity = std::numeric_limits<T>::infinity();
    if constexpr (sizeof(K) > sizeof(T)) {
      // Finite keys beyond T's range lie between its largest value and infinity.
      if (key > largest && !equalValues(key, std::numeric_limits<K>::infinity())) {
        return {P::kNear, infinity, -1};
      }
      if (key < -largest && !equalValues(key, -std::numeric_limits<K>::infinity())) {
        return {P::kNear, -infinity, 1};
      }
    }
    const auto value = static_cast<T>(key);
    return {P::kNear, value, sign(key, static_cast<K>(value))};
  }
}

// Returns the smallest value of T above `value`, which must not be T's largest (nor NaN).
template <class T>
[[nodiscard]] constexpr T successor(T value) noexcept {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(value + 1);
  } else {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    if (equalValues(value, T{0})) {
      return std::numeric_limits<T>::denorm_min();  // after -0.0 as after +0.0
    }
    const auto bits = std::bit_cast<Bits>(value);
    // The bits of a positive value grow with it; those of a negative value grow with its size.
    return std::bit_cast<T>(value > T{0} ? bits + 1 : bits - 1);
  }
}

// Returns the largest value of T below `value`, which must not be T's lowest (nor NaN).
template <class T>
[[nodiscard]] constexpr T predecessor(T value) noexcept {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(value - 1);
  } else {
    return -successor<T>(-value);
  }
}

// Returns the lowest value of T: -infinity for the floating types.
template <class T>
[[nodiscard]] constexpr T lowestOf() noexcept {
  if constexpr (std::is_integral_v<T>) {
    return std::numeric_limits<T>::lowest();
  } else {
    return -std::numeric_limits<T>::infinity();
  }
}

// Returns the highest value of T: +infinity for the floating types.
template <class T>
[[nodiscard]] constexpr T highestOf() noexcept {
  if constexpr (std::is_integral_v<T>) {
    return std::numeric_limits<T>::max();
  } else {
    return std::numeric_limits<T>::infinity();
  }
}

// The first element that a search for a key of type K looks for, in the elements' own type:
// the first for which `before(element, value)` is false (`kFrom`), or none (`kNone`: the answer
// is the size), or every element (`kAll`: the answer is 0). For the last two `value` is a
// value whose search stays inside the elements: a batch searches it with the rest of a group.
//
// `before` is `element < value`, or `element <= value` where `kInclusive`: upperBound over the
// floating types asks `<=` of the key itself rather than `<` of the next value above it, which
// is a subnormal after zero, and which a processor that flushes subnormals to zero (-Ofast, or
// the FTZ and DAZ bits of x86's MXCSR) compares as zero.
template <class T, bool kInclusive = false>
struct Threshold {
  enum Kind { kAll, kNone, kFrom };
  Kind kind = kFrom;
  T value{};

  // Whether `before` is `<=` rather than `<`.
  static constexpr bool kOrEqual = kInclusive;

  static constexpr Threshold all() noexcept { return {kAll, lowestOf<T>()}; }
  // (Under `<=` the highest value would lead past the elements, into the padding of an index.)
  static constexpr Threshold none() noexcept {
    return {kNone, kInclusive ? lowestOf<T>() : highestOf<T>()};
  }

  // Returns true where `element` lies before the threshold `value`.
  [[nodiscard]] static constexpr bool before(T element, T value) noexcept {
    if constexpr (kInclusive) {
      return element <= value;
    } else {
      return element < value;
    }
  }

  // Returns the bound's answer over n elements where a search of `value` ended at `found`
  // (which a search of kFrom alone needs; each search runs it, so that the kinds map to answers
  // in this one place): kFrom answers min(found, n), kAll 0 and kNone n, and the other way
  // round where kDescending, over elements sorted by `>` and searched with the other bound's
  // threshold.
  template <bool kDescending = false, class Index>
  [[nodiscard]] constexpr Index answer(Index found, Index n) const noexcept {
    if (kind == kFrom) {
      return std::min(found, n);
    }
    return (kind == kAll) != kDescending ? Index{0} : n;
  }
};

// The threshold type of lowerBound (kUpper false) or upperBound (kUpper true) over T.
template <bool kUpper, class T>
using ThresholdFor = Threshold<T, kUpper && std::is_floating_point_v<T>>;

// Returns where the elements not less than `key` begin (lowerBound's threshold, kUpper false),
// or the elements greater than `key` (upperBound's, kUpper true). Under `<` a NaN key is less
// than no element and no element is less than it: lowerBound answers 0, upperBound the size.
template <bool kUpper, class T, class K>
[[nodiscard]] constexpr ThresholdFor<kUpper, T> thresholdOf(K key) noexcept {
  using Th = ThresholdFor<kUpper, T>;
  const Placed<T> placed = place<T>(key);
  const Th unordered = kUpper ? Th::none() : Th::all();
  switch (placed.kind) {
    case Placed<T>::kBelow:
      return Th::all();
    case Placed<T>::kAbove:
      return Th::none();
    case Placed<T>::kNaN:
      return unordered;
    case Placed<T>::kNear:
      break;
  }
  if constexpr (std::is_floating_point_v<T>) {
    if (isNaN(placed.value)) {  // a NaN key of the elements' own type
      return unordered;
    }
    if constexpr (kUpper) {
      // The elements up to the key: those up to `value`, or below it where the key is. Up to
      // +infinity is every element: no threshold is the highest value, which pads the index.
      if (placed.order >= 0) {
        return equalValues(placed.value, highestOf<T>()) ? Th::none() : Th{Th::kFrom, placed.value};
      }
      return equalValues(placed.value, lowestOf<T>()) ? Th::all()
                                                      : Th{Th::kFrom, predecessor(placed.value)};
    }
  }
  // The elements from `value` on, or those above it: above where the key lies above `value`,
  // and for upperBound where it equals it.
  const bool aboveValue = kUpper ? placed.order >= 0 : placed.order > 0;
  if (!aboveValue) {
    return {Th::kFrom, placed.value};
  }
  return equalValues(placed.value, highestOf<T>()) ? Th::none()
                                                   : Th{Th::kFrom, successor(placed.value)};
}

}  // namespace binsearch::detail

#endif
