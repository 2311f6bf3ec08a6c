#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>
#include <utility>

namespace exact {

__extension__ using Int128 = __int128;  // not ISO C++, but g++'s and clang++'s

// Returns true when `a` < `b` as numbers, for any two arithmetic values: the definition that
// the searches' keys of another type are held to. It computes in 128-bit integers, which g++
// and clang++ provide. A NaN is less than nothing and nothing is less than it, as under `<`.
template <class A, class B>
[[nodiscard]] bool less(A a, B b) {
  if constexpr (std::is_integral_v<A> && std::is_integral_v<B>) {
    return std::cmp_less(a, b);
  } else if constexpr (std::is_floating_point_v<A> && std::is_floating_point_v<B>) {
    return static_cast<long double>(a) < static_cast<long double>(b);
  } else if constexpr (std::is_floating_point_v<A>) {
    // a < b exactly when floor(a) < b, for an integer b.
    if (std::isnan(a)) {
      return false;
    }
    if (a < A{-0x1p64F} || a >= A{0x1p64F}) {
      return a < 0;
    }
    return static_cast<Int128>(std::floor(a)) < static_cast<Int128>(b);
  } else {
    // a < b exactly when a < ceil(b), for an integer a.
    if (std::isnan(b)) {
      return false;
    }
    if (b < B{-0x1p64F} || b >= B{0x1p64F}) {
      return b > 0;
    }
    return static_cast<Int128>(a) < static_cast<Int128>(std::ceil(b));
  }
}

}  // namespace exact
