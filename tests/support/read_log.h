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

// What one search read, in order, in both forms of the loop: without prefetches, as over
// ranges that fit the caches, and with them, as over larger ones.
struct ReadLog {
  std::vector<std::int64_t> reads;
  std::vector<std::int64_t> prefetchingReads;
  std::vector<std::int64_t> prefetches;
  std::int32_t prefetchingAnswer = 0;
};

// Element access for binary_search::detail::search, the loop that binarySearch runs, that logs
// every read and prefetch. A read outside the array is logged and answered with 0, so that
// the contract check below reports it instead of the test crashing.
class LoggedItems {
 public:
  LoggedItems(std::span<const std::int32_t> items, std::vector<std::int64_t>* reads,
              std::vector<std::int64_t>* prefetches)
      : items_(items), reads_(reads), prefetches_(prefetches) {}

  std::int32_t operator[](std::int64_t index) const {
    reads_->push_back(index);
    return index >= 0 && static_cast<std::size_t>(index) < items_.size()
               ? items_[static_cast<std::size_t>(index)]
               : 0;
  }

  friend void prefetch(const LoggedItems& items, std::int64_t index) {
    items.prefetches_->push_back(index);
  }

 private:
  std::span<const std::int32_t> items_;
  std::vector<std::int64_t>* reads_;
  std::vector<std::int64_t>* prefetches_;
};

// Runs both forms of binarySearch's loop over `items[low]` ... `items[high]` and returns the
// answer of the form without prefetches, with what each read in `log`.
[[nodiscard]] inline std::int32_t loggedSearch(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, ReadLog& log) {
  std::vector<std::int64_t> none;
  log.prefetchingAnswer = binary_search::detail::search<true>(
      LoggedItems(items, &log.prefetchingReads, &log.prefetches), low, high, key);
  return binary_search::detail::search<false>(LoggedItems(items, &log.reads, &none), low, high,
                                              key);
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
// loop's probes, in its order; any read after them must read again an element of the path,
// and none above an element equal to the key; all reads and prefetches must lie inside the
// range; and there must be at most floor(log2(n)) + 1 reads for n elements, none for an empty
// range.
[[nodiscard]] inline std::string readViolation(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, const ReadLog& log) {
  std::vector<std::int32_t> path;
  const std::int32_t expected = textbookSearch(items, low, high, key, &path);
  const std::string reads = "read " + listed(log.reads) + " where the textbook loop probes " +
                            listed(std::vector<std::int64_t>(path.begin(), path.end()));

  const std::int64_t count = std::max(std::int64_t{high} - low + 1, std::int64_t{0});
  const auto bound = static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(count)));
  if (log.reads.size() > bound) {
    return reads + ": more than " + std::to_string(bound) + " reads";
  }
  const auto outside = [low, high](std::int64_t index) { return index < low || index > high; };
  if (const auto read = std::find_if(log.reads.begin(), log.reads.end(), outside);
      read != log.reads.end()) {
    return reads + ": " + std::to_string(*read) + " is outside the range";
  }
  if (log.prefetchingReads != log.reads) {
    return reads + ", but with prefetches " + listed(log.prefetchingReads);
  }
  if (log.prefetchingAnswer != expected) {
    return reads + ": with prefetches it answers " + std::to_string(log.prefetchingAnswer);
  }
  if (const auto prefetch = std::find_if(log.prefetches.begin(), log.prefetches.end(), outside);
      prefetch != log.prefetches.end()) {
    return reads + ": prefetched " + std::to_string(*prefetch) + ", outside the range";
  }
  if (log.reads.size() < path.size() || !std::equal(path.begin(), path.end(), log.reads.begin())) {
    return reads + ": not the textbook path first";
  }
  const bool hit = !path.empty() && items[static_cast<std::size_t>(path.back())] == key;
  for (std::size_t i = path.size(); i < log.reads.size(); ++i) {
    const std::int64_t index = log.reads[i];
    if (std::find(path.begin(), path.end(), index) == path.end()) {
      return reads + ": " + std::to_string(index) + " is read after the path, and not on it";
    }
    if (hit && index > path.back()) {
      return reads + ": " + std::to_string(index) + " is above the equal element";
    }
  }
  return {};
}

}  // namespace search_reads
