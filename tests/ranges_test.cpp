// binsearch::ranges, and the index forms' comparators and projections, against std::ranges: the
// same calls, written once and run through both namespaces, over every element type, in
// ascending and descending order, over records searched by a member, and with a comparator and
// a range that the fast path does not take.
#include <binary_search/binary_search.h>
#include <binary_search/bounds.h>
#include <binary_search/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <random>
#include <ranges>
#include <string>
#include <type_traits>
#include <vector>

#include "sorted_data.h"

// libstdc++ 12's std::ranges::subrange, which equal_range returns, does not compile under
// clang++ 14; those builds skip equal_range, naming why.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): tested by #if
#if defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__)
#define BINARY_SEARCH_TEST_HAS_SUBRANGE 0
#else
#define BINARY_SEARCH_TEST_HAS_SUBRANGE 1
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace {

// Records of 16 and 32 bytes, searched by their member `key`.
template <class T>
struct Record16 {
  T key;
  alignas(8) std::array<char, 8> payload;
};
template <class T>
struct Record32 {
  std::array<char, 8> before;
  T key;
  alignas(8) std::array<char, 16> payload;
};
static_assert(sizeof(Record16<std::int64_t>) == 16 && sizeof(Record32<double>) == 32);

// The four searches, of one namespace, behind one name each, so that one call is written once
// and run through both namespaces.
template <const auto& kLower, const auto& kUpper, const auto& kEqual, const auto& kSearch>
struct Searches {
  static constexpr const auto& lower = kLower;
  static constexpr const auto& upper = kUpper;
  static constexpr const auto& equal = kEqual;
  static constexpr const auto& search = kSearch;
};
using Std = Searches<std::ranges::lower_bound, std::ranges::upper_bound, std::ranges::equal_range,
                     std::ranges::binary_search>;
using Ours = Searches<binsearch::ranges::lower_bound, binsearch::ranges::upper_bound,
                      binsearch::ranges::equal_range, binsearch::ranges::binary_search>;

// Expects every search of `range` for `key` with `comp` and `proj`, in the range form and the
// iterator-sentinel form, to answer through binsearch::ranges as through std::ranges.
template <class Range, class Key, class Comp, class Proj>
void expectSameAnswers(const Range& range, const Key& key, Comp comp, Proj proj) {
  const auto position = [&range](auto iterator) {
    return std::ranges::distance(range.begin(), iterator);
  };
  ASSERT_EQ(position(Std::lower(range, key, comp, proj)),
            position(Ours::lower(range, key, comp, proj)));
  ASSERT_EQ(position(Std::lower(range.begin(), range.end(), key, comp, proj)),
            position(Ours::lower(range.begin(), range.end(), key, comp, proj)));
  ASSERT_EQ(position(Std::upper(range, key, comp, proj)),
            position(Ours::upper(range, key, comp, proj)));
  ASSERT_EQ(position(Std::upper(range.begin(), range.end(), key, comp, proj)),
            position(Ours::upper(range.begin(), range.end(), key, comp, proj)));
  ASSERT_EQ(Std::search(range, key, comp, proj), Ours::search(range, key, comp, proj));
  ASSERT_EQ(Std::search(range.begin(), range.end(), key, comp, proj),
            Ours::search(range.begin(), range.end(), key, comp, proj));
#if BINARY_SEARCH_TEST_HAS_SUBRANGE
  const auto expected = Std::equal(range, key, comp, proj);
  const auto answered = Ours::equal(range, key, comp, proj);
  ASSERT_EQ(position(expected.begin()), position(answered.begin()));
  ASSERT_EQ(position(expected.end()), position(answered.end()));
#endif
}

// Expects the index forms over `range` (lowerBound, upperBound, binarySearch and their batches)
// to answer every key as std::ranges does with `comp` and `proj`: the bounds' positions, and for
// binarySearch -1 where std::ranges::binary_search is false, else an index among the
// equivalent elements.
template <class Range, class Keys, class Comp, class Proj>
void expectSameIndices(const Range& range, const Keys& keys, Comp comp, Proj proj) {
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  std::vector<std::ptrdiff_t> found(keys.size());
  ASSERT_EQ(keys.size(), binsearch::lowerBoundEach(range, keys, lower, comp, proj));
  ASSERT_EQ(keys.size(), binsearch::upperBoundEach(range, keys, upper, comp, proj));
  ASSERT_EQ(keys.size(), binsearch::binarySearchEach(range, keys, found, comp, proj));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(keys[i]));
    const auto expectedLower =
        std::ranges::distance(range.begin(), std::ranges::lower_bound(range, keys[i], comp, proj));
    const auto expectedUpper =
        std::ranges::distance(range.begin(), std::ranges::upper_bound(range, keys[i], comp, proj));
    ASSERT_EQ(expectedLower, binsearch::lowerBound(range, keys[i], comp, proj));
    ASSERT_EQ(expectedUpper, binsearch::upperBound(range, keys[i], comp, proj));
    ASSERT_EQ(expectedLower, lower[i]);
    ASSERT_EQ(expectedUpper, upper[i]);
    const std::ptrdiff_t single = binsearch::binarySearch(range, keys[i], comp, proj);
    // Compared by value, on the fast path, a NaN key equals no element; under `<` it is
    // equivalent to every one.
    using Key = std::ranges::range_value_t<Keys>;
    bool equalsNothing = false;
    if constexpr (std::is_floating_point_v<Key>) {
      equalsNothing = binsearch::detail::kFastOf<Range, Key, Comp, Proj> && std::isnan(keys[i]);
    }
    if (std::ranges::binary_search(range, keys[i], comp, proj) && !equalsNothing) {
      ASSERT_LE(expectedLower, single);
      ASSERT_LT(single, expectedUpper);
    } else {
      ASSERT_EQ(-1, single);
    }
    ASSERT_EQ(single, found[i]);
  }
}

