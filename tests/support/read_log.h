#pragma once

#include <binary_search/binary_search.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "search_contract.h"

namespace search_reads {

// What one search read, in order, and what it prefetched.
struct ReadLog {
  std::vector<std::int64_t> reads;
  std::vector<std::int64_t> prefetches;
};

// Element access for binary_search::detail::search, the loop that binarySearch runs, that logs
// every read and prefetch. A read outside the array is logged and answered with 0, so that
// the contract check below reports it instead of the test crashing.
class LoggedItems {
 public:
  LoggedItems(std::span<const std::int32_t> items, ReadLog* log) : items_(items), log_(log) {}

  std::int32_t operator[](std::int64_t index) const {
    log_->reads.push_back(index);
    return index >= 0 && static_cast<std::size_t>(index) < items_.size()
               ? items_[static_cast<std::size_t>(index)]
               : 0;
  }

  friend void prefetch(const LoggedItems& items, std::int64_t index) {
    items.log_->prefetches.push_back(index);
  }

 private:
  std::span<const std::int32_t> items_;
  ReadLog* log_;
};

// Runs binarySearch's loop over `items[low]` ... `items[high]` and returns its answer, with
// what it read in `log`.
[[nodiscard]] inline std::int32_t loggedSearch(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, ReadLog& log) {
  return binary_search::detail::search(LoggedItems(items, &log), low, high, key);
}

// Returns the indices of `indices` as text, such as "2, 0, 1".
[[nodiscard]] inline std::string listed(std::span<const std::int64_t> indices) {
  std::string text;
  for (const std::int64_t index : indices) {
    text += (text.empty() ? "" : ", ") + std::to_string(index);
  }
  return text;
}

// Returns what is wrong with the reads `log` of a search for `key` over `items[low]` ...
// `items[high]`, or an empty string when nothing is. The reads must begin with the textbook
// loop's probes, in its order; no read after them may lie above an element equal to the key;
// all of them, and every prefetch, must lie inside the range; and there must be at most
// floor(log2(n)) + 1 reads for n elements, none for an empty range.
[[nodiscard]] inline std::string readViolation(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, const ReadLog& log) {
  std::vector<std::int32_t> path;
  static_cast<void>(textbookSearch(items, low, high, key, &path));
  const std::string reads = "read " + listed(log.reads) + " where the textbook loop probes " +
                            listed(std::vector<std::int64_t>(path.begin(), path.end()));

  const std::int64_t count = std::max(std::int64_t{high} - low + 1, std::int64_t{0});
  const auto bound = static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(count)));
  if (log.reads.size() > bound) {
    return reads + ": more than " + std::to_string(bound) + " reads";
  }
  for (const std::int64_t index : log.reads) {
    if (index < low || index > high) {
      return reads + ": " + std::to_string(index) + " is outside the range";
    }
  }
  for (const std::int64_t index : log.prefetches) {
    if (index < low || index > high) {
      return reads + ": prefetched " + std::to_string(index) + ", outside the range";
    }
  }
  if (log.reads.size() < path.size() || !std::equal(path.begin(), path.end(), log.reads.begin())) {
    return reads + ": not the textbook path first";
  }
  const bool hit = !path.empty() && items[static_cast<std::size_t>(path.back())] == key;
  for (std::size_t i = path.size(); i < log.reads.size(); ++i) {
    const std::int64_t index = log.reads[i];
    if (hit && index > path.back()) {
      return reads + ": " + std::to_string(index) + " is above the equal element";
    }
  }
  return {};
}

}  // namespace search_reads
