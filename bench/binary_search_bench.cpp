// Times binarySearch and binarySearchEach against std::lower_bound answering the same question,
// side by side, on the workloads that lookups have: sizes that are not powers of two, and keys
// that are random, all present, among runs of duplicates, in ascending order or from a narrow
// hot window. Also times the single search's two forms, with and without prefetches, side by
// side, to set the size from which it prefetches.
#include <benchmark/benchmark.h>
#include <binary_search/binary_search.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "context.h"

namespace {

// Enough keys that their probe paths through the largest array do not fit in the caches.
constexpr std::size_t kKeyCount = std::size_t{1} << 20;
// Keys are timed in alternating blocks of this many, one block for each search.
constexpr std::size_t kBlock = 256;

using Search = std::int32_t (*)(const std::int32_t* items, std::int32_t size, std::int32_t key);

[[nodiscard]] std::int32_t binarySearchAll(const std::int32_t* items, std::int32_t size,
                                           std::int32_t key) {
  return binsearch::binarySearch(items, 0, size - 1, key);
}

// The single search's forms, forced.
template <bool kPrefetch>
[[nodiscard]] std::int32_t formSearch(const std::int32_t* items, std::int32_t size,
                                      std::int32_t key) {
  return static_cast<std::int32_t>(binsearch::detail::search<kPrefetch>(items, 0, size - 1, key));
}

// What a user of the standard library writes to ask the same question.
[[nodiscard]] std::int32_t lowerBoundSearch(const std::int32_t* items, std::int32_t size,
                                            std::int32_t key) {
  const std::int32_t* end = items + size;
  const std::int32_t* found = std::lower_bound(items, end, key);
  return found != end && *found == key ? static_cast<std::int32_t>(found - items) : -1;
}

// The patterns of keys; each is a benchmark named BM_sideBySide/<pattern>/<size>.
enum class Pattern {
  kRandom,      // uniformly random keys, half present
  kPresent,     // uniformly random keys, all present
  kDuplicates,  // runs of 16 equal values, keys half present
  kAscending,   // random keys, half present, in ascending order
  kHotWindow,   // keys from a window of 1,024 elements, half present
};

constexpr std::int32_t kRun = 16;
constexpr std::int32_t kWindow = 1024;

struct Workload {
  std::vector<std::int32_t> items;
  std::vector<std::int32_t> keys;
  bool answeredRight = true;  // both searches answer every key right
};

// Returns true when `search` answers every key of `load` as the contract asks: -1 for a key
// that the array lacks, else an index that holds the key.
template <Search search>
bool answersEveryKey(const Workload& load) {
  const auto size = static_cast<std::int32_t>(load.items.size());
  return std::all_of(load.keys.begin(), load.keys.end(), [&load, size](std::int32_t key) {
    const std::int32_t result = search(load.items.data(), size, key);
    if (!std::binary_search(load.items.begin(), load.items.end(), key)) {
      return result == -1;
    }
    return result >= 0 && result < size && load.items[static_cast<std::size_t>(result)] == key;
  });
}

// Returns true when binarySearchEach answers every key of `load` as binarySearch does.
bool batchAnswersAsSingle(const Workload& load) {
  const auto size = static_cast<std::int32_t>(load.items.size());
  std::vector<std::int32_t> results(load.keys.size());
  static_cast<void>(
      binsearch::binarySearchEach(load.items.data(), 0, size - 1, load.keys, results));
  for (std::size_t k = 0; k < load.keys.size(); ++k) {
    if (results[k] != binarySearchAll(load.items.data(), size, load.keys[k])) {
      return false;
    }
  }
  return true;
}

// Builds the array and the keys of `pattern` over `size` elements, from a seed fixed by both.
// Element i holds 2 * i (2 * (i / 16) for duplicates), so even keys are present, odd ones not.
Workload makeWorkload(Pattern pattern, std::int32_t size) {
  Workload load;
  const std::int32_t run = pattern == Pattern::kDuplicates ? kRun : 1;
  load.items.resize(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i) {
    load.items[static_cast<std::size_t>(i)] = 2 * (i / run);
  }
  std::mt19937 engine(static_cast<std::mt19937::result_type>(size) * 8 +
                      static_cast<std::mt19937::result_type>(pattern));
  const std::int32_t values = (size - 1) / run + 1;
  std::int32_t first = 0;
  std::int32_t count = values;
  if (pattern == Pattern::kHotWindow && values > kWindow) {
    first = std::uniform_int_distribution<std::int32_t>(0, values - kWindow)(engine);
    count = kWindow;
  }
  std::uniform_int_distribution<std::int32_t> value(first, first + count - 1);
  load.keys.resize(kKeyCount);
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    const bool absent = pattern != Pattern::kPresent && k % 2 == 1;
    load.keys[k] = 2 * value(engine) + (absent ? 1 : 0);
  }
  if (pattern == Pattern::kAscending) {
    std::sort(load.keys.begin(), load.keys.end());
  } else {
    std::shuffle(load.keys.begin(), load.keys.end(), engine);
  }
  load.answeredRight = answersEveryKey<binarySearchAll>(load) &&
                       answersEveryKey<lowerBoundSearch>(load) && batchAnswersAsSingle(load);
  return load;
}

