// StaticIndex against the standard algorithms, over every element type: its answers one key and
// many, its refusal of unsorted input, copies and moves, and the memory it holds.
#include <binary_search/static_index.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "block_searches.h"
#include "exact.h"
#include "sorted_data.h"

namespace {

using binsearch::BlockSearch;
using binsearch::StaticIndex;

template <class T>
using Limits = std::numeric_limits<T>;

// Returns the small value that a choice beyond the edges stands for.
int smallValue(int choice) { return choice / 3; }

// Returns a sorted array of `size` values of T: small values with duplicates, and the extremes
// of T (the infinities and both zeros for the floating types) now and then.
template <class T>
std::vector<T> sortedArray(std::size_t size, std::mt19937& engine) {
  std::vector<T> edges{Limits<T>::lowest(), Limits<T>::max(), T{0}, T{1}};
  if constexpr (std::is_floating_point_v<T>) {
    edges.push_back(-Limits<T>::infinity());
    edges.push_back(Limits<T>::infinity());
    edges.push_back(-T{0});
  }
  std::uniform_int_distribution<int> pick(0, 99);
  std::vector<T> items(size);
  for (T& item : items) {
    const int choice = pick(engine);
    item = choice < 4 ? edges[static_cast<std::size_t>(choice) % edges.size()]
                      : static_cast<T>(smallValue(choice));
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Returns true where `element` equals `key` as numbers; a NaN equals nothing.
template <class T, class K>
bool equalsExactly(T element, K key) {
  if constexpr (std::is_floating_point_v<K>) {
    if (std::isnan(key)) {
      return false;
    }
  }
  return !exact::less(element, key) && !exact::less(key, element);
}

// Checks every key of `keys` against std::lower_bound and std::upper_bound, one at a time and
// in batches, with nothing written past the results, through every form of the block search;
// and binarySearch, contains and equalRange against the bounds and an exact comparison.
template <class T, class Key>
void expectStandardAnswers(const std::vector<T>& items, const StaticIndex<T>& index,
                           const std::vector<Key>& keys) {
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    lower[i] = binsearch::lowerBound(items, keys[i]);
    upper[i] = binsearch::upperBound(items, keys[i]);
    if constexpr (std::is_same_v<T, Key>) {
      ASSERT_EQ(std::lower_bound(items.begin(), items.end(), keys[i]) - items.begin(), lower[i]);
      ASSERT_EQ(std::upper_bound(items.begin(), items.end(), keys[i]) - items.begin(), upper[i]);
    }
  }
  block_searches::forEach([&](auto form) {
    constexpr BlockSearch kSearch = decltype(form)::value;
    SCOPED_TRACE("block search: " + block_searches::nameOf(kSearch));
    constexpr std::ptrdiff_t kUntouched = -12345;
    std::vector<std::ptrdiff_t> buffer(keys.size() + 2, kUntouched);
    const std::span<std::ptrdiff_t> results(buffer.data() + 1, keys.size());
    // The element at the lower bound, compared exactly with the key, tells binarySearch and
    // contains; equalRange is both bounds.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool present = lower[i] < std::ssize(items) &&
                           equalsExactly(items[static_cast<std::size_t>(lower[i])], keys[i]);
      ASSERT_EQ(present ? lower[i] : -1, index.template binarySearch<kSearch>(keys[i]))
          << "binarySearch, key " << i;
      ASSERT_EQ(present, index.template contains<kSearch>(keys[i])) << "contains, key " << i;
      const auto [first, last] = index.template equalRange<kSearch>(keys[i]);
      ASSERT_EQ(lower[i], first) << "equalRange, key " << i;
      ASSERT_EQ(upper[i], last) << "equalRange, key " << i;
    }
    for (const bool isUpper : {false, true}) {
      const std::vector<std::ptrdiff_t>& expected = isUpper ? upper : lower;
      ASSERT_EQ(keys.size(), isUpper ? index.template upperBoundEach<kSearch>(keys, results)
                                     : index.template lowerBoundEach<kSearch>(keys, results));
      for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(expected[i], isUpper ? index.template upperBound<kSearch>(keys[i])
                                       : index.template lowerBound<kSearch>(keys[i]))
            << (isUpper ? "upperBound" : "lowerBound") << ", key " << i;
        ASSERT_EQ(expected[i], results[i])
            << (isUpper ? "upperBoundEach" : "lowerBoundEach") << ", key " << i;
      }
      ASSERT_EQ(kUntouched, buffer.front());
      ASSERT_EQ(kUntouched, buffer.back());
      // The other shapes of the batch, through the default form (shapes and forms are
      // independent): groups not interleaved, and small groups interleaved, which put more
      // groups in flight than the keys fill, and leave a tail.
      if (kSearch != StaticIndex<T>::kDefaultSearch) {
        continue;
      }
      std::vector<std::ptrdiff_t> shaped(keys.size());
      const auto answerShaped = [&](auto shape) {
        using Shape = decltype(shape);
        return isUpper ? index.template upperBoundEach<kSearch, Shape>(keys, shaped)
                       : index.template lowerBoundEach<kSearch, Shape>(keys, shaped);
      };
      ASSERT_EQ(keys.size(),
                answerShaped(binsearch::IndexShape<16, binsearch::kNeverInterleave>{}));
      ASSERT_EQ(expected, shaped) << "groups not interleaved";
      ASSERT_EQ(keys.size(), answerShaped(binsearch::IndexShape<3, 0>{}));
      ASSERT_EQ(expected, shaped) << "groups of 3 interleaved";
    }
  });
}

