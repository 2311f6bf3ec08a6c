// lowerBound, upperBound and binarySearch over every element type, one key or many, against
// the standard algorithms that define their answers.
#include <binary_search/bounds.h>
#include <binary_search/static_index.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "exact.h"
#include "overloads.h"
#include "sorted_data.h"

namespace {

using binsearch::BatchShape;
using binsearch::binarySearch;
using binsearch::binarySearchEach;
using binsearch::lowerBound;
using binsearch::lowerBoundEach;
using binsearch::upperBound;
using binsearch::upperBoundEach;
using sorted_data::edgeValues;
using sorted_data::keysFor;
using sorted_data::sortedArray;

template <class T>
using Limits = std::numeric_limits<T>;

// binarySearch's answer: the first element equal to `key`, or -1.
template <class T>
std::ptrdiff_t firstEqual(const std::vector<T>& items, T key) {
  const auto found = std::find(items.begin(), items.end(), key);
  return found == items.end() ? -1 : found - items.begin();
}

template <class T>
std::string describe(T value) {
  if constexpr (sizeof(T) == 1) {
    return std::to_string(static_cast<int>(value));
  } else {
    return std::to_string(value);
  }
}

template <class T>
class TypedSearch : public testing::Test {};

using ElementTypes =
    testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                   std::uint32_t, std::int64_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(TypedSearch, ElementTypes);
using ElementTypesTuple =
    std::tuple<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
               std::int64_t, std::uint64_t, float, double>;

// Every size up to 300, random sorted arrays with duplicates and extremes, every key near every
// element: lowerBound and upperBound answer as std::lower_bound and std::upper_bound,
// binarySearch as the first equal element, over a std::vector, a std::span and a C array alike.
TYPED_TEST(TypedSearch, AnswersAsTheStandardAlgorithms) {
  using T = TypeParam;
  std::mt19937 engine(20261212);
  for (std::size_t size = 0; size <= 300; ++size) {
    std::vector<T> items = sortedArray<T>(size, engine);
    // Of non-const elements: a span of const int32 would reach the int32 overload instead.
    const std::span<T> span(items);
    for (const T key : keysFor(items)) {
      SCOPED_TRACE(std::to_string(size) + " elements, key " + describe(key));
      ASSERT_EQ(std::lower_bound(items.begin(), items.end(), key) - items.begin(),
                lowerBound(items, key));
      ASSERT_EQ(std::upper_bound(items.begin(), items.end(), key) - items.begin(),
                upperBound(items, key));
      ASSERT_EQ(firstEqual(items, key), binarySearch(items, key));
      ASSERT_EQ(lowerBound(items, key), lowerBound(span, key));
      ASSERT_EQ(upperBound(items, key), upperBound(span, key));
      ASSERT_EQ(binarySearch(items, key), binarySearch(span, key));
    }
  }
  const T array[] = {T{1}, T{2}, T{2}, T{3}};  // NOLINT(*-avoid-c-arrays): a C array is asked
  EXPECT_EQ(1, lowerBound(array, T{2}));
  EXPECT_EQ(3, upperBound(array, T{2}));
  EXPECT_EQ(1, binarySearch(array, T{2}));
  EXPECT_EQ(-1, binarySearch(array, T{0}));
}

// Among duplicates binarySearch(items, key) answers the first, as the bounds do, single or in a
// batch, over any range and over the int32 span overloads alike; only the int32 routine over a
// pointer and inclusive bounds, and its batch, keep their probe order, which meets another.
TEST(BinarySearchAmongDuplicates, RangesAndSpansAnswerTheFirstAndThePointerRoutineItsProbe) {
  struct Row {
    std::vector<std::int32_t> items;
    std::int32_t key;
    std::ptrdiff_t first;
    std::int32_t probed;
  };
  const std::array<Row, 3> rows{
      {{{2, 2, 2, 2, 2}, 2, 0, 2}, {{1, 3, 3, 3, 3, 3, 3, 9}, 3, 1, 3}, {{0, 0, 0, 7}, 0, 0, 1}}};
  for (const Row& row : rows) {
    SCOPED_TRACE("key " + std::to_string(row.key) + " over " + std::to_string(row.items.size()) +
                 " elements");
    const auto high = static_cast<std::int32_t>(row.items.size()) - 1;
    EXPECT_EQ(row.first, binarySearch(row.items, row.key));
    const std::vector<std::uint64_t> wide(row.items.begin(), row.items.end());
    EXPECT_EQ(row.first, binarySearch(wide, static_cast<std::uint64_t>(row.key)));
    std::vector<std::ptrdiff_t> results(1);
    ASSERT_EQ(1, binarySearchEach(row.items, std::array{row.key}, results));
    EXPECT_EQ(row.first, results[0]);
    EXPECT_EQ(row.probed, binarySearch(row.items.data(), 0, high, row.key));
    const std::span<const std::int32_t> key(&row.key, 1);
    EXPECT_EQ(row.first, overloads::kSingleOverSpan(row.items, row.key));
    std::vector<std::ptrdiff_t> spanResults(1);
    ASSERT_EQ(1, overloads::kBatchOverSpans<>(row.items, key, spanResults));
    EXPECT_EQ(row.first, spanResults[0]);
    std::vector<std::int32_t> pointerResults(1);
    ASSERT_EQ(1, overloads::kBatchOverPointer<>(row.items.data(), 0, high, key, pointerResults));
    EXPECT_EQ(row.probed, pointerResults[0]);
  }
}

// Returns true when `value` lies within Key's range, so that converting it is defined (it may
// still round).
template <class Key, class T>
bool fitsIn(T value) {
  return !exact::less(value, Limits<Key>::lowest()) && !exact::less(Limits<Key>::max(), value);
}

// Keys of every other supported type, compared by value: the answers are the standard
// algorithms' with an exact comparison, and binarySearch finds an equal element exactly when
// one is there.
template <class T, class Key>
void expectKeysComparedExactly(const std::vector<T>& items, std::mt19937& engine) {
  std::vector<Key> keys = edgeValues<Key>();
  for (const T item : items) {
    if (fitsIn<Key>(item)) {
      keys.push_back(static_cast<Key>(item));  // rounded, maybe: another key to ask
    }
  }
  if constexpr (std::is_floating_point_v<Key>) {
    keys.insert(keys.end(),
                {Key{0.5}, Key{-0.5}, Key{2.5}, Limits<Key>::quiet_NaN(), Key{0x1p63F},
                 Key{-0x1p63F}, Key{0x1p64F}, Key{0x1p31F}, std::nextafter(Key{0x1p63F}, Key{0})});
  }
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  const auto less = [](auto a, auto b) { return exact::less(a, b); };
  for (int round = 0; round < 40; ++round) {
    const Key key = keys[pick(engine)];
    SCOPED_TRACE(std::string("key ") + describe(key) + " of " + typeid(Key).name());
    const auto lower = std::lower_bound(items.begin(), items.end(), key, less) - items.begin();
    const auto upper = std::upper_bound(items.begin(), items.end(), key, less) - items.begin();
    ASSERT_EQ(lower, lowerBound(items, key));
    ASSERT_EQ(upper, upperBound(items, key));
    const std::ptrdiff_t found = binarySearch(items, key);
    // Under `<` a NaN key is neither below nor above any element, but equal to none.
    if (lower == upper || binsearch::detail::isNaN(key)) {
      ASSERT_EQ(-1, found);
    } else {
      ASSERT_GE(found, lower);
      ASSERT_LT(found, upper);
    }
  }
}

TYPED_TEST(TypedSearch, ComparesKeysOfEveryTypeByValue) {
  using T = TypeParam;
  std::mt19937 engine(20261213);
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    SCOPED_TRACE(std::to_string(size) + " elements");
    std::apply(
        [&](auto... key) { (expectKeysComparedExactly<T, decltype(key)>(items, engine), ...); },
        ElementTypesTuple{});
  }
}