// Returns the workload of `pattern` at `state`'s size, built and checked once and then shared
// by the repetitions; marks `state` as failed and returns null if a search answers wrong.
const Workload* checkedWorkload(benchmark::State& state, Pattern pattern) {
  static std::map<std::pair<Pattern, std::int64_t>, Workload> cache;
  const auto size = static_cast<std::int32_t>(state.range(0));
  auto entry = cache.find({pattern, size});
  if (entry == cache.end()) {
    entry = cache.emplace(std::pair{pattern, size}, makeWorkload(pattern, size)).first;
  }
  if (!entry->second.answeredRight) {
    state.SkipWithError("wrong answer");
    return nullptr;
  }
  return &entry->second;
}

// Times `search` over `count` keys from `first` and returns the nanoseconds taken. `search` is
// a template argument so that the loop calls it as user code would: directly.
template <Search search>
double timeBlock(const Workload& load, std::size_t first, std::size_t count) {
  const auto size = static_cast<std::int32_t>(load.items.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t k = first; k < first + count; ++k) {
    benchmark::DoNotOptimize(search(load.items.data(), size, load.keys[k]));
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Times binarySearchEach over `count` keys from `first` and returns the nanoseconds taken.
double timeBatch(const Workload& load, std::size_t first, std::size_t count,
                 std::span<std::int32_t> results) {
  const auto size = static_cast<std::int32_t>(load.items.size());
  const auto start = std::chrono::steady_clock::now();
  static_cast<void>(binsearch::binarySearchEach(
      load.items.data(), 0, size - 1, std::span(load.keys).subspan(first, count), results));
  benchmark::DoNotOptimize(results.data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Runs binarySearch, std::lower_bound and binarySearchEach in turn over blocks of keys, each
// going first in turn, so that all meet the same state of the machine; this pairing makes their
// ratios far steadier than those of separate runs. The counters give each one's time per
// search, and binarySearch's and the batch's ratios to std::lower_bound.
void BM_sideBySide(benchmark::State& state, Pattern pattern) {
  const Workload* load = checkedWorkload(state, pattern);
  if (load == nullptr) {
    return;
  }
  std::vector<std::int32_t> results(kBlock);
  std::array<double, 3> totals{};
  std::size_t next = 0;
  std::size_t turn = 0;
  // The loop variable only paces the iterations.
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Each search gets its own block of keys, so none runs on paths another just cached.
    for (std::size_t k = 0; k < totals.size(); ++k) {
      const std::size_t which = (turn + k) % totals.size();
      const std::size_t first = next + k * kBlock;
      totals[which] += which == 0   ? timeBlock<binarySearchAll>(*load, first, kBlock)
                       : which == 1 ? timeBlock<lowerBoundSearch>(*load, first, kBlock)
                                    : timeBatch(*load, first, kBlock, results);
    }
    turn = (turn + 1) % totals.size();
    next = (next + totals.size() * kBlock) % (kKeyCount - totals.size() * kBlock);
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["binarySearch_ns"] = totals[0] / searches;
  state.counters["lower_bound_ns"] = totals[1] / searches;
  state.counters["batch_ns"] = totals[2] / searches;
  state.counters["ratio"] = totals[0] / totals[1];
  state.counters["batch_ratio"] = totals[2] / totals[1];
}

// Runs the single search's two forms side by side on random keys, half present, as above; the
// ratio is the time with prefetches over the time without.
void BM_prefetch(benchmark::State& state) {
  const Workload* load = checkedWorkload(state, Pattern::kRandom);
  if (load == nullptr) {
    return;
  }
  double plain = 0;
  double prefetching = 0;
  std::size_t next = 0;
  bool plainFirst = true;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    if (plainFirst) {
      plain += timeBlock<formSearch<false>>(*load, next, kBlock);
      prefetching += timeBlock<formSearch<true>>(*load, next + kBlock, kBlock);
    } else {
      prefetching += timeBlock<formSearch<true>>(*load, next, kBlock);
      plain += timeBlock<formSearch<false>>(*load, next + kBlock, kBlock);
    }
    plainFirst = !plainFirst;
    next = (next + 2 * kBlock) % kKeyCount;
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["plain_ns"] = plain / searches;
  state.counters["prefetching_ns"] = prefetching / searches;
  state.counters["ratio"] = prefetching / plain;
}

// Every pattern runs over the same sizes, from 16 to 2^24 elements, powers of two and not.
void sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size :
       {16, 100, 1000, 4096, 30000, 65536, 1000000, 4194304, 10000000, 16777216}) {
    benchmark->Arg(size);
  }
}

BENCHMARK_CAPTURE(BM_sideBySide, random, Pattern::kRandom)->Apply(sizes);
BENCHMARK_CAPTURE(BM_sideBySide, present, Pattern::kPresent)->Apply(sizes);
BENCHMARK_CAPTURE(BM_sideBySide, duplicates, Pattern::kDuplicates)->Apply(sizes);
BENCHMARK_CAPTURE(BM_sideBySide, ascending, Pattern::kAscending)->Apply(sizes);
BENCHMARK_CAPTURE(BM_sideBySide, hot_window, Pattern::kHotWindow)->Apply(sizes);
// Powers of two from 2^14 to 2^28 elements (1 GiB, past this machine's L3), and the points
// halfway between them up to 2^26.
BENCHMARK(BM_prefetch)->Apply([](benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t size = std::int64_t{1} << 14; size <= (std::int64_t{1} << 28); size *= 2) {
    benchmark->Arg(size);
    if (size <= (std::int64_t{1} << 25)) {
      benchmark->Arg(size / 2 * 3);
    }
  }
});

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Results are compared across compilers, so the JSON says which one, and how it was asked to
  // optimize, beside the machine it ran on.
  bench_context::record();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
