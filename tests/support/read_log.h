#pragma once

#include <binary_search/binary_search.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "textbook.h"

namespace search_reads {

// The value of element i of an array, computed or read.
using Values = std::function<std::int32_t(std::int64_t)>;

// Returns the values of `items`, and 0 outside it, so that a stray read is reported by the
// checks below instead of crashing the test.
[[nodiscard]] inline Values valuesOf(std::span<const std::int32_t> items) {
  return [items](std::int64_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < items.size()
               ? items[static_cast<std::size_t>(index)]
               : 0;
  };
}

// What one search read, in order, and prefetched.
struct Trace {
  std::vector<std::int64_t> reads;
  std::vector<std::int64_t> prefetches;
};

// Element access for binarySearch's templated code that logs every read and prefetch.
class LoggedItems {
 public:
  LoggedItems(const Values* values, Trace* trace) : values_(values), trace_(trace) {}

  std::int32_t operator[](std::int64_t index) const {
    trace_->reads.push_back(index);
    return (*values_)(index);
  }

  friend void prefetch(const LoggedItems& items, std::int64_t index) {
    items.trace_->prefetches.push_back(index);
  }

 private:
  const Values* values_;
  Trace* trace_;
};

// What binarySearch's code did over one range: as binarySearch runs it, choosing its form by
// the size, and each form of the loop forced, so that both are seen over every range.
struct ReadLog {
  Trace chosen;
  Trace plain;
  Trace prefetching;
  std::int64_t plainAnswer = 0;
  std::int64_t prefetchingAnswer = 0;
};

// Runs binarySearch's code over `values` from `low` to `high`, logging into `log`, and returns
// its answer.
[[nodiscard]] inline std::int64_t loggedSearch(const Values& values, std::int64_t low,
                                               std::int64_t high, std::int32_t key, ReadLog& log) {
  log.plainAnswer =
      binsearch::detail::search<false>(LoggedItems(&values, &log.plain), low, high, key);
  log.prefetchingAnswer =
      binsearch::detail::search<true>(LoggedItems(&values, &log.prefetching), low, high, key);
  return binsearch::detail::searchRange(LoggedItems(&values, &log.chosen), low, high, key);
}

[[nodiscard]] inline std::int32_t loggedSearch(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, ReadLog& log) {
  return static_cast<std::int32_t>(loggedSearch(valuesOf(items), low, high, key, log));
}

// Runs binarySearchEach's code over `values` from `low` to `high` for every key of `keys`, in
// groups whatever the size, writing `results`, and returns a log for each key: what the batch
// read for that key, beside both forms of the single search.
[[nodiscard]] inline std::vector<ReadLog> loggedSearchEach(const Values& values, std::int64_t low,
                                                           std::int64_t high,
                                                           std::span<const std::int32_t> keys,
                                                           std::span<std::int32_t> results) {
  std::vector<ReadLog> logs(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    static_cast<void>(loggedSearch(values, low, high, keys[i], logs[i]));
    logs[i].chosen = {};
  }
  const auto itemsOf = [&values, &logs](std::size_t key) {
    return LoggedItems(&values, &logs[key].chosen);
  };
  // Groups over every range, however short, so that the tests see them under every compiler.
  using Everywhere = binsearch::BatchShape<binsearch::CompilerBatch::kGroup, 0>;
  static_cast<void>(binsearch::detail::searchEach<Everywhere>(itemsOf, low, high, keys, results));
  return logs;
}

// Returns the indices that the textbook loop probes, in order.
[[nodiscard]] inline std::vector<std::int64_t> textbookPath(const Values& values, std::int32_t low,
                                                            std::int32_t high, std::int32_t key) {
  Trace trace;
  static_cast<void>(textbook::textbookSearch(LoggedItems(&values, &trace), low, high, key));
  return trace.reads;
}

// Returns the indices `indices` as text, such as "2, 0, 1".
[[nodiscard]] inline std::string listed(std::span<const std::int64_t> indices) {
  std::string text;
  for (const std::int64_t index : indices) {
    text += (text.empty() ? "" : ", ") + std::to_string(index);
  }
  return text;
}

// Returns what is wrong with the reads `log` of a search for `key` over elements `low` ...
// `high` of `values`, or an empty string when nothing is. Both forms, and the one chosen, must
// read the same elements and answer the same; the reads must begin with the textbook loop's
// probes, in its order; any read after them must read again an element of the path, and none
// above an element equal to the key; all reads and prefetches must lie inside the range; and
// there must be at most floor(log2(n)) + 1 reads for n elements, none for an empty range.
[[nodiscard]] inline std::string readViolation(const Values& values, std::int32_t low,
                                               std::int32_t high, std::int32_t key,
                                               const ReadLog& log) {
  const std::vector<std::int64_t> path = textbookPath(values, low, high, key);
  const std::vector<std::int64_t>& reads = log.chosen.reads;
  const std::string text =
      "read " + listed(reads) + " where the textbook loop probes " + listed(path);

  const std::int64_t count = std::max(std::int64_t{high} - low + 1, std::int64_t{0});
  const auto bound = static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(count)));
  if (reads.size() > bound) {
    return text + ": more than " + std::to_string(bound) + " reads";
  }
  const auto outside = [low, high](std::int64_t index) { return index < low || index > high; };
  for (const auto* trace : {&log.chosen, &log.plain, &log.prefetching}) {
    if (const auto read = std::find_if(trace->reads.begin(), trace->reads.end(), outside);
        read != trace->reads.end()) {
      return text + ": " + std::to_string(*read) + " is read, outside the range";
    }
    if (const auto at = std::find_if(trace->prefetches.begin(), trace->prefetches.end(), outside);
        at != trace->prefetches.end()) {
      return text + ": " + std::to_string(*at) + " is prefetched, outside the range";
    }
  }
  if (log.plain.reads != reads || log.prefetching.reads != reads) {
    return text + ", but without prefetches " + listed(log.plain.reads) + " and with prefetches " +
           listed(log.prefetching.reads);
  }
  if (log.plainAnswer != log.prefetchingAnswer) {
    return text + ": the forms answer " + std::to_string(log.plainAnswer) + " and " +
           std::to_string(log.prefetchingAnswer);
  }
  if (reads.size() < path.size() || !std::equal(path.begin(), path.end(), reads.begin())) {
    return text + ": not the textbook path first";
  }
  const bool hit = !path.empty() && values(path.back()) == key;
  for (std::size_t i = path.size(); i < reads.size(); ++i) {
    const std::int64_t index = reads[i];
    if (std::find(path.begin(), path.end(), index) == path.end()) {
      return text + ": " + std::to_string(index) + " is read after the path, and not on it";
    }
    if (hit && index > path.back()) {
      return text + ": " + std::to_string(index) + " is above the equal element";
    }
  }
  return {};
}

[[nodiscard]] inline std::string readViolation(std::span<const std::int32_t> items,
                                               std::int32_t low, std::int32_t high,
                                               std::int32_t key, const ReadLog& log) {
  return readViolation(valuesOf(items), low, high, key, log);
}

}  // namespace search_reads
