#include <binary_search/binary_search.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "overloads.h"
#include "read_log.h"
#include "search_cases.h"
#include "search_contract.h"

namespace {

using binsearch::binarySearch;
using overloads::kSingleOverSpan;
using search_cases::kMax;

// Constant evaluation stops at any read outside an array and at any overflow, so this holds only
// if every known case is answered right without either. A failure names the row (from 0).
static_assert(search_cases::firstWrongCase() == -1);

TEST(BinarySearch, AnswersKnownCases) {
  for (const search_cases::SearchCase& c : search_cases::kCases) {
    SCOPED_TRACE(std::string(c.name) + ": low " + std::to_string(c.low) + ", high " +
                 std::to_string(c.high) + ", key " + std::to_string(c.key));
    EXPECT_EQ(c.expected, binarySearch(c.items.data(), c.low, c.high, c.key));
  }
}

// The span overload searches the whole span; over the subspan low ... high of each known case
// it answers the first element equal to the key, counted from the subspan's start, where the
// pointer overload answers the one its probes meet first.
// (Called through its pointer: a fixed-extent span, as std::span(array) is, would otherwise
// reach the generic template.)
static_assert(kSingleOverSpan(std::span(search_cases::kDriverData), 10) == 3);
static_assert(kSingleOverSpan(std::span(search_cases::kDriverData), 5) == -1);

TEST(BinarySearchSpan, AnswersKnownCasesOverTheirSubspan) {
  for (const search_cases::SearchCase& c : search_cases::kCases) {
    if (c.low > c.high) {
      continue;  // EmptySpansReadNothing
    }
    SCOPED_TRACE(std::string(c.name) + ": low " + std::to_string(c.low) + ", high " +
                 std::to_string(c.high) + ", key " + std::to_string(c.key));
    const auto count = static_cast<std::size_t>(c.high) - static_cast<std::size_t>(c.low) + 1;
    const auto subspan = c.items.subspan(static_cast<std::size_t>(c.low), count);
    const auto first = std::ranges::lower_bound(subspan, c.key);
    const std::ptrdiff_t expected =
        first != subspan.end() && *first == c.key ? first - subspan.begin() : -1;
    ASSERT_EQ(c.expected == -1, expected == -1) << "the case's own answer";
    EXPECT_EQ(expected, kSingleOverSpan(subspan, c.key));
  }
}

TEST(BinarySearchSpan, EmptySpansReadNothing) {
  EXPECT_EQ(-1, kSingleOverSpan(std::span<const std::int32_t>(), 7));
  // A null pointer with a count of 0 is a valid empty span; reading it would crash.
  EXPECT_EQ(-1,
            kSingleOverSpan(
                std::span<const std::int32_t>(static_cast<const std::int32_t*>(nullptr), 0), 0));
  EXPECT_EQ(-1, kSingleOverSpan(std::span(search_cases::kDriverData).subspan(5), 40));
}

TEST(BinarySearch, FindsEveryElementOfDistinctArrays) {
  // Element i holds 2 * i, so even keys sit at key / 2 and odd keys are absent.
  for (std::int32_t size = 0; size <= 70; ++size) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i) {
      items[static_cast<std::size_t>(i)] = 2 * i;
    }
    for (std::int32_t key = -2; key <= 2 * size + 1; ++key) {
      SCOPED_TRACE("size " + std::to_string(size) + ", key " + std::to_string(key));
      const std::int32_t expected = key >= 0 && key < 2 * size && key % 2 == 0 ? key / 2 : -1;
      ASSERT_EQ(expected, binarySearch(items.data(), 0, size - 1, key));
    }
  }
}

// Draws integers from a fixed seed, so that every run checks the same cases.
class RandomInts {
 public:
  explicit RandomInts(std::mt19937::result_type seed) : engine_(seed) {}

  // Returns an integer from `from` to `to`, both included.
  std::int32_t operator()(std::int32_t from, std::int32_t to) {
    return std::uniform_int_distribution<std::int32_t>(from, to)(engine_);
  }

 private:
  std::mt19937 engine_;
};