template <class T>
class RangesTyped : public testing::Test {};
using ElementTypes =
    testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                   std::uint32_t, std::int64_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(RangesTyped, ElementTypes);

// Ascending and descending arrays, and records of 16 and 32 bytes sorted by a member both ways,
// with every comparator of the fast path, against std::ranges: every size from 0 to 130.
TYPED_TEST(RangesTyped, AnswerAsStdRangesInBothOrdersAndByAMember) {
  using T = TypeParam;
  std::mt19937 engine(20261213);
  for (std::size_t size = 0; size <= 130; ++size) {
    const std::vector<T> ascending = sorted_data::sortedArray<T>(size, engine);
    const std::vector<T> descending(ascending.rbegin(), ascending.rend());
    std::vector<Record16<T>> records16(size);
    std::vector<Record32<T>> records32(size);
    std::vector<Record32<T>> records32Descending(size);
    for (std::size_t i = 0; i < size; ++i) {
      records16[i].key = ascending[i];
      records32[i].key = ascending[i];
      records32Descending[i].key = descending[i];
    }
    for (const T key : sorted_data::keysFor(ascending)) {
      SCOPED_TRACE(std::to_string(size) + " elements, key " + std::to_string(key));
      expectSameAnswers(ascending, key, std::ranges::less{}, std::identity{});
      expectSameAnswers(ascending, key, std::less<>{}, std::identity{});
      expectSameAnswers(ascending, key, std::less<T>{}, std::identity{});
      expectSameAnswers(descending, key, std::ranges::greater{}, std::identity{});
      expectSameAnswers(descending, key, std::greater<>{}, std::identity{});
      expectSameAnswers(descending, key, std::greater<T>{}, std::identity{});
      expectSameAnswers(records16, key, std::ranges::less{}, &Record16<T>::key);
      expectSameAnswers(records32, key, std::less<>{}, &Record32<T>::key);
      expectSameAnswers(records32Descending, key, std::ranges::greater{}, &Record32<T>::key);
      // Outside the fast path: a comparator of its own, and a list.
      expectSameAnswers(
          ascending, key, [](T a, T b) { return a < b; }, std::identity{});
      const std::list<T> list(ascending.begin(), ascending.end());
      expectSameAnswers(list, key, std::ranges::less{}, std::identity{});
    }
  }
}

