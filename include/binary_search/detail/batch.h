#pragma once

// What every batch shares: the shape of its groups, and the checks of its keys and results.

#include <binary_search/batch_shape.h>
#include <binary_search/detail/keys.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>

namespace binsearch::detail {

// The element type that an element access of the batch reads.
template <class ItemsOf>
using ElementOfAccess =
    std::remove_cvref_t<decltype(std::declval<ItemsOf>()(std::size_t{0})[std::int64_t{0}])>;

// Returns `value` as a `Result`, which holds it: the batch's indices fit the type it writes.
template <class Result>
[[nodiscard]] constexpr Result asResult(std::int64_t value) noexcept {
  if constexpr (std::is_same_v<Result, std::int64_t>) {
    return value;
  } else {
    return static_cast<Result>(value);
  }
}

// Stops the program with "`call`: `fault`" on standard error, in every build, as a hardened
// standard library does: a batch's preconditions cost one comparison a call to check, and an
// answer left unwritten would be read as an answer.
[[noreturn]] inline void stopOnViolation(const char* call, const char* fault) noexcept {
  std::fprintf(stderr, "%s: %s\n", call, fault);
  std::abort();
}

// Returns the first keys.size() of `results`, or stops the program (naming `call`) where there
// are fewer: every batch's one check of its room.
template <class Key, class Result>
[[nodiscard]] constexpr std::span<Result> resultsFor(const char* call, std::span<const Key> keys,
                                                     std::span<Result> results) noexcept {
  if (results.size() < keys.size()) {
    stopOnViolation(call, "a batch needs a result for every key");
  }
  return results.first(keys.size());
}

// The batch's driver: answers every key, into `results` of the same size, and returns how many,
// `group(first)` answering keys[first] ... keys[first + Shape::kGroup - 1] together where
// `grouped`, and `single(i)` returning the answer for keys[i] for the rest. The probe order's
// batch, the bounds' and the index's run it.
template <class Shape, class Key, class Result, class Group, class Single>
constexpr std::size_t answerInGroups(std::span<const Key> keys, std::span<Result> results,
                                     bool grouped, Group group, Single single) noexcept {
  const std::size_t answered = keys.size();
  std::size_t first = 0;
  if (grouped) {
    for (; answered - first >= Shape::kGroup; first += Shape::kGroup) {
      group(first);
    }
  }
  for (; first < answered; ++first) {
    results[first] = asResult<Result>(single(first));
  }
  return answered;
}

// Stops the program (naming `call`), in every build, where `Result` cannot hold every value up
// to `largest`: a batch's precondition on the type of its results.
template <class Result>
constexpr void requireHolds(const char* call, std::int64_t largest) noexcept {
  if (std::cmp_greater(largest, std::numeric_limits<Result>::max())) {
    stopOnViolation(call, "the batch's result type cannot hold every answer");
  }
}

// Returns the data and size of a contiguous range, the size as a signed index.
template <class R>
[[nodiscard]] constexpr auto dataOf(const R& range) noexcept {
  return std::ranges::data(range);
}
template <class R>
[[nodiscard]] constexpr std::int64_t sizeOf(const R& range) noexcept {
  return static_cast<std::int64_t>(std::ranges::size(range));
}

// Makes the run-time checks of every batch's results, stopping the program, named `call`, where
// one fails, then returns `answer(keys, results)` over them as spans of one size. `largest` is
// the largest answer. (The types of the results are the callers' constraints.)
template <class Keys, class Results, class Answer>
constexpr std::size_t answerBatch(const char* call, const Keys& keys, Results&& results,
                                  std::int64_t largest, Answer answer) {
  using Key = ElementOf<Keys>;
  using Result = std::remove_reference_t<std::ranges::range_reference_t<Results> >;
  const std::span<const Key> keySpan(dataOf(keys), std::ranges::size(keys));
  const std::span<Result> resultSpan = resultsFor(
      call, keySpan, std::span<Result>(std::ranges::data(results), std::ranges::size(results)));
  requireHolds<Result>(call, largest);
  return answer(keySpan, resultSpan);
}

}  // namespace binsearch::detail
