#pragma once

// What a test of a precondition violation expects: builds that check preconditions (those
// without NDEBUG, as assert) stop at the check with its message; the others go on as the
// function documents for them.

#include <gtest/gtest.h>

namespace preconditions {

#ifdef NDEBUG
inline constexpr bool kChecked = false;
#else
inline constexpr bool kChecked = true;
#endif

}  // namespace preconditions

// Expects `statement`, which violates a precondition, to stop the program with `message` where
// preconditions are checked; elsewhere runs it and then `release`, which checks what it did.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): EXPECT_DEATH needs the statement unevaluated
#define EXPECT_PRECONDITION_VIOLATION(statement, message, release) \
  do {                                                             \
    if constexpr (preconditions::kChecked) {                       \
      EXPECT_DEATH(statement, message);                            \
    } else {                                                       \
      statement;                                                   \
      release;                                                     \
    }                                                              \
  } while (false)