// The index forms with the comparators and projections of the test above, every size from 0 to
// 130: single calls and batches, whose groups run from 8 keys, answer as std::ranges does.
TYPED_TEST(RangesTyped, IndexFormsAnswerAsStdRangesInBothOrdersAndByAMember) {
  using T = TypeParam;
  std::mt19937 engine(20261214);
  for (std::size_t size = 0; size <= 130; ++size) {
    SCOPED_TRACE(std::to_string(size) + " elements");
    const std::vector<T> ascending = sorted_data::sortedArray<T>(size, engine);
    const std::vector<T> descending(ascending.rbegin(), ascending.rend());
    std::vector<Record16<T>> records16(size);
    std::vector<Record32<T>> records32Descending(size);
    for (std::size_t i = 0; i < size; ++i) {
      records16[i].key = ascending[i];
      records32Descending[i].key = descending[i];
    }
    const std::vector<T> keys = sorted_data::keysFor(ascending);
    expectSameIndices(ascending, keys, std::ranges::less{}, std::identity{});
    expectSameIndices(ascending, keys, std::less<T>{}, std::identity{});
    expectSameIndices(descending, keys, std::ranges::greater{}, std::identity{});
    expectSameIndices(descending, keys, std::greater<>{}, std::identity{});
    expectSameIndices(records16, keys, std::less<>{}, &Record16<T>::key);
    expectSameIndices(records32Descending, keys, std::greater<T>{}, &Record32<T>::key);
    expectSameIndices(
        descending, keys, [](T a, T b) { return a > b; }, std::identity{});
    // Keys of a wider type, some outside T, which std::ranges compares exactly here too.
    if constexpr (sizeof(T) < sizeof(double) || std::is_floating_point_v<T>) {
      std::vector<double> wide(keys.begin(), keys.end());
      wide.insert(wide.end(), {-1e10, -1000.5, 0.5, 1000.5, 1e10});
      expectSameIndices(descending, wide, std::greater<>{}, std::identity{});
      expectSameIndices(records16, wide, std::ranges::less{}, &Record16<T>::key);
    }
  }
}

// Elements that the fast path does not take (bool, char, long double) are searched by the plain
// loop, with std::ranges' answers.
TEST(IndexForms, SearchOtherElementTypesAsStdRanges) {
  const std::array<long double, 5> wide{-1.5L, 0.0L, 0.0L, 2.25L, 7.0L};
  expectSameIndices(wide, std::array{-2.0L, -1.5L, 0.0L, 1.0L, 2.25L, 9.0L}, std::ranges::less{},
                    std::identity{});
  const std::array<char, 4> letters{'a', 'c', 'c', 'x'};
  expectSameIndices(letters, std::array{'0', 'a', 'b', 'c', 'x', 'z'}, std::ranges::less{},
                    std::identity{});
  const std::array<bool, 3> flags{false, true, true};
  expectSameIndices(flags, std::array{false, true}, std::ranges::less{}, std::identity{});
}

// A comparator or projection of the caller's may throw: the calls that run one are not noexcept,
// and the fast path, which runs none, is.
struct Entry {
  std::int64_t id;
};
using Entries = std::vector<Entry>;
static_assert(noexcept(binsearch::lowerBound(Entries{}, 1, std::less<>{}, &Entry::id)));
static_assert(noexcept(binsearch::upperBound(std::vector<float>{}, 1, std::greater<>{})));
static_assert(!noexcept(binsearch::lowerBound(Entries{}, 1, std::less<>{},
                                              [](const Entry& entry) { return entry.id; })));
static_assert(!noexcept(binsearch::binarySearch(std::vector<int>{}, 1, std::less_equal<>{})));

// The constraints are public concepts, which a caller's own `requires` sees: a key that is not
// a binsearch::Key, or a comparator that does not order the elements, removes the call from
// overload resolution instead of failing inside it.
enum class Scoped { kOne };
struct Opaque {};
template <class Items, class K, class... Rest>
constexpr bool kCanLowerBound = requires(const Items& items, K key, Rest... rest) {
  binsearch::lowerBound(items, key, rest...);
};
static_assert(kCanLowerBound<std::vector<int>, int>);
static_assert(kCanLowerBound<std::vector<Entry>, long, std::less<>, std::int64_t Entry::*>);
static_assert(!kCanLowerBound<std::vector<int>, Scoped>);
static_assert(!kCanLowerBound<std::vector<int>, Opaque>);
static_assert(!kCanLowerBound<std::vector<Entry>, int>);
static_assert(!kCanLowerBound<std::vector<int>, int, Opaque>);
static_assert(binsearch::Key<bool> && binsearch::Key<long double> && !binsearch::Key<Scoped>);
static_assert(binsearch::Element<std::uint16_t> && !binsearch::Element<char>);
static_assert(binsearch::KeyRange<std::array<double, 2>> &&
              !binsearch::KeyRange<std::vector<Scoped>>);