// An element type; expectStandardAnswers runs each form of the block search over the index.
template <class T>
struct Form {
  using Element = T;
  using Index = StaticIndex<T>;
};

template <class F>
class StaticIndexTyped : public testing::Test {};

using Forms = testing::Types<Form<std::int8_t>, Form<std::uint8_t>, Form<std::int16_t>,
                             Form<std::uint16_t>, Form<std::int32_t>, Form<std::uint32_t>,
                             Form<std::int64_t>, Form<std::uint64_t>, Form<float>, Form<double>>;
TYPED_TEST_SUITE(StaticIndexTyped, Forms);

// Every form of the block search counts as std::count_if does over sorted blocks of every
// type's edge values; over a block out of order (which no index holds) each still counts at
// most the block's size, so that no query leaves the index.
TYPED_TEST(StaticIndexTyped, BlockSearchFormsCountAlike) {
  using T = typename TypeParam::Element;
  std::mt19937 engine(20261219);
  constexpr std::size_t kBlock = binsearch::detail::kBlockBytes / sizeof(T);
  using Less = binsearch::detail::Threshold<T, false>;
  using LessOrEqual = binsearch::detail::Threshold<T, true>;
  for (int round = 0; round < 2000; ++round) {
    alignas(64) std::array<T, kBlock> block{};
    std::vector<T> values = sortedArray<T>(kBlock + 1, engine);
    std::shuffle(values.begin(), values.end(), engine);
    const T key = values[kBlock];
    std::copy_n(values.begin(), kBlock, block.begin());
    const bool sorted = round % 4 != 0;
    if (sorted) {
      std::sort(block.begin(), block.end());
    }
    const auto less = static_cast<std::size_t>(
        std::count_if(block.begin(), block.end(), [key](T value) { return value < key; }));
    const auto lessOrEqual = static_cast<std::size_t>(
        std::count_if(block.begin(), block.end(), [key](T value) { return value <= key; }));
    block_searches::forEach([&](auto form) {
      constexpr BlockSearch kSearch = decltype(form)::value;
      if constexpr (kSearch != BlockSearch::kFastest) {  // a choice among these, not a count
        SCOPED_TRACE("block search: " + block_searches::nameOf(kSearch));
        const std::size_t below = binsearch::detail::countBelow<kSearch, Less>(block.data(), key);
        const std::size_t belowOrEqual =
            binsearch::detail::countBelow<kSearch, LessOrEqual>(block.data(), key);
        if (sorted || kSearch == BlockSearch::kPlain || kSearch == BlockSearch::kVectors) {
          ASSERT_EQ(less, below);
          ASSERT_EQ(lessOrEqual, belowOrEqual);
        } else {
          ASSERT_LE(below, kBlock);
          ASSERT_LE(belowOrEqual, kBlock);
        }
      }
    });
  }
}

// Every size from 0 to 700 (for int32, up to three levels of blocks), every key next to every
// element, then sizes up to 5,000 with a sample of the keys: the answers of the standard
// algorithms, one key at a time and in groups with a tail.
TYPED_TEST(StaticIndexTyped, AnswersAsTheStandardAlgorithms) {
  using T = typename TypeParam::Element;
  using Index = typename TypeParam::Index;
  std::mt19937 engine(20261217);
  for (std::size_t size = 0; size <= 5000; size += size < 700 ? 1 : 97) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    const Index index(items);
    SCOPED_TRACE(std::to_string(size) + " elements");
    ASSERT_EQ(size, index.size());
    ASSERT_TRUE(std::equal(items.begin(), items.end(), index.sorted().begin(), index.sorted().end(),
                           [](T a, T b) { return a == b && std::signbit(a) == std::signbit(b); }));
    std::vector<T> keys = sorted_data::keysFor(items);
    if (size >= 700) {
      std::shuffle(keys.begin(), keys.end(), engine);
      keys.resize(std::min<std::size_t>(keys.size(), 200));
    }
    expectStandardAnswers(items, index, keys);
  }
}

