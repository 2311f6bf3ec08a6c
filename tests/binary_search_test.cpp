#include <binary_search/binary_search.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "search_cases.h"
#include "search_contract.h"

namespace {

using binary_search::binarySearch;
using search_cases::kMax;

// Constant evaluation stops at any read outside an array and at any overflow, so this holds only
// if every known case is answered right without either. A failure names the row (from 0).
static_assert(search_cases::firstWrongCase() == -1);

TEST(BinarySearch, AnswersKnownCasesAlongTheirProbePaths) {
  for (const search_cases::SearchCase& c : search_cases::kCases) {
    SCOPED_TRACE(std::string(c.name) + ": low " + std::to_string(c.low) + ", high " +
                 std::to_string(c.high) + ", key " + std::to_string(c.key));
    EXPECT_EQ(c.expected, binarySearch(c.items.data(), c.low, c.high, c.key));

    // Plant the key at every index off the probe path: an answer other than the expected one
    // means the search read an element that the path does not touch, or read them in another
    // order that reached a planted key first.
    std::vector<std::int32_t> planted(c.items.size(), c.key);
    for (const std::int32_t probe : c.probes.indices()) {
      planted[static_cast<std::size_t>(probe)] = c.items[static_cast<std::size_t>(probe)];
    }
    EXPECT_EQ(c.expected, binarySearch(planted.data(), c.low, c.high, c.key));
  }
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

TEST(BinarySearch, ReadsAtMostLogTwoPlusOneElementsOfThePath) {
  // Element i holds 2 * i. For every key, the key is planted at every index off the textbook
  // loop's path up to its answer: reading any of them before that answer changes the result.
  for (std::int32_t size = 1; size <= 300; ++size) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i) {
      items[static_cast<std::size_t>(i)] = 2 * i;
    }
    const auto bound = static_cast<std::size_t>(std::bit_width(static_cast<unsigned>(size)));
    for (std::int32_t key = -1; key <= 2 * size; ++key) {
      std::vector<std::int32_t> path;
      const std::int32_t expected = textbookSearch(items, 0, size - 1, key, &path);
      ASSERT_LE(path.size(), bound) << describe(items, 0, size - 1, key);

      std::vector<std::int32_t> planted(items.size(), key);
      for (const std::int32_t probe : path) {
        planted[static_cast<std::size_t>(probe)] = items[static_cast<std::size_t>(probe)];
      }
      ASSERT_EQ(expected, binarySearch(planted.data(), 0, size - 1, key))
          << describe(items, 0, size - 1, key);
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

// A range that ends at the largest index: 2^31 elements of a read-only anonymous mapping, which
// read as zero and cost no memory while untouched.
class BinarySearchAtTopIndex : public testing::Test {
 protected:
  static constexpr std::size_t kBytes = (std::size_t{1} << 31) * sizeof(std::int32_t);

  void SetUp() override {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    // An anonymous mapping takes no descriptor; -1 is what POSIX asks for.
    // cppcheck-suppress invalidFunctionArg
    void* mapping = mmap(nullptr, kBytes, PROT_READ, flags, -1, 0);
    if (mapping == MAP_FAILED) {
      GTEST_SKIP() << "cannot map 2^31 elements";
    }
    mapping_ = mapping;
  }

  void TearDown() override {
    if (mapping_ != nullptr) {
      munmap(mapping_, kBytes);
    }
  }

  [[nodiscard]] const std::int32_t* items() const {
    return static_cast<const std::int32_t*>(mapping_);
  }

 private:
  void* mapping_ = nullptr;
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
    EXPECT_EQ(c.expected, binarySearch(items(), c.low, kMax, c.key));
  }
}

}  // namespace