TEST(BinarySearch, RandomRangesKeepContract) {
  RandomInts draw(20261211);
  for (int round = 0; round < 20000; ++round) {
    const std::int32_t low = draw(0, 6);
    const std::int32_t high = draw(low - 1, low + 10);
    const std::int32_t key = draw(-5, 5);
    const bool sorted = draw(0, 1) == 1;

    // The allocation ends with the range, so AddressSanitizer sees a read past `high`. Below
    // `low` every element holds the key: a read there answers with an index outside the range.
    std::vector<std::int32_t> items(static_cast<std::size_t>(high + 1), key);
    const auto first = items.begin() + low;
    std::generate(first, items.end(), [&draw] { return draw(-4, 4); });
    if (sorted) {
      std::sort(first, items.end());
    }

    SCOPED_TRACE("round " + std::to_string(round));
    const std::int32_t result = binarySearch(items.data(), low, high, key);
    ASSERT_EQ("", contractViolation(items, low, high, key, sorted, result));
  }
}

// Names a search in a failure message.
std::string describe(std::span<const std::int32_t> items, std::int32_t low, std::int32_t high,
                     std::int32_t key) {
  std::string text = "key " + std::to_string(key) + " over " + std::to_string(low) + " ... " +
                     std::to_string(high) + " of {";
  for (std::size_t i = 0; i < items.size() && i < 16; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(items[i]);
  }
  return text + (items.size() > 16 ? ", ...}" : "}");
}

// The reads are seen through binarySearch's own loop, binsearch::detail::search, run over
// an element access that logs them (search_reads::LoggedItems).
TEST(BinarySearchReads, KnownCasesReadTheirProbePathFirst) {
  for (const search_cases::SearchCase& c : search_cases::kCases) {
    SCOPED_TRACE(std::string(c.name) + ": low " + std::to_string(c.low) + ", high " +
                 std::to_string(c.high) + ", key " + std::to_string(c.key));
    search_reads::ReadLog log;
    EXPECT_EQ(c.expected, search_reads::loggedSearch(c.items, c.low, c.high, c.key, log));
    const auto probes = c.probes.indices();
    ASSERT_LE(probes.size(), log.chosen.reads.size()) << search_reads::listed(log.chosen.reads);
    EXPECT_TRUE(std::equal(probes.begin(), probes.end(), log.chosen.reads.begin()))
        << "read " << search_reads::listed(log.chosen.reads);
    EXPECT_EQ("", search_reads::readViolation(c.items, c.low, c.high, c.key, log));
  }
}

TEST(BinarySearchReads, ProgramsDataReadsExactlyThis) {
  // Every read of binarySearch over the program's data, as README's walkthrough shows it: the
  // textbook path, then the last step, which reads a path element again where the path ended.
  struct Case {
    std::int32_t key;
    std::vector<std::int64_t> reads;
  };
  const std::vector<Case> cases{
      {10, {2, 3, 3}}, {4, {2, 2, 2}}, {3, {2, 0, 1}}, {1, {2, 0, 0}}, {41, {2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    search_reads::ReadLog log;
    static_cast<void>(search_reads::loggedSearch(search_cases::kDriverData, 0, 4, c.key, log));
    EXPECT_EQ(search_reads::listed(c.reads), search_reads::listed(log.chosen.reads));
  }
}

TEST(BinarySearchReads, EveryKeyOfShortArraysReadsThePathWithinTheBound) {
  // Element i holds 2 * (i / run): distinct values for runs of 1, runs of duplicates else.
  // Every key from below the first element to above the last, present or not, is searched.
  for (const std::int32_t run : {1, 2, 3, 16}) {
    for (std::int32_t size = 1; size <= 300; ++size) {
      std::vector<std::int32_t> items(static_cast<std::size_t>(size));
      for (std::int32_t i = 0; i < size; ++i) {
        items[static_cast<std::size_t>(i)] = 2 * (i / run);
      }
      for (std::int32_t key = -1; key <= items.back() + 1; ++key) {
        search_reads::ReadLog log;
        const std::int32_t result = search_reads::loggedSearch(items, 0, size - 1, key, log);
        ASSERT_EQ(textbookSearch(items, 0, size - 1, key), result)
            << describe(items, 0, size - 1, key);
        ASSERT_EQ("", search_reads::readViolation(items, 0, size - 1, key, log))
            << describe(items, 0, size - 1, key);
      }
    }
  }
}

TEST(BinarySearchReads, UnsortedRangesKeepTheReadContract) {
  RandomInts draw(20261213);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(draw(1, 40)));
    std::generate(items.begin(), items.end(), [&draw] { return draw(-3, 3); });
    const auto size = static_cast<std::int32_t>(items.size());
    const std::int32_t low = draw(0, size - 1);
    const std::int32_t high = draw(low, size - 1);
    const std::int32_t key = draw(-4, 4);
    search_reads::ReadLog log;
    const std::int32_t result = search_reads::loggedSearch(items, low, high, key, log);
    ASSERT_EQ(textbookSearch(items, low, high, key), result) << describe(items, low, high, key);
    ASSERT_EQ("", search_reads::readViolation(items, low, high, key, log))
        << describe(items, low, high, key);
  }
}

