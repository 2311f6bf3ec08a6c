#pragma once

// lowerBound and upperBound, one key or many, over sorted ranges of any element type that
// binsearch supports.

#include <binary_search/binary_search.h>

#ifdef BINARY_SEARCH_HAS_CXX20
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

// Returns the index of the first of `items[0]` ... `items[n - 1]` for which `Th::before(item,
// value)` is false, or n, for n >= 1. The steps are fixed by n, ceil(log2(n)) of them, and one
// read follows them. kPrefetch asks for both places where the next step can read.
template <bool kPrefetch, class Th, class Items, class T>
[[nodiscard]] constexpr std::int64_t firstFrom(Items items, std::int64_t n, T value) noexcept {
  std::int64_t base = 0;
  std::int64_t length = n;
  while (length > 1) {
    const std::int64_t half = length >> 1;
    if constexpr (kPrefetch) {
      const std::int64_t next = (length - half) >> 1;
      prefetch(items, base + next);
      prefetch(items, base + half + next);
    }
    base = choose(Th::before(items[base + half], value), base + half, base);
    length -= half;
  }
  return base + std::int64_t{Th::before(items[base], value)};
}

// The order of `Th` reversed, for ranges sorted in descending order: an element lies before
// the threshold where under `Th` it would not.
template <class Th>
struct Reversed {
  template <class T>
  [[nodiscard]] static constexpr bool before(T element, T value) noexcept {
    return !Th::before(element, value);
  }
};

// Returns the index of the first element at or past `threshold`, or what its kind says, over
// `items[0]` ... `items[n - 1]`. kDescending reverses the order, for a range sorted by `>`
// searched with the other bound's threshold: kAll then answers n, kNone 0.
template <bool kDescending = false, class Items, class T, bool kInclusive>
[[nodiscard]] constexpr std::int64_t firstFrom(Items items, std::int64_t n,
                                               Threshold<T, kInclusive> threshold) noexcept {
  using Th = Threshold<T, kInclusive>;
  using Order = std::conditional_t<kDescending, Reversed<Th>, Th>;
  if (threshold.kind != Th::kFrom) {
    return (threshold.kind == Th::kAll) != kDescending ? 0 : n;
  }
  if (n <= 0) {
    return 0;
  }
  // Ranges of more than 4 MiB prefetch, as binarySearch does.
  return n <= (kPrefetchAboveOf<T>) ? firstFrom<false, Order>(items, n, threshold.value)
                                    : firstFrom<true, Order>(items, n, threshold.value);
}

// Returns lowerBound's answer (kUpper false) or upperBound's over `items[0]` ... `items[n - 1]`,
// sorted in ascending order, or in descending order where kDescending: there the elements
// before the key's lower bound are those greater than it, the complement of those up to it,
// which is the other bound's threshold.
template <bool kUpper, bool kDescending, class T, class Items, class Key>
[[nodiscard]] constexpr std::int64_t boundIndex(Items items, std::int64_t n, Key key) noexcept {
  return firstFrom<kDescending>(items, n, thresholdOf<kUpper != kDescending, T>(key));
}

// The bounds' batch shape: groups of 8 at every size, under both compilers. Measured against a
// loop of lowerBound on random keys from 1,000 to 262,144 elements (bench/results/bounds), groups
// of 8 took 0.42 to 0.84 of its time under g++ and 0.31 to 0.55 under clang++; groups of 16 were
// slower up to 30,000 elements, and at most 0.07 of the loop's time faster above.
using BoundsBatch = BatchShape<8, 0>;

// The searches of keys[first] ... keys[first + Shape::kGroup - 1] over `n` >= 1 elements, one
// step at a time together, as searchGroup does for binarySearch: every search runs the same
// steps, fixed by n, and reads what the single search reads for its key, except that a key
// whose answer needs no search (one outside the elements' type, a NaN) is searched as the
// type's lowest or highest value with the group, and its answer is then set.
template <bool kUpper, class Shape, class ItemsOf, class Key, class Result>
constexpr void boundGroup(ItemsOf itemsOf, std::int64_t n, std::span<const Key> keys,
                          std::span<Result> results, std::size_t first) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  using Th = ThresholdFor<kUpper, T>;
  std::array<T, Shape::kGroup> value{};
  // All ones where the search's answer stands; else 0, and `fixed` holds the answer.
  std::array<std::int64_t, Shape::kGroup> searched{};
  std::array<std::int64_t, Shape::kGroup> fixed{};
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const Th threshold = thresholdOf<kUpper, T>(keys[first + lane]);
    value[lane] = threshold.value;
    searched[lane] = -std::int64_t{threshold.kind == Th::kFrom};
    fixed[lane] = threshold.kind == Th::kNone ? n : 0;
  }
  std::array<std::int64_t, Shape::kGroup> base{};
  for (std::int64_t length = n; length > 1;) {
    const std::int64_t half = length >> 1;
    for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
      base[lane] = choose(Th::before(itemsOf(first + lane)[base[lane] + half], value[lane]),
                          base[lane] + half, base[lane]);
    }
    length -= half;
  }
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const std::int64_t found =
        base[lane] + std::int64_t{Th::before(itemsOf(first + lane)[base[lane]], value[lane])};
    results[first + lane] = asResult<Result>((found & searched[lane]) | fixed[lane]);
  }
}