// The paths each call takes: the fast path exactly for contiguous ranges of the ten types or
// records projected to one by a data member, with the six comparators; the plain search for the
// rest, which still answers (above).
// NOLINTBEGIN(modernize-use-transparent-functors): the typed comparators are cases here
using binsearch::detail::FastPath;
using Iterator = std::vector<int>::const_iterator;
using Records = std::vector<Record16<double>>::const_iterator;
static_assert(FastPath<Iterator, Iterator, int, std::ranges::less, std::identity>::kTaken);
static_assert(FastPath<const int*, const int*, int, std::less<>, std::identity>::kTaken);
static_assert(FastPath<Iterator, Iterator, int, std::less<int>, std::identity>::kTaken);
static_assert(FastPath<Iterator, Iterator, long, std::ranges::greater, std::identity>::kTaken);
static_assert(FastPath<Iterator, Iterator, int, std::greater<int>, std::identity>::kDescending);
static_assert(
    FastPath<Records, Records, double, std::ranges::less, double Record16<double>::*>::kTaken);
// std::less<int> would convert a double key: the plain path does the same.
static_assert(!FastPath<Iterator, Iterator, double, std::less<int>, std::identity>::kTaken);
static_assert(!FastPath<std::list<int>::const_iterator, std::list<int>::const_iterator, int,
                        std::ranges::less, std::identity>::kTaken);
static_assert(!FastPath<const char*, const char*, char, std::ranges::less, std::identity>::kTaken);
static_assert(!FastPath<Iterator, Iterator, int, std::ranges::less_equal, std::identity>::kTaken);
static_assert(!FastPath<Iterator, Iterator, int, std::ranges::less, std::negate<>>::kTaken);
// NOLINTEND(modernize-use-transparent-functors)

// The result types are std::ranges' own: iterators of the range, std::ranges::dangling for a
// temporary that owns its elements, and iterators again for one that borrows them.
static_assert(std::is_same_v<decltype(binsearch::ranges::lower_bound(std::vector<int>{}, 1)),
                             std::ranges::dangling>);
static_assert(std::is_same_v<decltype(binsearch::ranges::upper_bound(std::vector<int>{}, 1)),
                             std::ranges::dangling>);
static_assert(std::is_same_v<decltype(binsearch::ranges::lower_bound(std::span<const int>{}, 1)),
                             std::span<const int>::iterator>);
static_assert(
    std::is_same_v<decltype(binsearch::ranges::binary_search(std::vector<int>{}, 1)), bool>);
static_assert(std::is_same_v<
              decltype(binsearch::ranges::lower_bound(std::declval<const std::vector<int>&>(), 1)),
              std::vector<int>::const_iterator>);

// In constant evaluation, on both paths.
constexpr bool answersAtCompileTime() {
  constexpr std::array<int, 6> kItems{1, 2, 2, 4, 8, 9};
  constexpr std::array<int, 6> kDescending{9, 8, 4, 2, 2, 1};
  return binsearch::ranges::lower_bound(kItems, 2) == kItems.begin() + 1 &&
         binsearch::ranges::upper_bound(kItems, 2) == kItems.begin() + 3 &&
         binsearch::ranges::lower_bound(kDescending, 2, std::ranges::greater{}) ==
             kDescending.begin() + 3 &&
         binsearch::ranges::binary_search(kItems, 8) &&
         !binsearch::ranges::binary_search(kItems, 3) &&
         binsearch::ranges::lower_bound(kItems, 4, [](int a, int b) { return a < b; }) ==
             kItems.begin() + 3;
}
static_assert(answersAtCompileTime());

}  // namespace