// Keys of the other arithmetic types, and unscoped enumerations, answer as their values: bool,
// characters and enumerations as the integers they promote to, long double exactly.
enum Unscoped : std::int64_t { kLow = -5, kHigh = 5'000'000'000 };

TYPED_TEST(TypedSearch, AnswersOtherKeyTypesAsTheirValues) {
  using T = TypeParam;
  std::mt19937 engine(20261216);
  const auto less = [](auto a, auto b) { return exact::less(a, b); };
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    SCOPED_TRACE(std::to_string(size) + " elements");
    const auto expectAsValue = [&items](auto key, auto value) {
      EXPECT_EQ(lowerBound(items, value), lowerBound(items, key));
      EXPECT_EQ(upperBound(items, value), upperBound(items, key));
      EXPECT_EQ(binarySearch(items, value), binarySearch(items, key));
    };
    expectAsValue(true, 1);
    expectAsValue(false, 0);
    expectAsValue('\x7f', 127);
    expectAsValue(U'\U0010FFFF', std::int64_t{0x10FFFF});
    expectAsValue(kLow, std::int64_t{-5});
    expectAsValue(kHigh, std::int64_t{5'000'000'000});
    for (const long double key : {0.5L, -2.5L, 2.0L, 0x1p63L, 0x1p63L - 1, 0x1p64L, -0x1p63L,
                                  1e300L * 1e300L, 0x1p-16445L}) {
      SCOPED_TRACE("long double key " + std::to_string(key));
      EXPECT_EQ(std::lower_bound(items.begin(), items.end(), key, less) - items.begin(),
                lowerBound(items, key));
      EXPECT_EQ(std::upper_bound(items.begin(), items.end(), key, less) - items.begin(),
                upperBound(items, key));
    }
  }
}

// The batch forms answer every key as the single calls do: keys of the elements' type and of
// another, every key count up to 40 (so that every length of tail follows the groups), groups of
// 8 and of 16 forced over every range and the compiler's own shape, with results of a type
// narrower than the index, and nothing written past the results.
template <class Shape, class T, class Key>
void expectBatchesAnswerAsSingle(const std::vector<T>& items, const std::vector<Key>& keys) {
  using Result = std::int32_t;
  constexpr Result kUntouched = 12345;
  for (std::size_t count = 0; count <= keys.size(); ++count) {
    SCOPED_TRACE(std::to_string(count) + " keys");
    const std::span<const Key> asked(keys.data(), count);
    std::vector<Result> buffer(count + 8, kUntouched);
    const std::span<Result> results(buffer.data() + 4, count);
    const auto untouchedAround = [&] {
      return std::count(buffer.begin(), buffer.begin() + 4, kUntouched) +
             std::count(buffer.end() - 4, buffer.end(), kUntouched);
    };
    ASSERT_EQ(count, lowerBoundEach<Shape>(items, asked, results));
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(lowerBound(items, keys[i]), results[i]) << "lowerBound, key " << i;
    }
    ASSERT_EQ(count, upperBoundEach<Shape>(items, asked, results));
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(upperBound(items, keys[i]), results[i]) << "upperBound, key " << i;
    }
    ASSERT_EQ(count, binarySearchEach<Shape>(items, asked, results));
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(binarySearch(items, keys[i]), results[i]) << "binarySearch, key " << i;
    }
    ASSERT_EQ(8, untouchedAround());
  }
}

