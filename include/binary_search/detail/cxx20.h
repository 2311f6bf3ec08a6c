#pragma once

// binsearch needs std::bit_width, std::span and the range concepts, which C++20 brought;
// <version> names each one that the standard library provides.
#include <version>

#if !defined(__cpp_lib_int_pow2) || !defined(__cpp_lib_span) || !defined(__cpp_lib_ranges)
#error "binsearch needs C++20: compile with -std=c++20 or later"
#else
// Every header compiles only where this holds, so that the error above is the only one.
#define BINARY_SEARCH_HAS_CXX20 1  // NOLINT(cppcoreguidelines-macro-usage): for #ifdef
#endif
