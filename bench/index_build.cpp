// Builds one StaticIndex in a fresh process and times it, then times its queries, so that the
// first build's cost (the page faults of its storage and the kernel's work on huge pages
// included) is measured as a program that builds an index once pays it. tools/measure_build.sh
// runs it many times; each run prints one line of JSON.
//
// Usage: index_build int32|uint64 ELEMENTS [--small-pages]
//   --small-pages  builds the index in the system's small pages (binsearch::Pages::kSmall)
//                  rather than in huge pages, the default.

#include <binary_search/static_index.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "context.h"
#include "index_data.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

constexpr std::size_t kKeys = std::size_t{1} << 20;
constexpr std::uint64_t kSeed = 20261213;

// Returns the process's minor page faults so far, or 0 where the platform does not count them.
long pageFaults() {
#if defined(__linux__)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;  // NOLINT(*-union-access): glibc declares the field in a union
#else
  return 0;
#endif
}

// Returns the kB of this process's memory in transparent huge pages, or -1 where unknown.
long hugePageKilobytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string name;
  long kilobytes = 0;
  while (rollup >> name) {
    if (name == "AnonHugePages:" && rollup >> kilobytes) {
      return kilobytes;
    }
  }
  return -1;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class T>
int run(std::size_t count, bool smallPages, const char* type) {
  const auto [items, keys] = index_data::ascendingWithGaps<T>(count, kKeys, kSeed);

  const long faultsBefore = pageFaults();
  const auto built = std::chrono::steady_clock::now();
  const binsearch::StaticIndex<T> index(
      items, smallPages ? binsearch::Pages::kSmall : binsearch::Pages::kHuge);
  const double buildSeconds = secondsSince(built);
  const long faults = pageFaults() - faultsBefore;
  const long hugeKilobytes = hugePageKilobytes();

  std::size_t sum = 0;
  const auto single = std::chrono::steady_clock::now();
  for (const T key : keys) {
    // cppcheck-suppress useStlAlgorithm ; the loop is what is timed, one query a key
    sum += static_cast<std::size_t>(index.lowerBound(key));
  }
  const double singleSeconds = secondsSince(single);
  std::vector<std::ptrdiff_t> results(kKeys);
  const auto batch = std::chrono::steady_clock::now();
  static_cast<void>(index.lowerBoundEach(keys, results));
  const double batchSeconds = secondsSince(batch);

  // Every answer is checked, so that a fast wrong index is never reported.
  std::size_t expectedSum = 0;
  for (std::size_t i = 0; i < kKeys; ++i) {
    const auto expected = std::lower_bound(items.begin(), items.end(), keys[i]) - items.begin();
    expectedSum += static_cast<std::size_t>(expected);
    if (results[i] != expected) {
      std::cerr << "index_build: the batch answered " << results[i] << " for key " << i
                << ", expected " << expected << "\n";
      return 1;
    }
  }
  if (sum != expectedSum) {
    std::cerr << "index_build: the single queries answered wrong\n";
    return 1;
  }
  const auto perElement = [&](double seconds) {
    return seconds * 1e9 / static_cast<double>(count);
  };
  const auto perKey = [&](double seconds) { return seconds * 1e9 / static_cast<double>(kKeys); };
  std::printf(
      "{\"compiler\": \"%s\", \"compiler_flags\": \"%s\", \"processor\": \"%s\", \"type\": \"%s\", "
      "\"elements\": %zu, \"huge_pages\": %s, "
      "\"build_ns_per_element\": %.3f, \"page_faults\": %ld, \"huge_page_kb\": %ld, "
      "\"single_ns\": %.2f, \"batch_ns\": %.2f}\n",
      bench_context::compilerName().c_str(), BINARY_SEARCH_BENCH_FLAGS,
      bench_context::processorName().c_str(), type, count, smallPages ? "false" : "true",
      perElement(buildSeconds), faults, hugeKilobytes, perKey(singleSeconds), perKey(batchSeconds));
  return 0;
}

int usage() {
  std::cerr << "usage: index_build int32|uint64 ELEMENTS [--small-pages]\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) try {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() == 2 && std::string(args[1]) == "--help") {
    std::cout << "usage: index_build int32|uint64 ELEMENTS [--small-pages]\n"
                 "Builds one StaticIndex in this fresh process and prints, as one line of JSON,\n"
                 "the build's ns per element, its page faults, the kB in huge pages and the\n"
                 "ns per key of 2^20 single and batch queries.\n";
    return 0;
  }
  if (args.size() < 3 || args.size() > 4 ||
      (args.size() == 4 && std::string(args[3]) != "--small-pages")) {
    return usage();
  }
  const bool smallPages = args.size() == 4;
  const std::string type = args[1];
  std::size_t count = 0;
  try {
    count = std::stoull(args[2]);
  } catch (const std::exception&) {
    return usage();
  }
  if (count < 2 || (type != "int32" && type != "uint64")) {
    return usage();
  }
  return type == "int32" ? run<std::int32_t>(count, smallPages, "int32")
                         : run<std::uint64_t>(count, smallPages, "uint64");
} catch (const std::exception& error) {
  std::cerr << "index_build: " << error.what() << "\n";
  return 1;
}