template <class T, class Key>
void expectEveryBatchFormAnswersAsSingle(const std::vector<T>& items, std::mt19937& engine) {
  std::vector<Key> pool = edgeValues<Key>();
  for (const T item : items) {
    if (fitsIn<Key>(item)) {
      pool.push_back(static_cast<Key>(item));
    }
  }
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::vector<Key> keys(40);
  std::generate(keys.begin(), keys.end(), [&] { return pool[pick(engine)]; });
  {
    SCOPED_TRACE("the compiler's shape");
    expectBatchesAnswerAsSingle<binsearch::CompilerBatch>(items, keys);
  }
  {
    SCOPED_TRACE("groups of 8");
    expectBatchesAnswerAsSingle<BatchShape<8, 0>>(items, keys);
  }
  {
    SCOPED_TRACE("groups of 16");
    expectBatchesAnswerAsSingle<BatchShape<16, 0>>(items, keys);
  }
}

TYPED_TEST(TypedSearch, BatchesAnswerAsTheSingleCalls) {
  using T = TypeParam;
  std::mt19937 engine(20261214);
  for (const std::size_t size : {0U, 1U, 2U, 7U, 64U, 100U, 1000U}) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    SCOPED_TRACE(std::to_string(size) + " elements");
    expectEveryBatchFormAnswersAsSingle<T, T>(items, engine);
    expectEveryBatchFormAnswersAsSingle<T, std::int64_t>(items, engine);
    expectEveryBatchFormAnswersAsSingle<T, double>(items, engine);
    expectEveryBatchFormAnswersAsSingle<T, std::uint8_t>(items, engine);
  }
}