// Large indexes, with four levels of blocks or more, and keys of another type.
TYPED_TEST(StaticIndexTyped, AnswersOverLargeIndexesAndKeysOfAnotherType) {
  using T = typename TypeParam::Element;
  using Index = typename TypeParam::Index;
  std::mt19937 engine(20261218);
  for (const std::size_t size : {std::size_t{83521}, std::size_t{1000003}}) {
    const std::vector<T> items = sortedArray<T>(size, engine);
    const Index index(items);
    SCOPED_TRACE(std::to_string(size) + " elements");
    std::vector<T> keys = sorted_data::keysFor(items);
    std::shuffle(keys.begin(), keys.end(), engine);
    keys.resize(1000);
    expectStandardAnswers(items, index, keys);
    const std::vector<double> doubles{
        -1e300, -0.5, 0.5, 2.5, 20.0, 1e300, Limits<double>::quiet_NaN()};
    expectStandardAnswers(items, index, doubles);
    const std::vector<std::int64_t> wide{Limits<std::int64_t>::lowest(), -1, 5'000'000'000,
                                         Limits<std::int64_t>::max()};
    expectStandardAnswers(items, index, wide);
  }
}

// A range out of order, or holding a NaN, is refused, naming the first index out of order.
TEST(StaticIndexRefuses, UnsortedInputNamingTheFirstIndexOutOfOrder) {
  struct Case {
    std::vector<double> items;
    const char* message;
  };
  const std::array<Case, 5> cases{{
      {{1, 2, 3, 2}, "StaticIndex: the elements are not sorted: element 3 is less than element 2"},
      {{2, 1}, "StaticIndex: the elements are not sorted: element 1 is less than element 0"},
      {{1, Limits<double>::quiet_NaN(), 3},
       "StaticIndex: the elements are not sorted: element 1 is NaN"},
      {{Limits<double>::quiet_NaN()}, "StaticIndex: the elements are not sorted: element 0 is NaN"},
      {{0.0, -0.0, 1, 1, 0.5},
       "StaticIndex: the elements are not sorted: element 4 is less than element 3"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      const StaticIndex<double> index(c.items);
      ADD_FAILURE() << "accepted, " << index.size() << " elements";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(c.message, error.what());
    }
  }
  // Equal neighbours, both zeros among them, are in order.
  EXPECT_EQ(4, StaticIndex<double>(std::vector<double>{-0.0, 0.0, -0.0, 1}).size());
}

// An empty index, built or moved from, holds nothing and answers 0 to every query.
TEST(StaticIndexEmpty, AnswersZero) {
  std::vector<std::int32_t> items(1000);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int32_t>(i);
  }
  StaticIndex<std::int32_t> source(items);
  const StaticIndex<std::int32_t> moved(std::move(source));
  StaticIndex<std::int32_t> assigned;
  StaticIndex<std::int32_t> movedByAssignment(items);
  assigned = std::move(movedByAssignment);
  const StaticIndex<std::int32_t> built{std::span<const std::int32_t>()};
  const StaticIndex<std::int32_t> unbuilt;
  // The moved-from indexes are asked on purpose.
  for (const auto* empty : std::array<const StaticIndex<std::int32_t>*, 4>{
           &source,             // NOLINT(bugprone-use-after-move)
           &movedByAssignment,  // NOLINT(bugprone-use-after-move)
           &built, &unbuilt}) {
    EXPECT_EQ(0, empty->size());
    EXPECT_EQ(0, empty->bytes());
    EXPECT_TRUE(empty->sorted().empty());
    std::vector<std::ptrdiff_t> results(20, 7);
    EXPECT_EQ(20, empty->lowerBoundEach(std::vector<std::int32_t>(20, 5), results));
    EXPECT_EQ(std::vector<std::ptrdiff_t>(20, 0), results);
    for (const std::int32_t key :
         {Limits<std::int32_t>::lowest(), 0, 500, Limits<std::int32_t>::max()}) {
      EXPECT_EQ(0, empty->lowerBound(key));
      EXPECT_EQ(0, empty->upperBound(key));
    }
  }
  // What was moved answers as the source did.
  for (const auto* full : std::array<const StaticIndex<std::int32_t>*, 2>{&moved, &assigned}) {
    EXPECT_EQ(1000, full->size());
    EXPECT_EQ(500, full->lowerBound(500));
    EXPECT_EQ(501, full->upperBound(500));
  }
}

