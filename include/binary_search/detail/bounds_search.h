#pragma once

// The search of the bounds: their branch-free loop over one key or a batch of them, in
// ascending or descending order (the steps fixed by the size, a conditional move each), the
// check of a bound against its key, and the choice, per call, between that loop and the plain
// search of comparators.h.

#include <binary_search/detail/batch.h>
#include <binary_search/detail/branch_free.h>
#include <binary_search/detail/comparators.h>
#include <binary_search/detail/keys.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>

namespace binsearch::detail {

// Asks for the elements that the step `kSteps` after this one can compare, from a step at
// `base` over `length` elements: the 2^kSteps places the steps between can lead to, each inside
// the step's elements. (Inlined by force, as prefetch() is, for the same reason.)
template <int kSteps, class Items>
[[gnu::always_inline]] constexpr void prefetchAhead(Items items, std::int64_t base,
                                                    std::int64_t length) noexcept {
  const std::int64_t half = length >> 1;
  if constexpr (kSteps == 0) {
    prefetch(items, base + half);
  } else {
    prefetchAhead<kSteps - 1>(items, base, length - half);
    prefetchAhead<kSteps - 1>(items, base + half, length - half);
  }
}

// Returns `base`, for n >= 1, such that the first of `items[0]` ... `items[n - 1]` for which
// `Th::before(item, value)` is false is `base`, or the one after it where items[base] lies
// before `value` (or n). The steps are fixed by n, ceil(log2(n)) of them. Each step asks for
// what the step kAhead after it can compare (none where kAhead is 0), so that the loads of
// kAhead steps overlap.
template <int kAhead, class Th, class Items, class T>
[[nodiscard]] constexpr std::int64_t lastBase(Items items, std::int64_t n, T value) noexcept {
  std::int64_t base = 0;
  std::int64_t length = n;
  while (length > 1) {
    const std::int64_t half = length >> 1;
    if constexpr (kAhead > 0) {
      prefetchAhead<kAhead>(items, base, length);
    }
    const auto element = items[base + half];
    base = chooseAfter(element, Th::before(element, value), base + half, base);
    length -= half;
  }
  return base;
}

// The bounds' loop asks for the next step's elements over ranges of more than 2 MiB, counting
// a record's whole size where it reads a member of each: one step ahead and this threshold
// were measured under both compilers against none and two or three steps (docs/performance.md,
// "How far ahead the bounds prefetch").
inline constexpr std::int64_t kAheadAboveBytes = std::int64_t{2} << 20;
template <class Items>
inline constexpr std::int64_t kAheadAboveIn = kAheadAboveBytes / kStrideOf<Items>;

// lastBase, one step ahead over ranges of more than kAheadAboveBytes, else none.
template <class Th, class Items, class T>
[[nodiscard]] constexpr std::int64_t lastBaseOf(Items items, std::int64_t n, T value) noexcept {
  // (The parentheses keep cppcheck from reading the template's `>` as an operator.)
  return n <= (kAheadAboveIn<Items>) ? lastBase<0, Th>(items, n, value)
                                     : lastBase<1, Th>(items, n, value);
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
    return threshold.template answer<kDescending>(std::int64_t{0}, n);
  }
  if (n <= 0) {
    return 0;
  }
  const std::int64_t base = lastBaseOf<Order>(items, n, threshold.value);
  return base + std::int64_t{Order::before(items[base], threshold.value)};
}

// Returns `at` where it is below n and items[at] equals `key` by value, else -1: the check of a
// lower bound `at` over `items[0]` ... `items[n - 1]`, n >= 1, that reads items[min(at, n - 1)].
// The index forms' rule of equality, firstEqual's too: a key that no value of T equals, a NaN
// among them, equals nothing (the drop-in's rule is notPast's).
// The conditions are combined as masks that the compiler cannot see through, so that no jump
// depends on the element.
template <class T, class Items, class Key>
[[nodiscard]] constexpr std::int64_t equalAt(Items items, std::int64_t n, std::int64_t at,
                                             Key key) noexcept {
  const Placed<T> placed = place<T>(key);
  const std::int64_t mask = maskOf(placed.kind == Placed<T>::kNear && placed.order == 0) &
                            maskOf(at < n) &
                            maskOf(equalValues(items[std::min(at, n - 1)], placed.value));
  return (at & mask) | ~mask;
}