// An element access that logs every read and prefetch, for the searches' templated code.
template <class T>
class LoggedItems {
 public:
  LoggedItems(std::span<const T> items, std::vector<std::int64_t>* reads)
      : items_(items), reads_(reads) {}

  T operator[](std::int64_t index) const {
    reads_->push_back(index);
    return index >= 0 && static_cast<std::size_t>(index) < items_.size()
               ? items_[static_cast<std::size_t>(index)]
               : T{};
  }

  friend void prefetch(const LoggedItems& items, std::int64_t index) {
    items.reads_->push_back(index);  // a prefetch must stay inside the range too
  }

 private:
  std::span<const T> items_;
  std::vector<std::int64_t>* reads_;
};

// Returns the bound on the reads of a bound over n elements: ceil(log2(n)) + 1, 0 for none.
std::size_t readBound(std::size_t n) {
  return n == 0 ? 0 : static_cast<std::size_t>(std::bit_width(n - 1)) + 1;
}

// Every read and prefetch of both bounds, single and batched, with and without prefetches,
// lies inside the range, and there are at most ceil(log2(n)) + 1 reads (one more for
// binarySearch); a key outside the elements' type reads nothing in the single search.
TYPED_TEST(TypedSearch, ReadsOnlyInsideTheRangeAndAtMostTheBound) {
  using T = TypeParam;
  namespace detail = binsearch::detail;
  std::mt19937 engine(20261215);
  for (std::size_t size = 0; size <= 70; ++size) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    const auto n = static_cast<std::int64_t>(size);
    std::vector<T> keys = keysFor(items);
    for (const T key : keys) {
      SCOPED_TRACE(std::to_string(size) + " elements, key " + describe(key));
      const auto expectReadsWithinBound = [&](const auto& threshold) {
        using Th = std::remove_cvref_t<decltype(threshold)>;
        std::vector<std::int64_t> reads;
        const std::int64_t answer = detail::firstFrom(LoggedItems<T>(items, &reads), n, threshold);
        ASSERT_LE(reads.size(), readBound(size));
        if (threshold.kind == Th::kFrom && size > 0) {
          // Every depth of prefetches, each prefetch logged as a read.
          const auto expectAhead = [&](auto ahead) {
            std::vector<std::int64_t> formReads;
            const LoggedItems<T> logged(items, &formReads);
            const std::int64_t base =
                detail::lastBase<decltype(ahead)::value, Th>(logged, n, threshold.value);
            ASSERT_EQ(answer, base + std::int64_t{Th::before(items[static_cast<std::size_t>(base)],
                                                             threshold.value)});
            ASSERT_TRUE(std::all_of(formReads.begin(), formReads.end(),
                                    [n](std::int64_t i) { return i >= 0 && i < n; }));
          };
          expectAhead(std::integral_constant<int, 0>{});
          expectAhead(std::integral_constant<int, 1>{});
          expectAhead(std::integral_constant<int, 2>{});
          expectAhead(std::integral_constant<int, 3>{});
        } else {
          ASSERT_TRUE(reads.empty());
        }
      };
      expectReadsWithinBound(detail::thresholdOf<false, T>(key));
      expectReadsWithinBound(detail::thresholdOf<true, T>(key));
      if (size > 0) {  // binarySearch reads one element more than lowerBound
        std::vector<std::int64_t> reads;
        static_cast<void>(detail::firstEqual<false, T>(LoggedItems<T>(items, &reads), n, key));
        ASSERT_LE(reads.size(), readBound(size) + 1);
        ASSERT_TRUE(std::all_of(reads.begin(), reads.end(),
                                [n](std::int64_t i) { return i >= 0 && i < n; }));
      }
    }
    // The batch, in groups over every range: each key's reads kept apart.
    std::vector<std::vector<std::int64_t>> reads(keys.size());
    std::vector<std::int64_t> results(keys.size());
    const auto itemsOf = [&](std::size_t key) { return LoggedItems<T>(items, &reads[key]); };
    for (const bool upper : {false, true}) {
      for (auto& keyReads : reads) {
        keyReads.clear();
      }
      if (upper) {
        static_cast<void>(detail::boundEach<true, false, BatchShape<8, 0>>(
            itemsOf, n, std::span<const T>(keys), std::span(results)));
      } else {
        static_cast<void>(detail::boundEach<false, false, BatchShape<8, 0>>(
            itemsOf, n, std::span<const T>(keys), std::span(results)));
      }
      for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(std::string(upper ? "upperBoundEach" : "lowerBoundEach") + ", key " +
                     describe(keys[i]));
        ASSERT_EQ(upper ? upperBound(items, keys[i]) : lowerBound(items, keys[i]), results[i]);
        ASSERT_LE(reads[i].size(), readBound(size));
        ASSERT_TRUE(std::all_of(reads[i].begin(), reads[i].end(),
                                [n](std::int64_t index) { return index >= 0 && index < n; }));
      }
    }
  }
}

