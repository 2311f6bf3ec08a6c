#pragma once

// The search needs std::bit_width, std::span and the range concepts, which C++20 brought;
// <version> names each one that the standard library provides.
#include <version>

#if !defined(__cpp_lib_int_pow2) || !defined(__cpp_lib_span) || !defined(__cpp_lib_ranges)
#error "binary_search/binary_search.h needs C++20: compile with -std=c++20 or later"
#else
// The other headers compile only where this one does, so that the error above is the only one.
#define BINARY_SEARCH_HAS_CXX20 1  // NOLINT(cppcoreguidelines-macro-usage): for #ifdef

#include <binary_search/detail/assert.h>
#include <binary_search/detail/keys.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>

namespace binsearch {
namespace detail {

// Asks the processor to start loading the cache line of `items[index]`. It never reads the
// element or faults, and does nothing in constant evaluation or with a compiler that has no
// prefetch builtin (or no std::is_constant_evaluated, which it needs to tell the two apart).
template <class T>
constexpr void prefetch([[maybe_unused]] const T* items,
                        [[maybe_unused]] std::int64_t index) noexcept {
#if defined(__has_builtin) && defined(__cpp_lib_is_constant_evaluated)
#if __has_builtin(__builtin_prefetch)
  if (!std::is_constant_evaluated()) {
    __builtin_prefetch(items + index);
  }
#endif
#endif
}

// Returns `cond ? ifTrue : ifFalse`, which the compilers make a conditional move. As a plain
// conditional expression, clang++ made it a conditional jump where the condition waits for a
// load and the values do not: here an empty asm statement makes `ifTrue` seem to wait for the
// condition too. Constant evaluation, and compilers without GNU asm, take the plain form
// (docs/performance.md).
[[nodiscard]] constexpr std::int64_t choose(bool cond, std::int64_t ifTrue,
                                            std::int64_t ifFalse) noexcept {
#if defined(__GNUC__) && defined(__cpp_lib_is_constant_evaluated)
  if (!std::is_constant_evaluated()) {
    asm("" : "+r"(ifTrue) : "r"(cond));
  }
#endif
  return cond ? ifTrue : ifFalse;
}

// Returns all ones where `cond` holds, else 0, through a register that the compiler cannot see
// into, so that it cannot turn the mask's uses back into a select, and the select into a jump:
// for the probe-order search of 64-bit and floating elements, where choose() did not keep g++
// from jumping. Plain in constant evaluation and without GNU asm.
[[nodiscard]] constexpr std::int64_t maskOf(bool cond) noexcept {
  // Negated, not chosen: g++ made `cond ? -1 : 0` a jump before the asm could hide it.
  std::int64_t mask = -std::int64_t{cond};  // NOLINT(readability-implicit-bool-conversion)
#if defined(__GNUC__) && defined(__cpp_lib_is_constant_evaluated)
  if (!std::is_constant_evaluated()) {
    asm("" : "+r"(mask));
  }
#endif
  return mask;
}

// Returns all ones where `cond` holds, else 0: through maskOf for 64-bit and floating elements,
// plainly for the narrower integers, whose code was measured in that form.
template <class T>
[[nodiscard]] constexpr std::int64_t maskFor(bool cond) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
    return -std::int64_t{cond};
  } else {
    return maskOf(cond);
  }
}

// Ranges of more than 4 MiB of elements prefetch the next probes: measured side by side under
// g++ and clang++, prefetching cost time below 4 MiB and paid from there to 192 MiB
// (docs/performance.md).
inline constexpr std::int64_t kPrefetchAboveBytes = std::int64_t{4} << 20;
template <class T>
inline constexpr std::int64_t kPrefetchAboveOf = kPrefetchAboveBytes / std::int64_t{sizeof(T)};
inline constexpr std::int64_t kPrefetchAbove = kPrefetchAboveOf<std::int32_t>;

// Returns `value >= key`. For elements narrower than 64 bits it is asked of their difference in
// 64 bits, a form that g++ keeps a conditional move in the loop below (docs/performance.md).
template <class T>
[[nodiscard]] constexpr bool atLeast(T value, T key) noexcept {
  if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
    return std::int64_t{value} - std::int64_t{key} >= 0;
  } else {
    return value >= key;
  }
}