TEST(BinarySearchReads, EmptyRangesReadNothing) {
  const std::array<std::int32_t, 3> items{7, 7, 7};
  const std::array<std::array<std::int32_t, 2>, 5> ranges{
      {{0, -1}, {3, 2}, {2, 0}, {kMax, 0}, {kMax, kMax - 1}}};
  for (const auto& [low, high] : ranges) {
    SCOPED_TRACE("low " + std::to_string(low) + ", high " + std::to_string(high));
    search_reads::ReadLog log;
    EXPECT_EQ(-1, search_reads::loggedSearch(items, low, high, 7, log));
    EXPECT_EQ("", search_reads::listed(log.chosen.reads));
    EXPECT_EQ("", search_reads::listed(log.chosen.prefetches));
  }
}

// binarySearch picks the form of its loop by the size of the range: without prefetches up to
// detail::kPrefetchAbove elements, with them past it. Element i holds 2 * i, computed, so that
// no array of that size is needed.
TEST(BinarySearchReads, PrefetchesExactlyAboveTheThreshold) {
  const search_reads::Values doubled = [](std::int64_t index) {
    return static_cast<std::int32_t>(2 * index);
  };
  constexpr auto kThreshold = static_cast<std::int32_t>(binsearch::detail::kPrefetchAbove);
  struct Case {
    std::int32_t count;
    bool prefetches;
  };
  const std::array<Case, 3> cases{{
      {kThreshold - 1, false},
      {kThreshold, false},
      {kThreshold + 1, true},
  }};
  for (const Case& c : cases) {
    for (const std::int32_t low : {0, 5}) {
      const std::int32_t high = low + c.count - 1;
      for (const std::int32_t key : {2 * low, 2 * (low + c.count / 3), 2 * high, 2 * high + 1}) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", low " + std::to_string(low) +
                     ", key " + std::to_string(key));
        search_reads::ReadLog log;
        const std::int64_t result = search_reads::loggedSearch(doubled, low, high, key, log);
        EXPECT_EQ(key % 2 == 0 ? key / 2 : -1, result);
        EXPECT_EQ(c.prefetches, !log.chosen.prefetches.empty());
        EXPECT_EQ("", search_reads::readViolation(doubled, low, high, key, log));
      }
    }
  }
}

// Among duplicates the answer depends on the exact order of probes, which the contract check
// above does not see; these compare every answer with the textbook loop's.
TEST(BinarySearchMatchesTextbook, OnEveryShortSortedArray) {
  // Every ascending array of up to 8 elements over the values 0 to 3, every range inside it
  // (the empty ones too) and every key from one below the values to one above.
  constexpr std::int32_t kValues = 4;
  for (std::size_t size = 0; size <= 8; ++size) {
    std::vector<std::int32_t> items(size, 0);
    while (true) {
      for (std::int32_t low = 0; low <= static_cast<std::int32_t>(size); ++low) {
        for (std::int32_t high = low - 1; high < static_cast<std::int32_t>(size); ++high) {
          for (std::int32_t key = -1; key <= kValues; ++key) {
            ASSERT_EQ(textbookSearch(items, low, high, key),
                      binarySearch(items.data(), low, high, key))
                << describe(items, low, high, key);
          }
        }
      }
      // The next ascending array: raise the last element that can still rise, and set every
      // element after it to the same value.
      auto rising = std::find_if(items.rbegin(), items.rend(),
                                 [](std::int32_t value) { return value < kValues - 1; });
      if (rising == items.rend()) {
        break;
      }
      std::fill(items.rbegin(), rising, ++*rising);
    }
  }
}

