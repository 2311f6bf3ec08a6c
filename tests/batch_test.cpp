#include <binary_search/binary_search.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "overloads.h"
#include "read_log.h"
#include "search_cases.h"

namespace {

using binsearch::binarySearch;

constexpr std::int32_t kUntouched = 12345;

using binsearch::BatchShape;
using binsearch::CompilerBatch;
// The lane counts that g++ and clang++ get, forced to run groups over every range, so that every
// build runs both compilers' groups however short the range.
using GroupsOf8 = BatchShape<8, 0>;
using GroupsOf16 = BatchShape<16, 0>;

// The batch answers in constant evaluation too, in full groups and the tail after them.
template <class Shape>
constexpr bool answersInGroups() {
  constexpr std::array<std::int32_t, 8> kKeys{10, 2, 5, 41, 40, 3, 1, 4};
  std::array<std::int32_t, 2 * Shape::kGroup + 3> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = kKeys[i % kKeys.size()];
  }
  std::array<std::int32_t, keys.size()> results{};
  std::array<std::ptrdiff_t, keys.size()> spanResults{};
  const auto& items = search_cases::kDriverData;
  // Through the overloads' pointers: std::array arguments would reach the generic template.
  if (overloads::kBatchOverPointer<Shape>(items.data(), 0, 4, keys, results) != keys.size() ||
      overloads::kBatchOverSpans<Shape>(items, keys, spanResults) != keys.size()) {
    return false;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (results[i] != binarySearch(items.data(), 0, 4, keys[i]) ||
        spanResults[i] != overloads::kSingleOverSpan(items, keys[i])) {
      return false;
    }
  }
  return true;
}
static_assert(answersInGroups<GroupsOf8>());
static_assert(answersInGroups<GroupsOf16>());
static_assert(answersInGroups<CompilerBatch>());

// The forms of the batch that every test of its answers runs: the public one, with the
// compiler's shape, and the groups of both compilers forced over every range.
struct Form {
  const char* name;
  overloads::BatchOverPointer pointer;
  overloads::BatchOverSpans whole;
};
template <class Shape>
constexpr Form formOf(const char* name) {
  return {name, overloads::kBatchOverPointer<Shape>, overloads::kBatchOverSpans<Shape>};
}
const std::array<Form, 3> kForms{formOf<CompilerBatch>("the compiler's shape"),
                                 formOf<GroupsOf8>("groups of 8 everywhere"),
                                 formOf<GroupsOf16>("groups of 16 everywhere")};

// Checks every form of the batch over `items[low]` ... `items[high]` against the single search,
// for every count of `keys` from 0 to its size: every length of the tail after the last group.
// Over the whole array the span batch answers as the span overload does (among duplicates the
// first, where the pointer's answers the one its probes meet) where it is sorted, and else -1 or
// an index that holds the key.
void expectEveryKeyCountAnsweredAsSingle(std::span<const std::int32_t> items, std::int32_t low,
                                         std::int32_t high, std::span<const std::int32_t> keys) {
  for (const Form& form : kForms) {
    for (std::size_t count = 0; count <= keys.size(); ++count) {
      SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(count) + " keys");
      // The results are a window of a larger buffer, so that a write past them is seen.
      std::vector<std::int32_t> buffer(count + 8, kUntouched);
      const std::span<std::int32_t> results(buffer.data() + 4, count);
      ASSERT_EQ(count, form.pointer(items.data(), low, high, keys.first(count), results));
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(binarySearch(items.data(), low, high, keys[i]), results[i]) << "key " << i;
      }
      ASSERT_EQ(8, std::count(buffer.begin(), buffer.end(), kUntouched) -
                       std::count(results.begin(), results.end(), kUntouched));
      if (low == 0 && static_cast<std::size_t>(high) + 1 == items.size()) {
        std::vector<std::ptrdiff_t> spanResults(count, kUntouched);
        ASSERT_EQ(count, form.whole(items, keys.first(count), spanResults));
        for (std::size_t i = 0; i < count; ++i) {
          const std::ptrdiff_t found = spanResults[i];
          if (std::ranges::is_sorted(items)) {
            ASSERT_EQ(overloads::kSingleOverSpan(items, keys[i]), found) << "key " << i;
          } else {
            ASSERT_TRUE(found == -1 || (found >= 0 && std::cmp_less(found, items.size()) &&
                                        items[static_cast<std::size_t>(found)] == keys[i]))
                << "key " << i;
          }
        }
      }
    }
  }
}