// One form of the loop over `items[low]` ... `items[high]`, for any `items` that reads element
// i as `items[i]` and has a `prefetch(items, i)`; the tests run it over a type that logs both.
template <bool kPrefetch, class Items, class T>
[[nodiscard]] constexpr std::int64_t search(Items items, std::int64_t low, std::int64_t high,
                                            T key) noexcept {
  // The range left is the elements strictly between `below` and `above`. No array reaches 2^62
  // elements, so their sum cannot overflow.
  std::int64_t below = low - 1;
  std::int64_t above = high + 1;
  const std::int64_t count = above - below - 1;
  if (count <= 0) {
    return -1;
  }
  // Every step but the last, a count fixed by the size. A path that meets no equal element is
  // at least this long, so here the range is either not empty or closed on an equal element.
  for (auto step = std::bit_width(static_cast<std::uint64_t>(count)) - 1; step != 0; --step) {
    const std::int64_t middle = (below + above) >> 1;
    if constexpr (kPrefetch) {
      // Near both places where the next probe can be, and inside the range.
      const std::int64_t quarter = (above - below) >> 2;
      prefetch(items, middle - quarter);
      prefetch(items, middle + quarter);
    }
    const T value = items[middle];
    // An equal element moves both bounds onto it: the range closes on it, and every later step
    // probes it again. (A NaN key moves neither, and every step probes the same element.)
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int64_t)) {
      below = value <= key ? middle : below;
      above = atLeast(value, key) ? middle : above;
    } else {
      // As conditional expressions, g++ made these jumps for 64-bit integers and clang++ for
      // the floating types.
      below += (middle - below) & maskFor<T>(value <= key);
      above += (middle - above) & maskFor<T>(value >= key);
    }
  }
  // The last step: the path's last probe, or, where the path has ended, an element it probed
  // (held inside the range where the path went below every element).
  const std::int64_t middle = std::max((below + above) >> 1, low);
  // All ones where the element is not the key: `middle | missed` is then -1, else middle. (A
  // conditional expression here became a branch under g++ where a batch inlines the search.)
  const std::int64_t missed = std::int64_t{items[middle] == key} - 1;
  return middle | missed;
}

// Returns binarySearch's answer over `items[low]` ... `items[high]`, choosing the form of the
// loop by the size of the range. Both overloads run this, and so do the batch's tail and the
// tests' logging reads.
template <class Items, class T>
[[nodiscard]] constexpr std::int64_t searchRange(Items items, std::int64_t low, std::int64_t high,
                                                 T key) noexcept {
  // One unsigned comparison picks the form: below the threshold the range is never empty, so
  // the compiler drops that check from the form that small ranges run.
  const auto span = static_cast<std::uint64_t>(high - low);
  return span < static_cast<std::uint64_t>(kPrefetchAboveOf<T>)
             ? search<false>(items, low, high, key)
             : search<true>(items, low, high, key);
}

// The shape of a batch: how many searches advance together (`kLanes`), and from how many bytes
// of elements the groups run at all (shorter ranges search one key after another). The shape is
// a template argument of every function that depends on it, so that code built with one shape
// never calls code built with another under the same name: objects built by g++ and by clang++,
// which get different shapes, link into one correct program.
template <std::size_t kLanes, std::int64_t kFromBytes>
struct BatchShape {
  static_assert(kLanes > 0, "a group holds at least one search");
  static constexpr std::size_t kGroup = kLanes;
  // The number of elements of type T from which the groups run.
  template <class T>
  static constexpr std::int64_t kGroupsFromOf = kFromBytes / std::int64_t{sizeof(T)};
  static constexpr std::int64_t kGroupsFrom = kGroupsFromOf<std::int32_t>;
};

// Each compiler's shape, chosen from measurements (bench/results/group_sizes.md): 16 searches
// from 128 KiB under g++, where the single search, one key after another, was as fast or faster
// over shorter ranges, and 8 at every size under clang++, where larger groups took up to 2.7
// times as long in the caches. Other compilers were not measured; they get clang++'s shape.
#if defined(__clang__)
using CompilerBatch = BatchShape<8, 0>;
#elif defined(__GNUC__)
using CompilerBatch = BatchShape<16, std::int64_t{128} << 10>;
#else
using CompilerBatch = BatchShape<8, 0>;
#endif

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