TEST(BinarySearchMatchesTextbook, OnLongRangesOfFewValues) {
  // A handful of values spread over thousands of elements leaves long runs of duplicates
  // everywhere, sorted or not.
  RandomInts draw(20261212);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t values = draw(1, 4);
    std::vector<std::int32_t> items(static_cast<std::size_t>(draw(0, 4000)));
    std::generate(items.begin(), items.end(), [&] { return draw(0, values - 1); });
    const bool sorted = round % 4 != 0;
    if (sorted) {
      std::sort(items.begin(), items.end());
    }
    const auto size = static_cast<std::int32_t>(items.size());
    for (int search = 0; search < 50; ++search) {
      const std::int32_t low = draw(0, size);
      const std::int32_t high = search % 2 == 0 ? size - 1 : draw(low - 1, size - 1);
      const std::int32_t key = draw(-1, values);
      ASSERT_EQ(textbookSearch(items, low, high, key), binarySearch(items.data(), low, high, key))
          << (sorted ? "sorted " : "unsorted ") << describe(items, low, high, key);
    }
  }
}

TEST(BinarySearchMatchesTextbook, OnRangesLargeEnoughToPrefetch) {
  // Past binsearch::detail::kPrefetchAbove elements binarySearch runs the loop's form with
  // prefetches; runs of 3 equal values make the first equal probe matter.
  RandomInts draw(20261214);
  const std::int64_t threshold = binsearch::detail::kPrefetchAbove;
  std::vector<std::int32_t> items(static_cast<std::size_t>(threshold) + 64);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int32_t>(i / 3);
  }
  const auto size = static_cast<std::int32_t>(items.size());
  for (int search = 0; search < 2000; ++search) {
    const std::int32_t low = draw(0, 20);
    const std::int32_t high = size - 1 - draw(0, 20);
    const std::int32_t key = draw(-1, items.back() + 1);
    ASSERT_EQ(textbookSearch(items, low, high, key), binarySearch(items.data(), low, high, key))
        << describe(items, low, high, key);
  }
}

// Arrays of more than 2^31 elements, in an anonymous mapping whose pages read as zero and cost
// no memory until written. Where the mapping cannot be made (an address space limit, or
// vm.overcommit_memory=2) the test is skipped, saying why, or fails in a build that requires
// it (the CI presets), so that these tests cannot pass by not running.
class LargeMapping : public testing::Test {
 protected:
  // Maps `count` elements; on failure the test body does not run.
  void map(std::size_t count) {
    bytes_ = count * sizeof(std::int32_t);
    const int protection = PROT_READ | PROT_WRITE;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    // An anonymous mapping takes no descriptor; -1 is what POSIX asks for.
    // cppcheck-suppress invalidFunctionArg
    void* mapping = mmap(nullptr, bytes_, protection, flags, -1, 0);
    if (mapping == MAP_FAILED) {
      const std::string why =
          "cannot map " + std::to_string(bytes_) + " bytes: " + std::strerror(errno);
      if (BINARY_SEARCH_REQUIRE_LARGE_MAPPINGS) {
        FAIL() << why << " (this build requires the mapping)";
      }
      GTEST_SKIP() << why;
    }
    items_ = static_cast<std::int32_t*>(mapping);
    count_ = count;
  }

  void TearDown() override {
    if (items_ != nullptr) {
      munmap(items_, bytes_);
    }
  }

  [[nodiscard]] std::span<std::int32_t> items() const { return {items_, count_}; }