// A copy holds its own storage: it answers the same after the source is changed or gone.
TEST(StaticIndexCopy, OwnsItsStorage) {
  std::vector<std::int64_t> items(300);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int64_t>(3 * i);
  }
  auto source = std::make_unique<StaticIndex<std::int64_t>>(items);
  const StaticIndex<std::int64_t> copy(*source);
  StaticIndex<std::int64_t> assigned;
  assigned = *source;
  const StaticIndex<std::int64_t>& same = assigned;
  assigned = same;  // self-assignment keeps the index
  *source = StaticIndex<std::int64_t>(std::vector<std::int64_t>{1, 2});
  source.reset();
  for (const auto* index : std::array<const StaticIndex<std::int64_t>*, 2>{&copy, &assigned}) {
    EXPECT_EQ(items.size(), index->size());
    EXPECT_EQ(index->bytes(), copy.bytes());
    EXPECT_TRUE(std::equal(items.begin(), items.end(), index->sorted().begin()));
    EXPECT_EQ(100, index->lowerBound(300));
    EXPECT_EQ(101, index->upperBound(300));
  }
}

// Returns the kB in transparent huge pages of the mapping that holds `address`, from Linux's
// /proc/self/smaps, or -1 where there is no such file or mapping.
long hugePageKilobytesAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto where = reinterpret_cast<std::uintptr_t>(address);  // NOLINT(*-reinterpret-cast)
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= where && where < end;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stol(line.substr(line.find(':') + 1));
    }
  }
  return -1;
}

// Returns the kernel's setting of transparent huge pages ("always", "madvise", "never"), or ""
// where it has none.
std::string hugePageSetting() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string word;
  while (setting >> word) {
    if (word.front() == '[') {
      return word.substr(1, word.size() - 2);
    }
  }
  return "";
}

// An index asks for the pages it was told to, and its copies ask for the same: in small pages
// it holds no huge page, in huge pages (the default) it holds some where the kernel offers them;
// read() takes the same choice.
// Both answer alike. Where Linux's /proc/self/smaps or its huge pages are missing, the pages go
// unchecked and the test says so.
TEST(StaticIndexPages, AsksForThePagesItWasToldAndCopiesKeepThem) {
  std::vector<std::int32_t> items(std::size_t{3} << 20);  // 12 MiB: past kHugePageBytes
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int32_t>(2 * i);
  }
  const StaticIndex<std::int32_t> huge(items);
  const StaticIndex<std::int32_t> small(items, binsearch::Pages::kSmall);
  const StaticIndex<std::int32_t> smallCopy(small);
  StaticIndex<std::int32_t> hugeCopy;
  hugeCopy = huge;
  std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
  huge.write(file);
  const StaticIndex<std::int32_t> smallRead =
      StaticIndex<std::int32_t>::read(file, binsearch::Pages::kSmall);
  for (const auto* index :
       std::array<const StaticIndex<std::int32_t>*, 4>{&small, &smallCopy, &hugeCopy, &smallRead}) {
    EXPECT_EQ(huge.bytes(), index->bytes());
    for (const std::int32_t key : {-1, 0, 1, 4'000'001, 6'291'454, 6'291'455}) {
      EXPECT_EQ(huge.lowerBound(key), index->lowerBound(key)) << key;
      EXPECT_EQ(huge.upperBound(key), index->upperBound(key)) << key;
    }
  }
  const std::string setting = hugePageSetting();
  if (setting.empty() || setting == "never" || hugePageKilobytesAt(huge.sorted().data()) < 0) {
    GTEST_SKIP() << "the pages go unchecked: they need Linux with transparent huge pages "
                    "(/proc/self/smaps, and 'always' or 'madvise' in "
                    "/sys/kernel/mm/transparent_hugepage/enabled), here '"
                 << setting << "'";
  }
  EXPECT_EQ(0, hugePageKilobytesAt(small.sorted().data()));
  EXPECT_EQ(0, hugePageKilobytesAt(smallCopy.sorted().data()));
  EXPECT_EQ(0, hugePageKilobytesAt(smallRead.sorted().data()));
  EXPECT_GT(hugePageKilobytesAt(huge.sorted().data()), 0);
  EXPECT_GT(hugePageKilobytesAt(hugeCopy.sorted().data()), 0);
}