// Answers the first min(keys.size(), results.size()) keys over `items[0]` ... `items[n - 1]`,
// in groups where the range is Shape's kFromBytes or more, and returns how many.
template <bool kUpper, class Shape, class ItemsOf, class Key, class Result>
constexpr std::size_t boundEach(ItemsOf itemsOf, std::int64_t n, std::span<const Key> keys,
                                std::span<Result> results) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  requireRoomFor(keys.size(), results.size());
  const std::size_t answered = std::min(keys.size(), results.size());
  std::size_t first = 0;
  if (n >= std::max(Shape::template kGroupsFromOf<T>, std::int64_t{1})) {
    for (; answered - first >= Shape::kGroup; first += Shape::kGroup) {
      boundGroup<kUpper, Shape>(itemsOf, n, keys, results, first);
    }
  }
  for (; first < answered; ++first) {
    results[first] =
        asResult<Result>(firstFrom(itemsOf(first), n, thresholdOf<kUpper, T>(keys[first])));
  }
  return answered;
}

// Runs boundEach over a contiguous range, after the checks of the public functions.
template <bool kUpper, class Shape, class Items, class Keys, class Results>
constexpr std::size_t boundEachOf(const Items& items, const Keys& keys,
                                  Results&& results) noexcept {
  using T = ElementOf<Items>;
  requireElement<T>();
  if constexpr (kSearchable<T>) {
    const std::int64_t n = sizeOf(items);
    return answerBatch<false>(
        keys, std::forward<Results>(results), n, [&](auto keySpan, auto resultSpan) {
          return boundEach<kUpper, Shape>([data = dataOf(items)](std::size_t) { return data; }, n,
                                          keySpan, resultSpan);
        });
  } else {
    return 0;
  }
}

// Runs the single search over a contiguous range, after the checks of the public functions.
template <bool kUpper, class Items, class Key>
[[nodiscard]] constexpr std::ptrdiff_t boundOf(const Items& items, Key key) noexcept {
  using T = ElementOf<Items>;
  requireElement<T>();
  requireKey<Key>();
  if constexpr (kSearchable<T> && kKey<Key>) {
    return asResult<std::ptrdiff_t>(
        firstFrom(dataOf(items), sizeOf(items), thresholdOf<kUpper, T>(key)));
  } else {
    return 0;
  }
}

}  // namespace detail

// Returns the index of the first element of `items` that is not less than `key`, or the size of
// `items` when there is none: what std::lower_bound answers, as an index. `items` is any
// contiguous sized range (std::vector, std::array, std::span, a C array) sorted in ascending
// order by `<`, of signed or unsigned integers of 8 to 64 bits, float or double; other element
// types fail to compile. `key`, any arithmetic value or unscoped enumeration, is compared by
// value, never converted: over 32-bit elements the key 5,000,000,000 lies above every element, over
// unsigned ones the key -1 below every element, and 2.5 over integers between 2 and 3. Among
// duplicates of `key` the answer is the first; a NaN key answers 0, as under `<` no element is less
// than it. It reads at most ceil(log2(n)) + 1 elements for n elements, all inside `items`, and none
// for an empty range or a key outside the elements' type. On an unsorted range (one holding a
// NaN is one) the answer is still an index from 0 to the size.
template <detail::Contiguous Items, class Key>
[[nodiscard]] constexpr std::ptrdiff_t lowerBound(const Items& items, Key key) noexcept {
  return detail::boundOf<false>(items, key);
}

// Returns the index of the first element of `items` that is greater than `key`, or the size of
// `items` when there is none: what std::upper_bound answers, as an index. The contract is
// lowerBound's; among duplicates of `key` the answer is one past the last, so that
// upperBound - lowerBound counts them, and a NaN key answers the size.
template <detail::Contiguous Items, class Key>
[[nodiscard]] constexpr std::ptrdiff_t upperBound(const Items& items, Key key) noexcept {
  return detail::boundOf<true>(items, key);
}

// Answers lowerBound(items, keys[i]) into results[i] for the first min(keys.size(),
// results.size()) keys, writes nothing else, and returns that count. `results` is any
// contiguous sized range of an integer type; where that type cannot hold the size of `items`,
// it writes nothing and returns 0. The searches advance in groups of 8, at every size, so that
// their loads overlap, and give the single calls' answers; each key reads at most
// ceil(log2(n)) + 1 elements, all inside `items` (a key outside the elements' type too: it is
// searched with its group). `Shape` is left to its default.
template <class Shape = detail::BoundsBatch, detail::Contiguous Items, detail::Contiguous Keys,
          detail::Contiguous Results>
[[nodiscard]] constexpr std::size_t lowerBoundEach(const Items& items, const Keys& keys,
                                                   Results&& results) noexcept {
  return detail::boundEachOf<false, Shape>(items, keys, std::forward<Results>(results));
}

// upperBound for each key, as lowerBoundEach does for lowerBound.
template <class Shape = detail::BoundsBatch, detail::Contiguous Items, detail::Contiguous Keys,
          detail::Contiguous Results>
[[nodiscard]] constexpr std::size_t upperBoundEach(const Items& items, const Keys& keys,
                                                   Results&& results) noexcept {
  return detail::boundEachOf<true, Shape>(items, keys, std::forward<Results>(results));
}

}  // namespace binsearch

#endif
