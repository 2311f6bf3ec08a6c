// Searches arrays made from the fuzzer's bytes and aborts on any answer that a correct search
// cannot give, or that differs from the textbook loop's, on any read that breaks the read
// contract (seen through the search loop run over a logging element access), and on any answer
// of the batch search that differs from the single search's.
#include <binary_search/binary_search.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "read_log.h"
#include "search_contract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool sorted = input.ConsumeBool();
  // Narrow values make duplicates and hits common; wide ones reach the extremes.
  const bool narrow = input.ConsumeBool();
  const bool keyFromRange = input.ConsumeBool();
  const auto low = input.ConsumeIntegralInRange<std::int32_t>(0, 16);
  const auto count = input.ConsumeIntegralInRange<std::int32_t>(0, 512);
  const auto value = [&input, narrow] {
    return narrow ? input.ConsumeIntegralInRange<std::int32_t>(-8, 8)
                  : input.ConsumeIntegral<std::int32_t>();
  };

  // The allocation ends with the range, so AddressSanitizer sees a read past its top; below the
  // range every element holds the key, so a read there answers with an index outside the range.
  std::vector<std::int32_t> items(static_cast<std::size_t>(low + count));
  const auto first = items.begin() + low;
  std::generate(first, items.end(), value);
  if (sorted) {
    std::sort(first, items.end());
  }
  const std::int32_t key = keyFromRange && count > 0
                               ? *(first + input.ConsumeIntegralInRange<std::int32_t>(0, count - 1))
                               : value();
  std::fill(items.begin(), first, key);

  const std::int32_t high = low + count - 1;
  const std::int32_t result = binsearch::binarySearch(items.data(), low, high, key);
  const std::string violation = contractViolation(items, low, high, key, sorted, result);
  if (!violation.empty()) {
    std::fprintf(stderr, "binarySearch %s\n", violation.c_str());
    std::abort();
  }
  // Among duplicates, and on unsorted ranges, the answer must be the textbook loop's exactly.
  const std::int32_t expected = textbookSearch(items, low, high, key);
  if (result != expected) {
    std::fprintf(stderr, "binarySearch answered %d where the textbook loop answers %d\n", result,
                 expected);
    std::abort();
  }
  search_reads::ReadLog log;
  static_cast<void>(search_reads::loggedSearch(items, low, high, key, log));
  const std::string readViolation = search_reads::readViolation(items, low, high, key, log);
  if (!readViolation.empty()) {
    std::fprintf(stderr, "binarySearch %s\n", readViolation.c_str());
    std::abort();
  }
  // The batch answers every key as the single search does: the key above first, then keys
  // drawn from what is left of the input, so that groups and tails of every length occur.
  std::vector<std::int32_t> keys{key};
  while (input.remaining_bytes() > 0 && keys.size() < 64) {
    keys.push_back(value());
  }
  std::vector<std::int32_t> results(keys.size());
  if (binsearch::binarySearchEach(items.data(), low, high, keys, results) != keys.size()) {
    std::fprintf(stderr, "binarySearchEach searched fewer keys than it was given\n");
    std::abort();
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (results[i] != binsearch::binarySearch(items.data(), low, high, keys[i])) {
      std::fprintf(stderr, "binarySearchEach answered %d for key %zu, binarySearch %d\n",
                   results[i], i, binsearch::binarySearch(items.data(), low, high, keys[i]));
      std::abort();
    }
  }
  return 0;
}
