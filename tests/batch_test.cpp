#include <binary_search/binary_search.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "read_log.h"
#include "search_cases.h"

namespace {

using binsearch::binarySearch;
using binsearch::binarySearchEach;

constexpr std::int32_t kUntouched = 12345;

// The batch answers in constant evaluation too.
constexpr bool answersTheProgramsKeys() {
  const std::array<std::int32_t, 4> keys{10, 2, 5, 41};
  std::array<std::int32_t, 4> results{};
  const std::size_t searched =
      binarySearchEach(search_cases::kDriverData.data(), 0, 4, keys, results);
  return searched == 4 && results == std::array<std::int32_t, 4>{3, 0, -1, -1};
}
static_assert(answersTheProgramsKeys());

// Every key count from 0 to 40, so every length of the tail after the last full group, over
// arrays of 0 to 12 elements with runs of duplicates, sorted and not.
TEST(BinarySearchEach, AnswersAsTheSingleSearchForEveryKeyCount) {
  std::mt19937 engine(20261212);
  std::uniform_int_distribution<std::int32_t> value(0, 5);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(round % 13));
    std::generate(items.begin(), items.end(), [&] { return value(engine); });
    if (round % 4 != 0) {
      std::sort(items.begin(), items.end());
    }
    const auto high = static_cast<std::int32_t>(items.size()) - 1;
    for (std::size_t count = 0; count <= 40; ++count) {
      std::vector<std::int32_t> keys(count);
      std::generate(keys.begin(), keys.end(), [&] { return value(engine) - 1; });
      std::vector<std::int32_t> results(count, kUntouched);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " keys");
      ASSERT_EQ(count, binarySearchEach(items.data(), 0, high, keys, results));
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(binarySearch(items.data(), 0, high, keys[i]), results[i]) << "key " << i;
      }
      std::vector<std::ptrdiff_t> spanResults(count, kUntouched);
      ASSERT_EQ(count, binarySearchEach(items, keys, spanResults));
      ASSERT_TRUE(std::equal(results.begin(), results.end(), spanResults.begin()));
    }
  }
}

// Over a range long enough for the groups under every compiler (kGroupsFrom elements), every
// key count up to 40 again, with runs of three equal values and absent keys between them.
TEST(BinarySearchEach, AnswersAsTheSingleSearchWhereGroupsRun) {
  const auto size = static_cast<std::int32_t>(binsearch::detail::kGroupsFrom) + 7;
  std::vector<std::int32_t> items(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = static_cast<std::int32_t>(2 * (i / 3));  // odd keys are absent
  }
  std::mt19937 engine(20261216);
  std::uniform_int_distribution<std::int32_t> value(-1, items.back() + 1);
  for (std::size_t count = 0; count <= 40; ++count) {
    std::vector<std::int32_t> keys(count);
    std::generate(keys.begin(), keys.end(), [&] { return value(engine); });
    std::vector<std::int32_t> results(count, kUntouched);
    SCOPED_TRACE(std::to_string(count) + " keys");
    ASSERT_EQ(count, binarySearchEach(items.data(), 2, size - 1, keys, results));
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(binarySearch(items.data(), 2, size - 1, keys[i]), results[i]) << "key " << i;
    }
  }
}

// A size mismatch searches the shorter of the two spans' worth of keys and writes nothing past
// it; the count returned says how many.
TEST(BinarySearchEach, SearchesOnlyAsManyKeysAsBothSpansHold) {
  const std::vector<std::int32_t> keys(37, 10);
  struct Case {
    std::size_t keys;
    std::size_t results;
  };
  const std::array<Case, 5> cases{{{37, 20}, {20, 37}, {0, 5}, {5, 0}, {17, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys, " + std::to_string(c.results) + " results");
    // The results span is a window of a larger buffer, so that a write past it is seen.
    std::vector<std::int32_t> buffer(c.results + 8, kUntouched);
    const std::span<std::int32_t> results(buffer.data() + 4, c.results);
    const std::size_t searched = binarySearchEach(search_cases::kDriverData.data(), 0, 4,
                                                  std::span(keys).first(c.keys), results);
    const std::size_t expected = std::min(c.keys, c.results);
    EXPECT_EQ(expected, searched);
    EXPECT_EQ(expected, static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), 3)));
    EXPECT_EQ(buffer.size() - expected,
              static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), kUntouched)));
  }
}

// Each key's reads, seen key by key through a logging element access, keep the single
// search's read contract: empty ranges, unsorted ranges, and every key count up to 40.
TEST(BinarySearchEachReads, EachKeyKeepsTheReadContract) {
  std::mt19937 engine(20261215);
  std::uniform_int_distribution<std::int32_t> value(-3, 3);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(round % 30 + 1));
    std::generate(items.begin(), items.end(), [&] { return value(engine); });
    if (round % 3 != 0) {
      std::sort(items.begin(), items.end());
    }
    const auto size = static_cast<std::int32_t>(items.size());
    const std::int32_t low = round % 5 == 0 ? size : std::min(round % 4, size - 1);
    const std::int32_t high = round % 5 == 0 ? size - 1 : size - 1 - (round % 3 == 1 ? 1 : 0);
    std::vector<std::int32_t> keys(static_cast<std::size_t>(round % 41));
    std::generate(keys.begin(), keys.end(), [&] { return value(engine); });
    std::vector<std::int32_t> results(keys.size(), kUntouched);
    const search_reads::Values values = search_reads::valuesOf(items);
    const auto logs = search_reads::loggedSearchEach(values, low, high, keys, results);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", key " + std::to_string(i) + " of " +
                   std::to_string(keys.size()) + ", range " + std::to_string(low) + " ... " +
                   std::to_string(high));
      ASSERT_EQ(textbook::textbookSearch(items.data(), low, high, keys[i]), results[i]);
      ASSERT_EQ("", search_reads::readViolation(values, low, high, keys[i], logs[i]));
      if (low > high) {
        ASSERT_TRUE(logs[i].chosen.reads.empty());
      }
    }
  }
}

// Past the threshold the groups do not prefetch (their own loads overlap) and the keys after
// the last full group, searched as binarySearch searches them, do; every read and prefetch lies
// inside the range. Element i holds 2 * i, computed, so that no array of that size is needed.
TEST(BinarySearchEachReads, OnlyTheTailPrefetchesPastTheThreshold) {
  const search_reads::Values doubled = [](std::int64_t index) {
    return static_cast<std::int32_t>(2 * index);
  };
  constexpr auto kCount = static_cast<std::int32_t>(binsearch::detail::kPrefetchAbove) + 1;
  std::vector<std::int32_t> keys(2 * binsearch::detail::kGroup + 5);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = static_cast<std::int32_t>(i) * (2 * kCount / 40) - 1 + static_cast<int>(i % 2);
  }
  const std::size_t tail = keys.size() - 5;
  std::vector<std::int32_t> results(keys.size());
  const auto logs = search_reads::loggedSearchEach(doubled, 0, kCount - 1, keys, results);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(keys[i]));
    EXPECT_EQ(keys[i] % 2 == 0 ? keys[i] / 2 : -1, results[i]);
    EXPECT_EQ(i >= tail, !logs[i].chosen.prefetches.empty());
    EXPECT_EQ("", search_reads::readViolation(doubled, 0, kCount - 1, keys[i], logs[i]));
  }
}

}  // namespace
