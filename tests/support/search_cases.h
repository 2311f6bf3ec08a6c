#pragma once

#include <binary_search/binary_search.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

// Searches whose answers and probe paths are known by hand. The tests check every row's answer
// at compile time, where constant evaluation rejects a read outside the array and an overflow,
// and at run time, where the
// reads are logged and must begin with the row's probe path.
namespace search_cases {

inline constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The data set that the program searches.
inline constexpr std::array<std::int32_t, 5> kDriverData{2, 3, 4, 10, 40};

inline constexpr std::array<std::int32_t, 1> kOneSeven{7};
inline constexpr std::array<std::int32_t, 2> kTwoSevens{7, 7};
inline constexpr std::array<std::int32_t, 3> kThreeSevens{7, 7, 7};
inline constexpr std::array<std::int32_t, 7> kRunOfTwos{1, 2, 2, 2, 2, 2, 9};
inline constexpr std::array<std::int32_t, 8> kOnesThenFives{1, 1, 1, 5, 5, 5, 5, 5};
inline constexpr std::array<std::int32_t, 5> kExtremes{kMin, -5, 0, 7, kMax};
inline constexpr std::array<std::int32_t, 3> kSmallestTwice{kMin, kMin, 0};
inline constexpr std::array<std::int32_t, 3> kLargestTwice{0, kMax, kMax};

// The indices that the textbook loop probes, in order: the first reads of a search.
class ProbePath {
 public:
  // Implicit, so that a table row writes its path as a braced list.
  // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions)
  constexpr ProbePath(std::initializer_list<std::int32_t> path) : size_(path.size()) {
    std::copy(path.begin(), path.end(), indices_.begin());
  }

  [[nodiscard]] constexpr std::span<const std::int32_t> indices() const {
    return {indices_.data(), size_};
  }

 private:
  std::array<std::int32_t, 4> indices_{};
  std::size_t size_;
};

struct SearchCase {
  std::string_view name;
  std::span<const std::int32_t> items;
  std::int32_t low;
  std::int32_t high;
  std::int32_t key;
  ProbePath probes;
  std::int32_t expected;
};

inline constexpr std::array kCases = std::to_array<SearchCase>({
    // The program's own search, then every key of its data and its neighbours.
    {"the program's search", kDriverData, 0, 4, 10, {2, 3}, 3},
    {"first element", kDriverData, 0, 4, 2, {2, 0}, 0},
    {"found on the third probe", kDriverData, 0, 4, 3, {2, 0, 1}, 1},
    {"found on the first probe", kDriverData, 0, 4, 4, {2}, 2},
    {"last element", kDriverData, 0, 4, 40, {2, 3, 4}, 4},
    {"below the first element", kDriverData, 0, 4, 1, {2, 0}, -1},
    {"between two elements", kDriverData, 0, 4, 5, {2, 3}, -1},
    {"above the last element", kDriverData, 0, 4, 41, {2, 3, 4}, -1},
    {"range that starts inside the array", kDriverData, 1, 3, 40, {2, 3}, -1},
    {"range inside the array, key at its bottom", kDriverData, 1, 3, 3, {2, 1}, 1},
    {"range inside the array, key at its top", kDriverData, 1, 3, 10, {2, 3}, 3},
    {"key left of the range", kDriverData, 2, 4, 2, {3, 2}, -1},
    {"key right of the range", kDriverData, 0, 2, 10, {1, 2}, -1},
    {"one-element range, key present", kDriverData, 3, 3, 10, {3}, 3},
    {"one-element range, key absent", kDriverData, 3, 3, 4, {3}, -1},
    {"empty range", kDriverData, 0, -1, 10, {}, -1},
    {"empty range above the array's start", kDriverData, 3, 2, 4, {}, -1},
    {"empty range past the array", kDriverData, 5, 0, 10, {}, -1},
    {"empty range from the largest index", kDriverData, kMax, 0, 10, {}, -1},
    // Among equal elements the first one probed comes back.
    {"one equal value", kOneSeven, 0, 0, 7, {0}, 0},
    {"two equal values: the lower middle comes first", kTwoSevens, 0, 1, 7, {0}, 0},
    {"three equal values: the first probe matches", kThreeSevens, 0, 2, 7, {1}, 1},
    {"a run of duplicates is met in its middle", kRunOfTwos, 0, 6, 2, {3}, 3},
    {"duplicates below the first probe", kOnesThenFives, 0, 7, 1, {3, 1}, 1},
    // The extremes of the value type, compared as signed numbers.
    {"smallest value as element and key", kExtremes, 0, 4, kMin, {2, 0}, 0},
    {"largest value as element and key", kExtremes, 0, 4, kMax, {2, 3, 4}, 4},
    {"negative key", kExtremes, 0, 4, -5, {2, 0, 1}, 1},
    {"key just above the smallest value", kExtremes, 0, 4, kMin + 1, {2, 0, 1}, -1},
    {"key just below the largest value", kExtremes, 0, 4, kMax - 1, {2, 3, 4}, -1},
    {"largest key above every element", kSmallestTwice, 0, 2, kMax, {1, 2}, -1},
    {"smallest key below every element", kLargestTwice, 0, 2, kMin, {1, 0}, -1},
});

// Returns the position in kCases of the first row that binarySearch answers wrong, or -1.
[[nodiscard]] constexpr std::ptrdiff_t firstWrongCase() {
  const auto* wrong = std::find_if(kCases.begin(), kCases.end(), [](const SearchCase& c) {
    return binsearch::binarySearch(c.items.data(), c.low, c.high, c.key) != c.expected;
  });
  return wrong == kCases.end() ? -1 : wrong - kCases.begin();
}

}  // namespace search_cases