// Refuses, at compile time, results that the batch's answers would not outlive: a temporary that
// owns its storage (a std::vector made for the call), whose answers would be thrown away.
template <class Results>
constexpr void requireBorrowed() noexcept {
  static_assert(std::ranges::borrowed_range<Results>,
                "binsearch writes its batch's answers to `results`, which must outlive the call: "
                "pass a variable or a span, not a temporary container");
}

// Checks, in debug builds, that a batch has a result for every key. (Release builds answer the
// first min(keys, results) keys.)
constexpr void requireRoomFor([[maybe_unused]] std::size_t keys,
                              [[maybe_unused]] std::size_t results) noexcept {
  BINARY_SEARCH_ASSERT(results >= keys, "binsearch: a batch needs a result for every key");
}

// Returns true when `Result` holds every value up to `largest`; checks it in debug builds, as a
// batch's precondition. (Release builds write nothing where it does not.)
template <class Result>
[[nodiscard]] constexpr bool holds(std::int64_t largest) noexcept {
  const bool fits = std::cmp_less_equal(largest, std::numeric_limits<Result>::max());
  BINARY_SEARCH_ASSERT(fits, "binsearch: the batch's result type cannot hold every answer");
  return fits;
}

// The searches of keys[first] ... keys[first + Shape::kGroup - 1] over `low` ... `high`, a
// range that is not empty, one step at a time together: every search runs the same number of
// steps, fixed by the size, so the group stays in lockstep and their loads overlap. `itemsOf(i)`
// is the element access for keys[i]: the array for the library, a logging access per key for
// the tests. Each search reads what the single search reads for its key. It does not prefetch:
// the group's own loads already overlap, and prefetches made it slower under g++ at every size
// measured (bench/results/batch_prefetch.md).
template <class Shape, class ItemsOf, class Key, class Result>
constexpr void searchGroup(ItemsOf itemsOf, std::int64_t low, std::int64_t high,
                           std::span<const Key> keys, std::span<Result> results,
                           std::size_t first) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  // Each key as an element, and all ones where no element can equal it: a key of another type
  // that no value of T equals is searched as T's zero, and answered -1.
  std::array<T, Shape::kGroup> asElement{};
  std::array<std::int64_t, Shape::kGroup> inexact{};
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const Placed<T> placed = place<T>(keys[first + lane]);
    const bool exact = placed.kind == Placed<T>::kNear && placed.order == 0;
    asElement[lane] = exact ? placed.value : T{};
    inexact[lane] = exact ? 0 : -1;
  }
  std::array<std::int64_t, Shape::kGroup> below{};
  std::array<std::int64_t, Shape::kGroup> above{};
  below.fill(low - 1);
  above.fill(high + 1);
  const auto count = static_cast<std::uint64_t>(high - low + 1);
  for (auto step = std::bit_width(count) - 1; step != 0; --step) {
    for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
      const T key = asElement[lane];
      const std::int64_t middle = (below[lane] + above[lane]) >> 1;
      const T value = itemsOf(first + lane)[middle];
      // The single search's two choices, as masks: all ones moves a bound onto the middle. (As
      // conditional expressions on the group's arrays, g++ -O3 made one a branch.)
      const std::int64_t up = maskFor<T>(value <= key);
      const std::int64_t down = maskFor<T>(atLeast(value, key));
      below[lane] += (middle - below[lane]) & up;
      above[lane] += (middle - above[lane]) & down;
    }
  }
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const std::int64_t middle = std::max((below[lane] + above[lane]) >> 1, low);
    // All ones where the element is not the key: `middle | missed` is then -1, else middle.
    const std::int64_t missed =
        (std::int64_t{itemsOf(first + lane)[middle] == asElement[lane]} - 1) | inexact[lane];
    results[first + lane] = asResult<Result>(middle | missed);
  }
}

// Returns binarySearch's answer for a key of any type over `items[low]` ... `items[high]`: -1
// without a read where no element can equal the key.
template <class Items, class Key>
[[nodiscard]] constexpr std::int64_t searchKey(Items items, std::int64_t low, std::int64_t high,
                                               Key key) noexcept {
  using T = std::remove_cvref_t<decltype(items[std::int64_t{0}])>;
  const Placed<T> placed = place<T>(key);
  if (placed.kind != Placed<T>::kNear || placed.order != 0) {
    return -1;
  }
  return searchRange(items, low, high, placed.value);
}