// The typed tests run the AVX2 block search only where the processor has AVX2; this test says
// by name where they did not, and checks that they do where it has.
TEST(StaticIndexAvx2, RunsInTheTypedTestsWhereTheProcessorHasIt) {
  if (!binsearch::blockSearchRuns(BlockSearch::kAvx2)) {
    GTEST_SKIP() << "this processor lacks AVX2 (or this build is not for x86-64): the typed "
                    "tests ran every other form of the block search";
  }
  bool ran = false;
  block_searches::forEach([&](auto form) { ran |= decltype(form)::value == BlockSearch::kAvx2; });
  EXPECT_TRUE(ran);
}

// bytes() over the elements' own size, from 1,000 elements up: at most 1.10 for 4-byte
// elements (16 to a block), 1.16 for 8-byte ones (8 to a block), and no more for narrower ones.
TYPED_TEST(StaticIndexTyped, HoldsLittleMoreThanItsElements) {
  using T = typename TypeParam::Element;
  using Index = typename TypeParam::Index;
  const double limit = sizeof(T) == 8 ? 1.16 : 1.10;
  for (const std::size_t size : {std::size_t{1000}, std::size_t{1001}, std::size_t{4097},
                                 std::size_t{65537}, std::size_t{1000003}}) {
    const std::vector<T> items(size, T{1});
    const Index index(items);
    const double ratio = static_cast<double>(index.bytes()) / static_cast<double>(size * sizeof(T));
    EXPECT_LE(ratio, limit) << size << " elements";
    EXPECT_GE(ratio, 1.0) << size << " elements";
  }
}

}  // namespace

namespace {

// The batch takes what binsearch::lowerBoundEach takes: keys in any contiguous sized range, of
// any key type, and results of any integer type that holds the answers. Each row is a kind of
// range, compiled here; each answers as lowerBoundEach over the same elements.
TEST(StaticIndexBatch, TakesTheRangesOfTheFreeBatches) {
  const std::vector<std::int32_t> items{-5, 0, 0, 3, 9, 1000};
  const StaticIndex<std::int32_t> index(items);
  std::vector<std::int32_t> mutableKeys{9, -6, 0, 1001};
  const std::array<std::int32_t, 4> arrayKeys{9, -6, 0, 1001};
  const std::int32_t cArrayKeys[4]{9, -6, 0, 1001};  // NOLINT(*-avoid-c-arrays): a row
  const std::vector<double> doubleKeys{8.5, -6.0, 0.0, 1e300};
  const std::array<std::int64_t, 4> wideKeys{9, -5'000'000'000, 0, 1001};
  const auto expectAnswersOf = [&](const char* kind, const auto& keys, auto&& results) {
    SCOPED_TRACE(kind);
    std::array<std::ptrdiff_t, 4> lower{};
    std::array<std::ptrdiff_t, 4> upper{};
    ASSERT_EQ(4, binsearch::lowerBoundEach(items, keys, lower));
    ASSERT_EQ(4, binsearch::upperBoundEach(items, keys, upper));
    ASSERT_EQ(4, index.lowerBoundEach(keys, results));
    EXPECT_TRUE(std::equal(lower.begin(), lower.end(), std::begin(results)));
    ASSERT_EQ(4, index.upperBoundEach(keys, results));
    EXPECT_TRUE(std::equal(upper.begin(), upper.end(), std::begin(results)));
  };
  std::vector<std::ptrdiff_t> vectorResults(4);
  std::array<std::int8_t, 4> narrowResults{};
  std::uint16_t cArrayResults[4]{};  // NOLINT(*-avoid-c-arrays): a row
  std::vector<std::int64_t> wideResults(4);
  expectAnswersOf("a std::vector of keys", mutableKeys, vectorResults);
  expectAnswersOf("a std::array of keys, int8 results", arrayKeys, narrowResults);
  expectAnswersOf("a C array of keys and of results", cArrayKeys, cArrayResults);
  expectAnswersOf("a span of const keys", std::span<const std::int32_t>(mutableKeys),
                  std::span(wideResults));
  expectAnswersOf("a span of non-const keys", std::span<std::int32_t>(mutableKeys),
                  std::span(vectorResults));
  expectAnswersOf("double keys", doubleKeys, vectorResults);
  expectAnswersOf("int64 keys", wideKeys, wideResults);
}

}  // namespace
