#pragma once

// BINARY_SEARCH_ASSERT(condition, message): checks a caller's precondition where assert does,
// in builds without NDEBUG, and stops the program with `message` where it does not hold. Builds
// with NDEBUG check nothing here; each function says what it then does.

#include <cassert>

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): assert is a macro, and must see NDEBUG
#define BINARY_SEARCH_ASSERT(condition, message) assert((condition) && (message))