 private:
  std::int32_t* items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// A range that ends at the largest index: 2^31 elements, all zero.
class BinarySearchAtTopIndex : public LargeMapping {
 protected:
  void SetUp() override { map(std::size_t{1} << 31); }
};

TEST_F(BinarySearchAtTopIndex, EndsWithinTheRange) {
  struct Case {
    std::int32_t low;
    std::int32_t key;
    std::int32_t expected;
  };
  const std::array<Case, 6> cases{{
      {0, 1, -1},
      {kMax, 1, -1},
      {kMax - 1, 1, -1},
      {kMax, 0, kMax},
      {0, 0, kMax / 2},
      {0, -1, -1},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE("low " + std::to_string(c.low) + ", key " + std::to_string(c.key));
    EXPECT_EQ(c.expected, binarySearch(items().data(), c.low, kMax, c.key));
  }
}

// The batch over the same range, in groups (2^31 elements is past every compiler's threshold)
// and in the tail after them: each key gets the single search's answer above, and nothing is
// written past the results.
TEST_F(BinarySearchAtTopIndex, BatchEndsWithinTheRange) {
  constexpr std::size_t kKeys = 2 * binsearch::CompilerBatch::kGroup + 3;
  std::array<std::int32_t, kKeys> keys{};
  for (std::size_t i = 0; i < kKeys; ++i) {
    keys[i] = static_cast<std::int32_t>(i % 3) - 1;  // -1, 0 and 1 in turn
  }
  for (const std::int32_t low : {0, kMax - 1, kMax}) {
    SCOPED_TRACE("low " + std::to_string(low));
    std::array<std::int32_t, kKeys + 1> buffer{};
    buffer.fill(7);
    const std::span<std::int32_t> results = std::span(buffer).first(kKeys);
    EXPECT_EQ(kKeys, overloads::kBatchOverPointer<>(items().data(), low, kMax, keys, results));
    for (std::size_t i = 0; i < kKeys; ++i) {
      const std::int32_t expected = keys[i] != 0 ? -1 : low == 0 ? kMax / 2 : low;
      EXPECT_EQ(expected, results[i]) << "key " << keys[i];
    }
    EXPECT_EQ(7, buffer.back());
  }
}

// A span longer than any pointer range: 2^31 + 2^16 + 3 elements, zero but for a run of ones
// at the end and a two in the last element.
class BinarySearchLongSpan : public LargeMapping {
 protected:
  static constexpr std::size_t kCount = (std::size_t{1} << 31) + (std::size_t{1} << 16) + 3;
  static constexpr std::size_t kOnes = 1000;

  void SetUp() override {
    map(kCount);
    if (!IsSkipped() && !HasFatalFailure()) {
      const auto tail = items().last(kOnes + 1);
      std::fill(tail.begin(), tail.end(), 1);
      tail.back() = 2;
    }
  }
};

TEST_F(BinarySearchLongSpan, FindsKeysPastTheLargestPointerIndex) {
  const std::span<const std::int32_t> all = items();
  const auto last = static_cast<std::ptrdiff_t>(kCount - 1);
  EXPECT_EQ(last, kSingleOverSpan(all, 2));
  EXPECT_EQ(-1, kSingleOverSpan(all, 3));
  EXPECT_EQ(-1, kSingleOverSpan(all, -1));
  // Duplicates answer the first: the ones start past 2^31, the zeros at 0.
  const auto firstOne = last - static_cast<std::ptrdiff_t>(kOnes);
  EXPECT_EQ(firstOne, kSingleOverSpan(all, 1));
  EXPECT_EQ(0, kSingleOverSpan(all, 0));
  // A subspan's index counts from its own start.
  EXPECT_EQ(1999, kSingleOverSpan(all.last(2000), 2));
  EXPECT_EQ(-1, kSingleOverSpan(all.first(kCount - kOnes - 1), 1));
}

// The batch's span overload over the same span, in groups and the tail after them: each key
// gets the single search's answer, the first of its duplicates, which lies past 2^31 for the
// keys 1 and 2.
TEST_F(BinarySearchLongSpan, BatchFindsKeysPastTheLargestPointerIndex) {
  const std::span<const std::int32_t> all = items();
  constexpr std::size_t kKeys = 2 * binsearch::CompilerBatch::kGroup + 3;
  std::array<std::int32_t, kKeys> keys{};
  for (std::size_t i = 0; i < kKeys; ++i) {
    keys[i] = static_cast<std::int32_t>(i % 5) - 1;  // -1, 0, 1, 2 and 3 in turn
  }
  std::array<std::ptrdiff_t, kKeys> results{};
  EXPECT_EQ(kKeys, overloads::kBatchOverSpans<>(all, keys, results));
  for (std::size_t i = 0; i < kKeys; ++i) {
    EXPECT_EQ(kSingleOverSpan(all, keys[i]), results[i]) << "key " << keys[i];
  }
  EXPECT_EQ(0, results[1]);
  EXPECT_EQ(static_cast<std::ptrdiff_t>(kCount - kOnes - 1), results[2]);
  EXPECT_EQ(static_cast<std::ptrdiff_t>(kCount - 1), results[3]);
}

}  // namespace