// An element access that logs the elements read and those prefetched apart.
struct StepLog {
  std::vector<std::int64_t>* compared;
  std::vector<std::int64_t>* asked;

  std::int64_t operator[](std::int64_t index) const {
    compared->push_back(index);
    return 2 * index;  // element i holds 2 * i
  }

  friend void prefetch(const StepLog& log, std::int64_t index) { log.asked->push_back(index); }
};

// Each step asks for 2^k elements, and every element that a step compares was asked for k
// steps before it, where there was one: the prefetches are the ones that the loop will read.
TEST(PrefetchesAhead, AskForWhatTheStepsKAheadCompare) {
  namespace detail = binsearch::detail;
  using Th = detail::Threshold<std::int64_t, false>;
  const auto expectAhead = [](auto ahead, std::int64_t n, std::int64_t key) {
    constexpr int kAhead = decltype(ahead)::value;
    std::vector<std::int64_t> compared;
    std::vector<std::int64_t> asked;
    const std::int64_t base = detail::lastBase<kAhead, Th>(StepLog{&compared, &asked}, n, key);
    ASSERT_EQ(base, std::clamp<std::int64_t>((key + 1) / 2 - 1, 0, n - 1))
        << "the steps ended on the wrong element";
    ASSERT_EQ(asked.size(), compared.size() << kAhead);
    for (std::size_t step = kAhead; step < compared.size(); ++step) {
      const auto first = asked.begin() + static_cast<std::ptrdiff_t>((step - kAhead) << kAhead);
      ASSERT_NE(std::find(first, first + (std::ptrdiff_t{1} << kAhead), compared[step]),
                first + (std::ptrdiff_t{1} << kAhead))
          << "step " << step << " compared " << compared[step];
    }
  };
  for (std::int64_t n = 1; n <= 300; n += n < 40 ? 1 : 37) {
    for (std::int64_t key = -1; key <= 2 * n + 1; ++key) {
      SCOPED_TRACE(std::to_string(n) + " elements, key " + std::to_string(key));
      expectAhead(std::integral_constant<int, 1>{}, n, key);
      expectAhead(std::integral_constant<int, 2>{}, n, key);
      expectAhead(std::integral_constant<int, 3>{}, n, key);
    }
  }
}

// The bounds prefetch over more than 2 MiB of elements and not up to it, counting a record's
// whole size where they read a member of each.
TEST(PrefetchesAhead, StartPastTwoMebibytesOfWholeElements) {
  namespace detail = binsearch::detail;
  const std::int64_t threshold = detail::kAheadAboveIn<StepLog>;
  ASSERT_EQ(threshold, (std::int64_t{2} << 20) / 8);
  for (const std::int64_t n : {threshold - 1, threshold, threshold + 1}) {
    SCOPED_TRACE(std::to_string(n) + " elements");
    std::vector<std::int64_t> compared;
    std::vector<std::int64_t> asked;
    const std::int64_t key = n | 1;
    EXPECT_EQ(detail::firstFrom(StepLog{&compared, &asked}, n,
                                detail::thresholdOf<false, std::int64_t>(key)),
              (key + 1) / 2);
    EXPECT_EQ(!asked.empty(), n > threshold);
  }
  struct Record {
    double key;                    // cppcheck-suppress unusedStructMember ; named in the type
    std::array<char, 24> payload;  // cppcheck-suppress unusedStructMember ; gives the size
  };
  static_assert(detail::kAheadAboveIn<detail::MemberAccess<Record, double Record::*>> ==
                (std::int64_t{2} << 20) / 32);
}