// Searches the first min(keys.size(), results.size()) keys over `low` ... `high`, in groups of
// Shape::kGroup where the range is Shape's kFromBytes or more, the rest as binarySearch does,
// and returns how many.
template <class Shape, class ItemsOf, class Key, class Result>
constexpr std::size_t searchEach(ItemsOf itemsOf, std::int64_t low, std::int64_t high,
                                 std::span<const Key> keys, std::span<Result> results) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  requireRoomFor(keys.size(), results.size());
  const std::size_t searched = std::min(keys.size(), results.size());
  if (high < low) {
    std::fill_n(results.begin(), searched, Result{-1});
    return searched;
  }
  std::size_t first = 0;
  if (high - low + 1 >= Shape::template kGroupsFromOf<T>) {
    for (; searched - first >= Shape::kGroup; first += Shape::kGroup) {
      searchGroup<Shape>(itemsOf, low, high, keys, results, first);
    }
  }
  for (; first < searched; ++first) {
    results[first] = asResult<Result>(searchKey(itemsOf(first), low, high, keys[first]));
  }
  return searched;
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

// Whether a batch may write its answers to a range of `Result`: integers that can be written,
// signed where an answer is -1 (`kMinusOne`).
template <class Result, bool kMinusOne>
inline constexpr bool kResultType =
    std::is_integral_v<Result> && !std::is_same_v<std::remove_cv_t<Result>, bool> &&
    !std::is_const_v<Result> && (!kMinusOne || std::is_signed_v<Result>);

template <class Result, bool kMinusOne>
constexpr void requireResult() noexcept {
  static_assert(std::is_integral_v<Result> && !std::is_same_v<std::remove_cv_t<Result>, bool>,
                "binsearch writes its batch's answers to a range of integers");
  static_assert(!std::is_const_v<Result>,
                "binsearch writes its batch's answers: the range of results must be writable");
  static_assert(!kMinusOne || std::is_signed_v<Result>,
                "binarySearchEach answers -1 for a missing key: its results must be of a signed "
                "integer type");
}

// Makes the checks that every batch makes of its keys and results (kMinusOne: whether -1 is
// an answer), then returns `answer(keys, results)` over them as spans. `largest` is the
// largest answer; where the results' type cannot hold it, it writes nothing and returns 0.
template <bool kMinusOne, class Keys, class Results, class Answer>
constexpr std::size_t answerBatch(const Keys& keys, Results&& results, std::int64_t largest,
                                  Answer answer) noexcept {
  using Key = ElementOf<Keys>;
  using Result = std::remove_reference_t<std::ranges::range_reference_t<Results> >;
  requireKey<Key>();
  requireResult<Result, kMinusOne>();
  requireBorrowed<Results>();
  if constexpr (kKey<Key> && kResultType<Result, kMinusOne>) {
    if (!holds<Result>(largest)) {
      return 0;
    }
    return answer(std::span<const Key>(dataOf(keys), std::ranges::size(keys)),
                  std::span<Result>(std::ranges::data(results), std::ranges::size(results)));
  } else {
    return 0;
  }
}

}  // namespace detail

// Returns the index of an element equal to `key` among `items[low]` ... `items[high]` (both
// ends inclusive), or -1 when there is none. The range must be in ascending (non-decreasing)
// order, lie inside the array, and start at `low` >= 0; none of this is checked. Only elements
// inside the range are read, at most floor(log2(n)) + 1 of them for n elements, and an empty
// range (`low` > `high`) reads nothing. Each step probes the lower middle of the remaining
// range, so among duplicates of `key` the result is the first one that a probe meets, not
// necessarily the lowest or the highest. On an unsorted range the result is still -1 or an
// index inside the range that holds `key`.
[[nodiscard]] constexpr std::int32_t binarySearch(const std::int32_t* items, std::int32_t low,
                                                  std::int32_t high, std::int32_t key) noexcept {
  return static_cast<std::int32_t>(detail::searchRange(items, low, high, key));
}

// Returns the index of an element equal to `key` in `items`, or -1 when there is none: the
// search above over the whole span, with the same contract, answers and reads. The index type
// holds every index of any span; an empty span reads nothing.
[[nodiscard]] constexpr std::ptrdiff_t binarySearch(std::span<const std::int32_t> items,
                                                    std::int32_t key) noexcept {
  return detail::asResult<std::ptrdiff_t>(
      detail::searchRange(items.data(), 0, static_cast<std::int64_t>(items.size()) - 1, key));
}