// Returns the index of the first of `items[0]` ... `items[n - 1]`, n >= 1, sorted ascending
// (descending where kDescending), that equals `key` by value, or -1. The lower bound is the
// last step's base or the element after it, so both are read after the steps, neither load
// waiting for the other; for a key that no value of T equals nothing is read.
template <bool kDescending, class T, class Items, class Key>
[[nodiscard]] constexpr std::int64_t firstEqual(Items items, std::int64_t n, Key key) noexcept {
  const Placed<T> placed = place<T>(key);
  if (placed.kind != Placed<T>::kNear || placed.order != 0) {
    return -1;
  }
  // The elements before the key's lower bound: those below it, or above it where descending.
  using Order = std::conditional_t<kDescending, Reversed<Threshold<T, true>>, Threshold<T, false>>;
  const T value = placed.value;
  const std::int64_t base = lastBaseOf<Order>(items, n, value);
  const std::int64_t next = std::min(base + 1, n - 1);
  // Where items[base] is not the key, the answer can only be the element after it: sorted, it
  // equals the key only where items[base] lies before it. (A NaN key equals neither.)
  const std::int64_t atNext = next | ~maskOf(equalValues(items[next], value));
  return choose(equalValues(items[base], value), base, atNext);
}

// Returns lowerBound's answer (kUpper false) or upperBound's over `items[0]` ... `items[n - 1]`,
// sorted in ascending order, or in descending order where kDescending: there the elements
// before the key's lower bound are those greater than it, the complement of those up to it,
// which is the other bound's threshold.
template <bool kUpper, bool kDescending, class T, class Items, class Key>
[[nodiscard]] constexpr std::int64_t boundIndex(Items items, std::int64_t n, Key key) noexcept {
  return firstFrom<kDescending>(items, n, thresholdOf<kUpper != kDescending, T>(key));
}

// Calls `step(0)` ... `step(kLanes - 1)`, written out rather than looped.
template <std::size_t kLanes, class Step>
[[gnu::always_inline]] constexpr void forEachLane(Step step) {
  [&]<std::size_t... kLane>(std::index_sequence<kLane...>) { (step(kLane), ...); }
  (std::make_index_sequence<kLanes>{});
}

// The searches of keys[first] ... keys[first + Shape::kGroup - 1] over `n` >= 1 elements, one
// step at a time together, as searchGroup does for binarySearch: every search runs the same
// steps, fixed by n, and reads what the single search reads for its key, except that a key
// whose answer needs no search (one outside the elements' type, a NaN) is searched as the
// type's lowest or highest value with the group, and its answer is then set. kDescending as for
// boundIndex.
template <bool kUpper, bool kDescending, class Shape, class ItemsOf, class Key, class Result>
constexpr void boundGroup(ItemsOf itemsOf, std::int64_t n, std::span<const Key> keys,
                          std::span<Result> results, std::size_t first) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  using Th = ThresholdFor<kUpper != kDescending, T>;
  using Order = std::conditional_t<kDescending, Reversed<Th>, Th>;
  std::array<T, Shape::kGroup> value{};
  // All ones where the search's answer stands; else 0, and `fixed` holds the answer.
  std::array<std::int64_t, Shape::kGroup> searched{};
  std::array<std::int64_t, Shape::kGroup> fixed{};
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const Th threshold = thresholdOf<kUpper != kDescending, T>(keys[first + lane]);
    value[lane] = threshold.value;
    searched[lane] = -std::int64_t{threshold.kind == Th::kFrom};
    fixed[lane] = threshold.kind == Th::kFrom
                      ? 0
                      : threshold.template answer<kDescending>(std::int64_t{0}, n);
  }
  std::array<std::int64_t, Shape::kGroup> base{};
  for (std::int64_t length = n; length > 1;) {
    const std::int64_t half = length >> 1;
    // Every lane's step written out: g++ kept a loop over the lanes, with the bases in memory,
    // at up to 2.2 times the time (bench/results/lane_moves.md).
    forEachLane<Shape::kGroup>([&](std::size_t lane) {
      const T element = itemsOf(first + lane)[base[lane] + half];
      base[lane] =
          chooseAfter(element, Order::before(element, value[lane]), base[lane] + half, base[lane]);
    });
    length -= half;
  }
  for (std::size_t lane = 0; lane < Shape::kGroup; ++lane) {
    const std::int64_t found =
        base[lane] + std::int64_t{Order::before(itemsOf(first + lane)[base[lane]], value[lane])};
    results[first + lane] = asResult<Result>((found & searched[lane]) | fixed[lane]);
  }
}