// The answers hold in constant evaluation, and every function is noexcept.
template <class T>
constexpr bool answersAtCompileTime() {
  constexpr std::array<T, 5> items{T{1}, T{2}, T{2}, T{5}, T{7}};
  std::array<std::int64_t, 3> results{};
  constexpr std::array<T, 3> keys{T{2}, T{3}, T{8}};
  return lowerBound(items, T{2}) == 1 && upperBound(items, T{2}) == 3 &&
         binarySearch(items, T{5}) == 3 && binarySearch(items, T{3}) == -1 &&
         lowerBound(items, 2.5) == 3 && upperBound(items, -1) == 0 &&
         lowerBoundEach<BatchShape<2, 0>>(items, keys, results) == 3 && results[1] == 3 &&
         upperBoundEach<BatchShape<2, 0>>(items, keys, results) == 3 && results[2] == 5 &&
         binarySearchEach<BatchShape<2, 0>>(items, keys, results) == 3 && results[0] == 1 &&
         results[1] == -1;
}
static_assert(answersAtCompileTime<std::int8_t>());
static_assert(answersAtCompileTime<std::uint16_t>());
static_assert(answersAtCompileTime<std::int64_t>());
static_assert(answersAtCompileTime<std::uint64_t>());
static_assert(answersAtCompileTime<float>());
static_assert(answersAtCompileTime<double>());
static_assert(noexcept(lowerBound(std::vector<double>{}, 1)));
static_assert(noexcept(upperBound(std::vector<std::uint64_t>{}, 1.5)));
static_assert(noexcept(binarySearch(std::vector<float>{}, 1)));
static_assert(noexcept(lowerBoundEach(std::vector<int>{}, std::vector<int>{},
                                      std::span<std::ptrdiff_t>{})));

// Which results each batch takes, as a caller's `requires` sees it: a contiguous range of
// writable integers other than bool that outlives the call, signed for binarySearchEach. Each
// row: the results as passed, whether the bounds' and the index's batches take them, and
// whether binarySearchEach does.
template <class Results, bool kBoundsTake, bool kSearchTakes>
constexpr bool batchesTake() {
  using Items = const std::vector<std::int16_t>&;
  using Index = const binsearch::StaticIndex<std::int16_t>&;
  const bool lower = requires(Items items) {
    static_cast<void>(lowerBoundEach(items, items, std::declval<Results>()));
  };
  const bool upper = requires(Items items) {
    static_cast<void>(upperBoundEach(items, items, std::declval<Results>()));
  };
  const bool search = requires(Items items) {
    static_cast<void>(binarySearchEach(items, items, std::declval<Results>()));
  };
  const bool indexed = requires(Index index, Items keys) {
    static_cast<void>(index.lowerBoundEach(keys, std::declval<Results>()));
    static_cast<void>(index.upperBoundEach(keys, std::declval<Results>()));
  };
  return lower == kBoundsTake && upper == kBoundsTake && indexed == kBoundsTake &&
         search == kSearchTakes;
}
static_assert(batchesTake<std::vector<std::int64_t>&, true, true>());
static_assert(batchesTake<std::array<std::int8_t, 4>&, true, true>());
static_assert(batchesTake<std::span<std::int32_t>, true, true>());  // a view, borrowed
static_assert(batchesTake<std::uint64_t (&)[4], true, false>());    // NOLINT(*-avoid-c-arrays)
static_assert(batchesTake<std::vector<std::uint8_t>&, true, false>());
static_assert(batchesTake<std::vector<std::int64_t>, false, false>());  // a temporary container
static_assert(batchesTake<const std::vector<std::int64_t>&, false, false>());
static_assert(batchesTake<std::span<const std::int64_t>, false, false>());
static_assert(batchesTake<std::vector<bool>&, false, false>());
static_assert(batchesTake<bool (&)[4], false, false>());  // NOLINT(*-avoid-c-arrays)
static_assert(batchesTake<std::vector<double>&, false, false>());
static_assert(batchesTake<std::deque<std::int64_t>&, false, false>());  // not contiguous