// Every key count from 0 to 40, over arrays of 0 to 12 elements with runs of duplicates, sorted
// and not.
TEST(BinarySearchEach, AnswersAsTheSingleSearchForEveryKeyCount) {
  std::mt19937 engine(20261212);
  std::uniform_int_distribution<std::int32_t> value(0, 5);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(round % 13));
    std::generate(items.begin(), items.end(), [&] { return value(engine); });
    if (round % 4 != 0) {
      std::sort(items.begin(), items.end());
    }
    std::vector<std::int32_t> keys(40);
    std::generate(keys.begin(), keys.end(), [&] { return value(engine) - 1; });
    SCOPED_TRACE("round " + std::to_string(round));
    expectEveryKeyCountAnsweredAsSingle(items, 0, static_cast<std::int32_t>(items.size()) - 1,
                                        keys);
  }
}

// On both sides of the size from which the compiler's shape runs groups (under clang++ groups
// run at every size), every key count up to 40 again, with runs of three equal values and
// absent keys between them, over the whole array and a range inside it.
TEST(BinarySearchEach, AnswersAsTheSingleSearchAroundTheSizeWhereGroupsStart) {
  const auto from = static_cast<std::int32_t>(CompilerBatch::kGroupsFrom);
  for (const std::int32_t size : {from - 1, from, from + 7}) {
    if (size < 1) {
      continue;
    }
    std::vector<std::int32_t> items(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i] = static_cast<std::int32_t>(2 * (i / 3));  // odd keys are absent
    }
    std::mt19937 engine(20261216);
    std::uniform_int_distribution<std::int32_t> value(-1, items.back() + 1);
    std::vector<std::int32_t> keys(40);
    std::generate(keys.begin(), keys.end(), [&] { return value(engine); });
    SCOPED_TRACE(std::to_string(size) + " elements");
    expectEveryKeyCountAnsweredAsSingle(items, 0, size - 1, keys);
    expectEveryKeyCountAnsweredAsSingle(items, std::min(2, size - 1), size - 1, keys);
  }
}

// The batches of the tests of key and result counts: 37 keys of 10, over a range of tens long
// enough for every form's groups.
struct CountedBatch {
  std::vector<std::int32_t> items = std::vector<std::int32_t>(
      static_cast<std::size_t>(std::max<std::int64_t>(CompilerBatch::kGroupsFrom, 5)), 10);
  std::int32_t high = static_cast<std::int32_t>(items.size()) - 1;
  std::int32_t expected = binarySearch(items.data(), 0, high, 10);
  std::vector<std::int32_t> keys = std::vector<std::int32_t>(37, 10);
};

// A row of those tests: how many keys, and how many results.
struct Counts {
  std::size_t keys;
  std::size_t results;

  [[nodiscard]] std::string describe(const Form& form) const {
    return std::string(form.name) + ", " + std::to_string(keys) + " keys, " +
           std::to_string(results) + " results";
  }
};

// Results beyond the keys are left as they are: the count returned is that of the keys.
TEST(BinarySearchEach, LeavesResultsBeyondTheKeysUntouched) {
  const CountedBatch batch;
  const auto& [items, high, expected, keys] = batch;
  const std::array<Counts, 4> cases{{{20, 37}, {0, 5}, {12, 12}, {0, 0}}};
  for (const Form& form : kForms) {
    for (const Counts& c : cases) {
      SCOPED_TRACE(c.describe(form));
      // The results span is a window of a larger buffer, so that a write past it is seen.
      std::vector<std::int32_t> buffer(c.results + 8, kUntouched);
      const std::span<std::int32_t> results(buffer.data() + 4, c.results);
      EXPECT_EQ(c.keys,
                form.pointer(items.data(), 0, high, std::span(keys).first(c.keys), results));
      EXPECT_EQ(c.keys,
                static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), expected)));
      EXPECT_EQ(buffer.size() - c.keys,
                static_cast<std::size_t>(std::count(buffer.begin(), buffer.end(), kUntouched)));
    }
  }
}

// Fewer results than keys break the batch's precondition, which every build checks: the
// program stops with a message naming the call, never answering only the first keys.
TEST(BinarySearchEach, FewerResultsThanKeysStopTheProgramInEveryBuild) {
  const CountedBatch batch;
  const auto& [items, high, expected, keys] = batch;
  const std::array<Counts, 3> cases{{{37, 20}, {5, 0}, {17, 16}}};
  const char* const message = "binsearch::binarySearchEach: a batch needs a result for every key";
  for (const Form& form : kForms) {
    for (const Counts& c : cases) {
      SCOPED_TRACE(c.describe(form));
      std::vector<std::int32_t> results(c.results, kUntouched);
      EXPECT_DEATH(static_cast<void>(
                       form.pointer(items.data(), 0, high, std::span(keys).first(c.keys), results)),
                   message);
      std::vector<std::ptrdiff_t> wholeResults(c.results, kUntouched);
      EXPECT_DEATH(
          static_cast<void>(form.whole(items, std::span(keys).first(c.keys), wholeResults)),
          message);
    }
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
  std::vector<std::int32_t> keys(2 * CompilerBatch::kGroup + 5);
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