// Answers every key over `items[0]` ... `items[n - 1]`, into `results` of the keys' size, in
// groups where the range is Shape's kFromBytes or more, and returns how many.
template <bool kUpper, bool kDescending, class Shape, class ItemsOf, class Key, class Result>
constexpr std::size_t boundEach(ItemsOf itemsOf, std::int64_t n, std::span<const Key> keys,
                                std::span<Result> results) noexcept {
  using T = ElementOfAccess<ItemsOf>;
  return answerInGroups<Shape>(
      keys, results, n >= std::max(Shape::template kGroupsFromOf<T>, std::int64_t{1}),
      [&](std::size_t first) {
        boundGroup<kUpper, kDescending, Shape>(itemsOf, n, keys, results, first);
      },
      [&](std::size_t i) { return boundIndex<kUpper, kDescending, T>(itemsOf(i), n, keys[i]); });
}

// Returns the bound's iterator: by lowerBound's loop where the fast path is taken, else by
// generalBound. kStandard: with std::ranges' answers (FastPath).
template <bool kUpper, bool kStandard = false, class I, class S, class Key, class Comp, class Proj>
[[nodiscard]] constexpr I bound(I first, S last, const Key& value, Comp& comp, Proj& proj) {
  using Fast = FastPath<I, S, Key, Comp, Proj, kStandard>;
  if constexpr (Fast::kTaken) {
    const auto n = static_cast<std::int64_t>(last - first);
    return first + static_cast<std::iter_difference_t<I>>(
                       boundIndex<kUpper, Fast::kDescending, typename Fast::Element>(
                           accessOf(first, proj), n, Fast::keyOf(value)));
  } else {
    return generalBound<kUpper>(std::move(first), std::move(last), value, comp, proj);
  }
}

// Returns true where `found`, a key's lower bound that is not the end, holds an element
// equivalent to `key`: by value on the fast path, by `!comp(key, element)` elsewhere.
template <class S, bool kStandard = false, class I, class Key, class Comp, class Proj>
[[nodiscard]] constexpr bool isAt(const I& found, const Key& key, Comp& comp, Proj& proj) {
  using Fast = FastPath<I, S, Key, Comp, Proj, kStandard>;
  if constexpr (Fast::kTaken) {
    return notPast<Fast::kDescending, typename Fast::Element>(std::invoke(proj, *found),
                                                              Fast::keyOf(key));
  } else {
    return !std::invoke(comp, key, std::invoke(proj, *found));
  }
}

// The fast path's choice for keys of type Key over the contiguous range Items.
template <class Items, class Key, class Comp, class Proj>
using FastPathOf = FastPath<std::ranges::iterator_t<const Items&>,
                            std::ranges::sentinel_t<const Items&>, Key, Comp, Proj>;

// Whether the fast path is taken, so that no comparator or projection of the caller's runs.
template <class Items, class Key, class Comp, class Proj>
inline constexpr bool kFastOf = FastPathOf<Items, Key, Comp, Proj>::kTaken;

// Returns the bound's index over a contiguous range.
template <bool kUpper, class Items, class Key, class Comp, class Proj>
[[nodiscard]] constexpr std::ptrdiff_t boundOf(const Items& items, const Key& key, Comp& comp,
                                               Proj& proj) {
  return bound<kUpper>(std::ranges::begin(items), std::ranges::end(items), key, comp, proj) -
         std::ranges::begin(items);
}

// Answers the bounds of every key over a contiguous range, into `results` of the keys' size, in
// groups where the fast path is taken, else one key after another by generalBound, and returns
// how many.
template <bool kUpper, class Shape, class Items, class Key, class Result, class Comp, class Proj>
constexpr std::size_t boundEachOf(const Items& items, std::span<const Key> keys,
                                  std::span<Result> results, Comp& comp, Proj& proj) {
  using Fast = FastPathOf<Items, Key, Comp, Proj>;
  if constexpr (Fast::kTaken) {
    return boundEach<kUpper, Fast::kDescending, Shape>(
        [access = accessOf(std::ranges::begin(items), proj)](std::size_t) { return access; },
        sizeOf(items), keys, results);
  } else {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      results[i] = asResult<Result>(boundOf<kUpper>(items, keys[i], comp, proj));
    }
    return keys.size();
  }
}

}  // namespace binsearch::detail