// Keys that no conversion may change: each is compared by value with the elements.
TEST(KeysOfAnotherType, AreNeverNarrowedWrappedOrRounded) {
  const std::vector<std::int32_t> ints{-3, 1, 2, 2, 3, 2147483647};
  const std::vector<std::uint32_t> unsigneds{0, 1, 4294967295U};
  const std::vector<double> doubles{-1.0, 9007199254740992.0, 9007199254740994.0};
  const std::vector<float> floats{-1.0F, 0.0F, 3.0e38F};
  const std::vector<std::uint64_t> wide{0, 18446744073709551615ULL};
  struct Case {
    const char* what;
    std::ptrdiff_t lower, upper, found, expectedLower, expectedUpper, expectedFound;
  };
  const std::array<Case, 12> cases{{
      {"5,000,000,000 over int32", lowerBound(ints, 5000000000LL), upperBound(ints, 5000000000LL),
       binarySearch(ints, 5000000000LL), 6, 6, -1},
      {"2^32 + 2 over int32 (2 if wrapped)", lowerBound(ints, 4294967298LL),
       upperBound(ints, 4294967298LL), binarySearch(ints, 4294967298LL), 6, 6, -1},
      {"-1 over uint32", lowerBound(unsigneds, -1), upperBound(unsigneds, -1),
       binarySearch(unsigneds, -1), 0, 0, -1},
      {"2.5 over int32", lowerBound(ints, 2.5), upperBound(ints, 2.5), binarySearch(ints, 2.5), 4,
       4, -1},
      {"-2.5 over int32", lowerBound(ints, -2.5), upperBound(ints, -2.5), binarySearch(ints, -2.5),
       1, 1, -1},
      {"2.0 over int32", lowerBound(ints, 2.0), upperBound(ints, 2.0), binarySearch(ints, 2.0), 2,
       4, 2},
      {"2^31 as a double over int32", lowerBound(ints, 2147483648.0),
       upperBound(ints, 2147483648.0), binarySearch(ints, 2147483648.0), 6, 6, -1},
      {"2^53 + 1 over double", lowerBound(doubles, 9007199254740993LL),
       upperBound(doubles, 9007199254740993LL), binarySearch(doubles, 9007199254740993LL), 2, 2,
       -1},
      {"1e300 over float", lowerBound(floats, 1e300), upperBound(floats, 1e300),
       binarySearch(floats, 1e300), 3, 3, -1},
      {"a double just above 0 over float", lowerBound(floats, 1e-300), upperBound(floats, 1e-300),
       binarySearch(floats, 1e-300), 2, 2, -1},
      {"2^64 as a float over uint64", lowerBound(wide, 0x1p64F), upperBound(wide, 0x1p64F),
       binarySearch(wide, 0x1p64F), 2, 2, -1},
      {"-0.0 over uint64", lowerBound(wide, -0.0), upperBound(wide, -0.0), binarySearch(wide, -0.0),
       0, 1, 0},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expectedLower, c.lower);
    EXPECT_EQ(c.expectedUpper, c.upper);
    EXPECT_EQ(c.expectedFound, c.found);
  }
}

// A result type holds the batch's answers down to 8 bits where the answers fit it: lowerBound
// answers up to the size, binarySearch up to the size - 1, and unsigned results hold the
// bounds' answers to their top.
TEST(BatchResults, AnyIntegerTypeThatHoldsTheAnswers) {
  const std::vector<std::int16_t> keys{0, 1000, -1};
  for (const std::size_t size : {std::size_t{0}, std::size_t{127}}) {
    SCOPED_TRACE(std::to_string(size) + " elements");
    std::vector<std::int16_t> items(size);
    std::iota(items.begin(), items.end(), std::int16_t{0});
    std::array<std::int8_t, 3> results{};
    EXPECT_EQ(3, lowerBoundEach(items, keys, results));
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(static_cast<std::int8_t>(size), results[1]);
    EXPECT_EQ(3, upperBoundEach(items, keys, results));
    EXPECT_EQ(static_cast<std::int8_t>(size), results[1]);
    EXPECT_EQ(3, binarySearchEach(items, keys, results));
    EXPECT_EQ(size == 0 ? -1 : 0, results[0]);
  }
  // binarySearch's largest answer, 127, over 128 elements: its batch fits int8 where the
  // bounds' (128) do not.
  std::vector<std::int16_t> items(128);
  std::iota(items.begin(), items.end(), std::int16_t{0});
  std::array<std::int8_t, 2> results{};
  EXPECT_EQ(2, binarySearchEach(items, std::array{127, 128}, results));
  EXPECT_EQ(127, results[0]);
  EXPECT_EQ(-1, results[1]);
  const std::vector<std::uint8_t> bytes(255, 7);
  std::array<std::uint8_t, 2> unsignedResults{};
  EXPECT_EQ(2, upperBoundEach(bytes, std::array{7, 6}, unsignedResults));
  EXPECT_EQ(255, unsignedResults[0]);
  EXPECT_EQ(0, unsignedResults[1]);
}

