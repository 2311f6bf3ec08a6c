/*
 * Searches a sorted five-element array for 10 and exits with the status of reporting the result.
 */
#include <binary_search/binary_search.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "report.h"

int main() {
  const std::array<std::int32_t, 5> items{2, 3, 4, 10, 40};
  const auto count = static_cast<std::int32_t>(items.size());
  const std::int32_t key = 10;
  // Probes index 2 (value 4), then index 3, which holds 10, so the result is 3.
  const std::int32_t result = binsearch::binarySearch(items.data(), 0, count - 1, key);
  return reportResult(result, stdout, stderr);
}