// Searches `items[low]` ... `items[high]` for each of `keys`, as binarySearch above does, and
// writes the answer for keys[i] to results[i]: the same index, or -1. It searches
// min(keys.size(), results.size()) keys, writes nothing else, and returns that count, so that a
// size mismatch is never a write out of bounds. The searches advance together, so that their
// loads overlap; each reads only what binarySearch reads for its key. The range's contract is
// binarySearch's; an empty range writes -1 for every key and reads nothing. `Shape`, the size
// of the groups, is left to its default: it differs by compiler, and being part of the
// function's name it keeps each compiler's batch apart when their objects are linked together.
template <class Shape = detail::CompilerBatch>
[[nodiscard]] constexpr std::size_t binarySearchEach(const std::int32_t* items, std::int32_t low,
                                                     std::int32_t high,
                                                     std::span<const std::int32_t> keys,
                                                     std::span<std::int32_t> results) noexcept {
  return detail::searchEach<Shape>([items](std::size_t) { return items; }, low, high, keys,
                                   results);
}

// binarySearchEach over the whole span `items`, with the span overload's index type.
template <class Shape = detail::CompilerBatch>
[[nodiscard]] constexpr std::size_t binarySearchEach(std::span<const std::int32_t> items,
                                                     std::span<const std::int32_t> keys,
                                                     std::span<std::ptrdiff_t> results) noexcept {
  return detail::searchEach<Shape>([data = items.data()](std::size_t) { return data; }, 0,
                                   static_cast<std::int64_t>(items.size()) - 1, keys, results);
}

// Returns the index of an element equal to `key` in `items`, or -1 when there is none: the
// search above, with its contract, probe order and reads, over any contiguous sized range
// (std::vector, std::array, std::span, a C array) of signed or unsigned integers of 8 to 64
// bits, float or double; other element types fail to compile. `key`, any arithmetic value or
// unscoped enumeration, is compared by value, never converted: a key that no value of the
// element type equals (5,000,000,000 over 32-bit elements, -1 over unsigned ones, 0.5 over
// integers) answers -1 and reads nothing. A NaN key answers -1. (A key of a class type that
// converts to std::int32_t goes to the span overload above, as it did before.)
template <detail::Contiguous Items, class Key>
requires std::is_arithmetic_v<Key> || std::is_enum_v<Key>
[[nodiscard]] constexpr std::ptrdiff_t binarySearch(const Items& items, Key key) noexcept {
  using T = detail::ElementOf<Items>;
  detail::requireElement<T>();
  detail::requireKey<Key>();
  if constexpr (detail::kSearchable<T> && detail::kKey<Key>) {
    return detail::asResult<std::ptrdiff_t>(
        detail::searchKey(detail::dataOf(items), 0, detail::sizeOf(items) - 1, key));
  } else {
    return -1;
  }
}

// Searches `items` for each of `keys`, as binarySearch(items, key) does, and writes the answer
// for keys[i] to results[i]. `items` and `keys` are as for binarySearch; `results` is any
// contiguous sized range of a signed integer type. It searches min(keys.size(),
// results.size()) keys, writes nothing else, and returns that count; where the results' type
// cannot hold every index of `items` it writes nothing and returns 0. The searches advance
// together as binarySearchEach's above do; each reads only what binarySearch reads for its key.
template <class Shape = detail::CompilerBatch, detail::Contiguous Items, detail::Contiguous Keys,
          detail::Contiguous Results>
[[nodiscard]] constexpr std::size_t binarySearchEach(const Items& items, const Keys& keys,
                                                     Results&& results) noexcept {
  using T = detail::ElementOf<Items>;
  detail::requireElement<T>();
  if constexpr (detail::kSearchable<T>) {
    const std::int64_t high = detail::sizeOf(items) - 1;
    return detail::answerBatch<true>(
        keys, std::forward<Results>(results), high, [&](auto keySpan, auto resultSpan) {
          return detail::searchEach<Shape>(
              [data = detail::dataOf(items)](std::size_t) { return data; }, 0, high, keySpan,
              resultSpan);
        });
  } else {
    return 0;
  }
}

}  // namespace binsearch

#endif