// A result type that cannot hold every answer over the range breaks the batch's precondition,
// which every build checks: the program stops with a message naming the call.
TEST(BatchResults, TooNarrowForTheAnswersStopTheProgramInEveryBuild) {
  const std::vector<std::int16_t> keys{0, 1000, -1};
  struct Case {
    const char* function;
    std::size_t size;
    std::size_t (*batch)(const std::vector<std::int16_t>&, const std::vector<std::int16_t>&,
                         std::span<std::int8_t>);
  };
  const std::array<Case, 4> cases{{
      {"binsearch::lowerBoundEach", 128,
       [](const auto& items, const auto& asked, std::span<std::int8_t> results) {
         return lowerBoundEach(items, asked, results);
       }},
      {"binsearch::upperBoundEach", 128,
       [](const auto& items, const auto& asked, std::span<std::int8_t> results) {
         return upperBoundEach(items, asked, results);
       }},
      {"binsearch::binarySearchEach", 129,
       [](const auto& items, const auto& asked, std::span<std::int8_t> results) {
         return binarySearchEach(items, asked, results);
       }},
      {"binsearch::StaticIndex::lowerBoundEach", 128,
       [](const auto& items, const auto& asked, std::span<std::int8_t> results) {
         return binsearch::StaticIndex<std::int16_t>(items).lowerBoundEach(asked, results);
       }},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + ", " + std::to_string(c.size) + " elements");
    std::vector<std::int16_t> items(c.size);
    std::iota(items.begin(), items.end(), std::int16_t{0});
    std::array<std::int8_t, 3> results{};
    EXPECT_DEATH(static_cast<void>(c.batch(items, keys, results)),
                 std::string(c.function) + ": the batch's result type cannot hold every answer");
  }
}

// Fewer results than keys break the precondition of every batch of the bounds and the index,
// which every build checks: the program stops with a message naming the call.
TEST(BatchResults, FewerThanTheKeysStopTheProgramInEveryBuild) {
  const std::vector<double> items{1.0, 2.0, 3.0};
  const binsearch::StaticIndex<double> index(items);
  const std::array<double, 3> keys{2.0, 3.0, 0.5};
  std::array<std::int64_t, 2> results{};
  const std::string fault = ": a batch needs a result for every key";
  EXPECT_DEATH(static_cast<void>(lowerBoundEach(items, keys, results)),
               "binsearch::lowerBoundEach" + fault);
  EXPECT_DEATH(static_cast<void>(upperBoundEach(items, keys, results)),
               "binsearch::upperBoundEach" + fault);
  EXPECT_DEATH(static_cast<void>(binarySearchEach(items, keys, results)),
               "binsearch::binarySearchEach" + fault);
  EXPECT_DEATH(static_cast<void>(index.lowerBoundEach(keys, results)),
               "binsearch::StaticIndex::lowerBoundEach" + fault);
  EXPECT_DEATH(static_cast<void>(index.upperBoundEach(keys, results)),
               "binsearch::StaticIndex::upperBoundEach" + fault);
  // A results range longer than the keys is answered for the keys, the rest untouched.
  std::array<std::int64_t, 4> more{-9, -9, -9, -9};
  EXPECT_EQ(3, lowerBoundEach(items, keys, more));
  EXPECT_EQ((std::array<std::int64_t, 4>{1, 2, 0, -9}), more);
}

}  // namespace
