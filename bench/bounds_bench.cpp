// Times lowerBound against std::lower_bound answering the same question, and lowerBoundEach
// against a loop of std::lower_bound, side by side, for int32, int64, uint32, float and
// double elements, on random and ascending keys, from 1,000 to 2^24 elements; and the same with
// a comparator or a projection (arrays in descending order, records searched by a member)
// against std::ranges::lower_bound with the same ones; and the bounds' loop prefetching 0 to 3
// steps ahead against std::ranges::lower_bound, from 1 MiB to 2^26 elements; and the static
// index's queries.
#include <benchmark/benchmark.h>
#include <binary_search/binary_search.h>
#include <binary_search/bounds.h>
#include <binary_search/static_index.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "context.h"

namespace {

// Enough keys that their paths through the largest array do not fit in the caches.
constexpr std::size_t kKeyCount = std::size_t{1} << 20;
// Keys are timed in alternating blocks of this many, one block for each search.
constexpr std::size_t kBlock = 256;

enum class Pattern { kRandom, kAscending };

// Element i holds 2 * i; the keys are drawn from -1 to 2 * size, so that half are present and
// some lie below and above every element.
template <class T>
struct Workload {
  std::vector<T> items;
  std::vector<T> keys;
  bool answeredRight = true;
};

template <class T>
Workload<T> makeWorkload(Pattern pattern, std::int64_t size) {
  Workload<T> load;
  load.items.resize(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < load.items.size(); ++i) {
    load.items[i] = static_cast<T>(2 * i);
  }
  std::mt19937_64 engine(static_cast<std::uint64_t>(size) * 2 +
                         static_cast<std::uint64_t>(pattern));
  std::uniform_int_distribution<std::int64_t> value(-1, 2 * size);
  load.keys.resize(kKeyCount);
  std::generate(load.keys.begin(), load.keys.end(), [&] {
    const std::int64_t key = value(engine);
    // Unsigned elements get no key below them.
    return static_cast<T>(std::is_signed_v<T> ? key : std::max<std::int64_t>(key, 0));
  });
  if (pattern == Pattern::kAscending) {
    std::sort(load.keys.begin(), load.keys.end());
  }
  std::vector<std::ptrdiff_t> results(load.keys.size());
  static_cast<void>(binsearch::lowerBoundEach(load.items, load.keys, results));
  for (std::size_t k = 0; k < load.keys.size(); ++k) {
    const auto expected =
        std::lower_bound(load.items.begin(), load.items.end(), load.keys[k]) - load.items.begin();
    if (binsearch::lowerBound(load.items, load.keys[k]) != expected || results[k] != expected) {
      load.answeredRight = false;
      break;
    }
  }
  return load;
}

// Returns the workload of `state`'s size, built and checked once for all its repetitions (only
// the latest is kept: the largest take up to 256 MiB), or null after marking `state` failed.
template <class T>
const Workload<T>* checkedWorkload(benchmark::State& state, Pattern pattern) {
  static Workload<T> cached;
  static std::pair<Pattern, std::int64_t> cachedFor{Pattern::kRandom, -1};
  if (cachedFor != std::pair{pattern, state.range(0)}) {
    cached = makeWorkload<T>(pattern, state.range(0));
    cachedFor = {pattern, state.range(0)};
  }
  if (!cached.answeredRight) {
    state.SkipWithError("wrong answer");
    return nullptr;
  }
  return &cached;
}

template <class Clock = std::chrono::steady_clock>
double since(typename Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The three ways to answer a block of keys, each timed in nanoseconds.
template <class T>
double timeStandard(const Workload<T>& load, std::span<const T> keys) {
  const auto start = std::chrono::steady_clock::now();
  for (const T key : keys) {
    benchmark::DoNotOptimize(std::lower_bound(load.items.begin(), load.items.end(), key));
  }
  return since(start);
}

template <class T>
double timeSingle(const Workload<T>& load, std::span<const T> keys) {
  const auto start = std::chrono::steady_clock::now();
  for (const T key : keys) {
    benchmark::DoNotOptimize(binsearch::lowerBound(load.items, key));
  }
  return since(start);
}

template <class T>
double timeBatch(const Workload<T>& load, std::span<const T> keys,
                 std::span<std::ptrdiff_t> results) {
  const auto start = std::chrono::steady_clock::now();
  static_cast<void>(binsearch::lowerBoundEach(load.items, keys, results));
  benchmark::DoNotOptimize(results.data());
  benchmark::ClobberMemory();
  return since(start);
}

// Runs `standard`, `single` and `batch`, each answering a block of keys and returning the
// nanoseconds it took, in turn over blocks of `keys`, each going first in turn, as
// binary_search_bench does. The counters give each one's time per key, and the single search's
// and the batch's ratios to the standard one.
template <class T, class Standard, class Single, class Batch>
void timeSideBySide(benchmark::State& state, const std::vector<T>& keys, Standard standard,
                    Single single, Batch batch) {
  std::array<double, 3> totals{};
  std::size_t next = 0;
  std::size_t turn = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (std::size_t k = 0; k < totals.size(); ++k) {
      const std::size_t which = (turn + k) % totals.size();
      const auto block = std::span<const T>(keys).subspan(next + k * kBlock, kBlock);
      totals[which] += which == 0 ? standard(block) : which == 1 ? single(block) : batch(block);
    }
    turn = (turn + 1) % totals.size();
    next = (next + totals.size() * kBlock) % (kKeyCount - totals.size() * kBlock);
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["lower_bound_ns"] = totals[0] / searches;
  state.counters["lowerBound_ns"] = totals[1] / searches;
  state.counters["batch_ns"] = totals[2] / searches;
  state.counters["ratio"] = totals[1] / totals[0];
  state.counters["batch_ratio"] = totals[2] / totals[0];
}

// Times std::lower_bound, lowerBound and lowerBoundEach side by side.
template <class T>
void BM_bounds(benchmark::State& state, Pattern pattern) {
  const Workload<T>* load = checkedWorkload<T>(state, pattern);
  if (load == nullptr) {
    return;
  }
  std::vector<std::ptrdiff_t> results(kBlock);
  timeSideBySide(
      state, load->keys, [load](std::span<const T> keys) { return timeStandard(*load, keys); },
      [load](std::span<const T> keys) { return timeSingle(*load, keys); },
      [load, &results](std::span<const T> keys) { return timeBatch(*load, keys, results); });
}

// The layouts searched with a comparator or a projection: the workload's elements in
// descending order by std::greater<>, and in records of 16 or 32 bytes by their member `key`.
template <class T>
struct Descending {
  using Element = T;
  using Items = std::vector<T>;
  static Items arrange(const std::vector<T>& ascending) {
    return {ascending.rbegin(), ascending.rend()};
  }
  static constexpr std::greater<> kComp{};
  static constexpr std::identity kProj{};
};
template <class T, std::size_t kBytes>
struct Record {
  T key{};
  std::array<char, kBytes - sizeof(T)> payload{};
};
template <class T, std::size_t kBytes>
struct ByMember {
  using Element = T;
  using Items = std::vector<Record<T, kBytes>>;
  static Items arrange(const std::vector<T>& ascending) {
    Items records(ascending.size());
    for (std::size_t i = 0; i < ascending.size(); ++i) {
      records[i].key = ascending[i];
    }
    return records;
  }
  static constexpr std::ranges::less kComp{};
  static constexpr T Record<T, kBytes>::*kProj = &Record<T, kBytes>::key;
};
static_assert(sizeof(Record<std::int64_t, 16>) == 16 && sizeof(Record<double, 32>) == 32);

// Times std::ranges::lower_bound, lowerBound and lowerBoundEach side by side, with the layout's
// comparator and projection.
template <class Layout>
void BM_ordered(benchmark::State& state, Pattern pattern) {
  using T = typename Layout::Element;
  const Workload<T>* load = checkedWorkload<T>(state, pattern);
  if (load == nullptr) {
    return;
  }
  static typename Layout::Items items;
  static std::pair<Pattern, std::int64_t> arrangedFor{Pattern::kRandom, -1};
  static bool answeredRight = true;
  const auto comp = Layout::kComp;
  const auto proj = Layout::kProj;
  if (arrangedFor != std::pair{pattern, state.range(0)}) {
    items = Layout::arrange(load->items);
    arrangedFor = {pattern, state.range(0)};
    std::vector<std::ptrdiff_t> results(load->keys.size());
    static_cast<void>(binsearch::lowerBoundEach(items, load->keys, results, comp, proj));
    answeredRight = true;
    for (std::size_t k = 0; k < load->keys.size() && answeredRight; ++k) {
      const auto expected =
          std::ranges::lower_bound(items, load->keys[k], comp, proj) - items.begin();
      answeredRight = binsearch::lowerBound(items, load->keys[k], comp, proj) == expected &&
                      results[k] == expected;
    }
  }
  if (!answeredRight) {
    state.SkipWithError("wrong answer");
    return;
  }
  std::vector<std::ptrdiff_t> results(kBlock);
  timeSideBySide(
      state, load->keys,
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        for (const T key : keys) {
          benchmark::DoNotOptimize(std::ranges::lower_bound(items, key, comp, proj));
        }
        return since(start);
      },
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        for (const T key : keys) {
          benchmark::DoNotOptimize(binsearch::lowerBound(items, key, comp, proj));
        }
        return since(start);
      },
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        static_cast<void>(binsearch::lowerBoundEach(items, keys, results, comp, proj));
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
        return since(start);
      });
}

// Runs each of `forms`, callables that answer one key, over its own block of `keys` in every
// round, the blocks passing from form to form in turn, as BM_indexShapes does; returns each
// form's total nanoseconds.
template <class T, class... Forms>
std::array<double, sizeof...(Forms)> timeInTurn(benchmark::State& state, const std::vector<T>& keys,
                                                const std::tuple<Forms...>& forms) {
  constexpr std::size_t kForms = sizeof...(Forms);
  std::array<double, kForms> totals{};
  std::size_t next = 0;
  std::size_t turn = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::size_t which = 0;
    std::apply(
        [&](const auto&... form) {
          (
              [&](const auto& answer) {
                const std::size_t slot = (turn + which) % kForms;
                const auto block = std::span<const T>(keys).subspan(next + slot * kBlock, kBlock);
                const auto start = std::chrono::steady_clock::now();
                for (const T key : block) {
                  benchmark::DoNotOptimize(answer(key));
                }
                totals[which] += since(start);
                ++which;
              }(form),
              ...);
        },
        forms);
    turn = (turn + 1) % kForms;
    next = (next + kForms * kBlock) % (kKeyCount - kForms * kBlock);
  }
  return totals;
}

// The workload's elements themselves, in ascending order, as a caller passes them.
template <class T>
struct Ascending {
  using Element = T;
  using Items = std::vector<T>;
  static Items arrange(const std::vector<T>& ascending) { return ascending; }
  static constexpr std::ranges::less kComp{};
  static constexpr std::identity kProj{};
};

// Returns the lower bound of `key` by the drop-in's loop over `n` elements of `access`, each
// step asking for the elements kAhead steps ahead (none for 0).
template <int kAhead, class T, class Access>
std::int64_t aheadBound(Access access, std::int64_t n, T key) {
  namespace detail = binsearch::detail;
  using Th = detail::ThresholdFor<false, T>;
  const Th threshold = detail::thresholdOf<false, T>(key);
  const std::int64_t base = detail::lastBase<kAhead, Th>(access, n, threshold.value);
  return base + std::int64_t{Th::before(access[base], threshold.value)};
}

// Times std::ranges::lower_bound and the drop-in's loop asking for the elements 0, 1, 2 and 3
// steps ahead, in turn over blocks of random keys, as BM_indexShapes does: the data that the
// depth and the threshold of its prefetches are chosen from. The counters give each one's ns per
// key and ratio to std::ranges::lower_bound, and the bytes of an element (a record's whole
// size), so that the tables can give the sizes in bytes.
template <class Layout>
void BM_ahead(benchmark::State& state) {
  using T = typename Layout::Element;
  const Workload<T>* load = checkedWorkload<T>(state, Pattern::kRandom);
  if (load == nullptr) {
    return;
  }
  static typename Layout::Items items;
  static std::int64_t arrangedFor = -1;
  if (arrangedFor != state.range(0)) {
    items = Layout::arrange(load->items);
    arrangedFor = state.range(0);
  }
  const auto access = binsearch::detail::accessOf(items.begin(), Layout::kProj);
  const auto n = static_cast<std::int64_t>(items.size());
  const auto standard = [&](T key) {
    return std::ranges::lower_bound(items, key, Layout::kComp, Layout::kProj) - items.begin();
  };
  const auto ahead = [&access, n](auto depth) {
    return [&access, n](T key) { return aheadBound<decltype(depth)::value>(access, n, key); };
  };
  const auto forms = std::make_tuple(
      standard, ahead(std::integral_constant<int, 0>{}), ahead(std::integral_constant<int, 1>{}),
      ahead(std::integral_constant<int, 2>{}), ahead(std::integral_constant<int, 3>{}));
  constexpr std::size_t kForms = std::tuple_size_v<decltype(forms)>;
  const bool answeredRight = std::apply(
      [&](auto... form) {
        return std::ranges::all_of(std::span<const T>(load->keys).first(kBlock),
                                   [&](T key) { return ((form(key) == standard(key)) && ...); });
      },
      forms);
  if (!answeredRight) {
    state.SkipWithError("wrong answer");
    return;
  }
  const std::array<double, kForms> totals = timeInTurn(state, load->keys, forms);
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["lower_bound_ns"] = totals[0] / searches;
  for (std::size_t depth = 0; depth + 1 < kForms; ++depth) {
    const std::string name = "ahead" + std::to_string(depth);
    state.counters[name + "_ns"] = totals[depth + 1] / searches;
    state.counters[name + "_ratio"] = totals[depth + 1] / totals[0];
  }
  state.counters["element_bytes"] = static_cast<double>(sizeof(items[0]));
}

// Times std::binary_search, binarySearch and binarySearchEach side by side: whether the array
// holds a key, the question users ask most, against the index of the first equal element. The
// answers are checked once per workload: found exactly where std::binary_search finds the key,
// at the first equal element, and the batch's the same.
template <class T>
void BM_find(benchmark::State& state, Pattern pattern) {
  const Workload<T>* load = checkedWorkload<T>(state, pattern);
  if (load == nullptr) {
    return;
  }
  static std::pair<Pattern, std::int64_t> checkedFor{Pattern::kRandom, -1};
  static bool answeredRight = true;
  if (checkedFor != std::pair{pattern, state.range(0)}) {
    checkedFor = {pattern, state.range(0)};
    std::vector<std::ptrdiff_t> results(load->keys.size());
    static_cast<void>(binsearch::binarySearchEach(load->items, load->keys, results));
    answeredRight = true;
    for (std::size_t k = 0; k < load->keys.size() && answeredRight; ++k) {
      const T key = load->keys[k];
      const auto lower = std::lower_bound(load->items.begin(), load->items.end(), key);
      const std::ptrdiff_t expected = lower != load->items.end() && *lower == key
                                          ? lower - load->items.begin()
                                          : std::ptrdiff_t{-1};
      answeredRight =
          binsearch::binarySearch(load->items, key) == expected && results[k] == expected &&
          std::binary_search(load->items.begin(), load->items.end(), key) == (expected >= 0);
    }
  }
  if (!answeredRight) {
    state.SkipWithError("wrong answer");
    return;
  }
  std::vector<std::ptrdiff_t> results(kBlock);
  timeSideBySide(
      state, load->keys,
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        for (const T key : keys) {
          benchmark::DoNotOptimize(std::binary_search(load->items.begin(), load->items.end(), key));
        }
        return since(start);
      },
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        for (const T key : keys) {
          benchmark::DoNotOptimize(binsearch::binarySearch(load->items, key));
        }
        return since(start);
      },
      [&](std::span<const T> keys) {
        const auto start = std::chrono::steady_clock::now();
        static_cast<void>(binsearch::binarySearchEach(load->items, keys, results));
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
        return since(start);
      });
}

// Runs lowerBoundEach in groups of kLanes forced at every size, side by side with a loop of
// lowerBound, on random keys: where the groups start to pay, for each compiler. The ratio is
// the groups' time over the loop's.
template <class T, std::size_t kLanes>
void BM_groups(benchmark::State& state) {
  const Workload<T>* load = checkedWorkload<T>(state, Pattern::kRandom);
  if (load == nullptr) {
    return;
  }
  using Shape = binsearch::BatchShape<kLanes, 0>;
  std::vector<std::ptrdiff_t> results(kBlock);
  double single = 0;
  double grouped = 0;
  std::size_t next = 0;
  bool singleFirst = true;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const auto first = std::span<const T>(load->keys).subspan(next, kBlock);
    const auto second = std::span<const T>(load->keys).subspan(next + kBlock, kBlock);
    const auto timeGroups = [&](std::span<const T> keys) {
      const auto start = std::chrono::steady_clock::now();
      static_cast<void>(binsearch::lowerBoundEach<Shape>(load->items, keys, results));
      benchmark::DoNotOptimize(results.data());
      benchmark::ClobberMemory();
      return since(start);
    };
    single += timeSingle(*load, singleFirst ? first : second);
    grouped += timeGroups(singleFirst ? second : first);
    singleFirst = !singleFirst;
    next = (next + 2 * kBlock) % (kKeyCount - 2 * kBlock);
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["single_ns"] = single / searches;
  state.counters["groups_ns"] = grouped / searches;
  state.counters["ratio"] = grouped / single;
}

// From 1,000 to 2^24 elements, powers of two and not, on both sides of 2^20.
void sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {1000, 30000, 1000000, 1048576, 10000000, 16777216}) {
    benchmark->Arg(size);
  }
}

// Runs std::lower_bound, StaticIndex::lowerBound, StaticIndex::lowerBoundEach (by default, and
// forced to the base block search and to AVX2), binsearch::lowerBound and lowerBoundEach in
// turn over blocks of keys, as BM_bounds does, over an index built once per workload. The
// counters give each one's time per key, the index's and its batch's ratios to
// std::lower_bound, the build's time per element and bytes() over the elements' own size.
template <class T>
void BM_index(benchmark::State& state, Pattern pattern) {
  const Workload<T>* load = checkedWorkload<T>(state, pattern);
  if (load == nullptr) {
    return;
  }
  const auto built = std::chrono::steady_clock::now();
  const binsearch::StaticIndex<T> index(load->items);
  const double buildNs = since(built);
  std::vector<std::ptrdiff_t> results(kBlock);
  std::vector<std::ptrdiff_t> expected(kBlock);
  // The index's queries by default (the run-time choice), forced to the base form (SSE2 on
  // x86-64) and forced to AVX2, which runs where the processor has it.
  constexpr auto kAvx2 = binsearch::BlockSearch::kAvx2;
  constexpr auto kBase = binsearch::detail::kBaseSearch;
  const bool avx2 = binsearch::blockSearchRuns(kAvx2);
  const std::vector<std::size_t> run = avx2 ? std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}
                                            : std::vector<std::size_t>{0, 1, 2, 3, 4, 7, 8};
  const std::size_t forms = run.size();
  std::array<double, 9> totals{};
  std::size_t next = 0;
  std::size_t turn = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (std::size_t k = 0; k < forms; ++k) {
      const std::size_t which = run[(turn + k) % forms];
      const auto keys = std::span<const T>(load->keys).subspan(next + k * kBlock, kBlock);
      const auto start = std::chrono::steady_clock::now();
      switch (which) {
        case 0:
          totals[0] += timeStandard(*load, keys);
          break;
        case 1:
          for (const T key : keys) {
            benchmark::DoNotOptimize(index.lowerBound(key));
          }
          totals[1] += since(start);
          break;
        case 2:
          static_cast<void>(index.lowerBoundEach(keys, results));
          benchmark::DoNotOptimize(results.data());
          benchmark::ClobberMemory();
          totals[2] += since(start);
          break;
        case 3:
          totals[3] += timeSingle(*load, keys);
          break;
        case 4:
          totals[4] += timeBatch(*load, keys, results);
          break;
        case 5:
          if constexpr (binsearch::blockSearchCompiles(kAvx2)) {
            for (const T key : keys) {
              benchmark::DoNotOptimize(index.template lowerBound<kAvx2>(key));
            }
          }
          totals[5] += since(start);
          break;
        case 6:
          if constexpr (binsearch::blockSearchCompiles(kAvx2)) {
            static_cast<void>(index.template lowerBoundEach<kAvx2>(keys, results));
          }
          benchmark::DoNotOptimize(results.data());
          benchmark::ClobberMemory();
          totals[6] += since(start);
          break;
        case 7:
          for (const T key : keys) {
            benchmark::DoNotOptimize(index.template lowerBound<kBase>(key));
          }
          totals[7] += since(start);
          break;
        default:
          static_cast<void>(index.template lowerBoundEach<kBase>(keys, results));
          benchmark::DoNotOptimize(results.data());
          benchmark::ClobberMemory();
          totals[8] += since(start);
          break;
      }
    }
    turn = (turn + 1) % forms;
    next = (next + forms * kBlock) % (kKeyCount - forms * kBlock);
  }
  // The index answers as lowerBoundEach does, checked once on the first block of keys.
  static_cast<void>(index.lowerBoundEach(std::span<const T>(load->keys).first(kBlock), results));
  static_cast<void>(binsearch::lowerBoundEach(
      load->items, std::span<const T>(load->keys).first(kBlock), expected));
  if (results != expected) {
    state.SkipWithError("the index answered wrong");
    return;
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["lower_bound_ns"] = totals[0] / searches;
  state.counters["index_ns"] = totals[1] / searches;
  state.counters["index_batch_ns"] = totals[2] / searches;
  state.counters["lowerBound_ns"] = totals[3] / searches;
  state.counters["batch_ns"] = totals[4] / searches;
  state.counters["ratio"] = totals[1] / totals[0];
  state.counters["batch_ratio"] = totals[2] / totals[0];
  if (avx2) {
    state.counters["index_avx2_ns"] = totals[5] / searches;
    state.counters["index_avx2_batch_ns"] = totals[6] / searches;
  }
  state.counters["index_base_ns"] = totals[7] / searches;
  state.counters["index_base_batch_ns"] = totals[8] / searches;
  state.counters["build_ns_per_element"] = buildNs / static_cast<double>(load->items.size());
  state.counters["bytes_ratio"] =
      static_cast<double>(index.bytes()) / static_cast<double>(load->items.size() * sizeof(T));
}

// Times StaticIndex's lowerBound, its equalRange (both bounds descending together) and the
// two bounds asked one after the other, in turn over blocks of random keys: what equalRange
// costs over one bound. The counters give each one's ns per key, and equalRange's and the two
// bounds' ratios to lowerBound's.
template <class T>
void BM_indexRange(benchmark::State& state) {
  const Workload<T>* load = checkedWorkload<T>(state, Pattern::kRandom);
  if (load == nullptr) {
    return;
  }
  const binsearch::StaticIndex<T> index(load->items);
  const auto bothBounds = [&](T key) {
    return binsearch::Bounds{index.lowerBound(key), index.upperBound(key)};
  };
  const auto forms = std::make_tuple([&](T key) { return index.lowerBound(key); },
                                     [&](T key) { return index.equalRange(key); }, bothBounds);
  if (!std::ranges::all_of(std::span<const T>(load->keys).first(kBlock),
                           [&](T key) { return index.equalRange(key) == bothBounds(key); })) {
    state.SkipWithError("equalRange answered wrong");
    return;
  }
  const auto totals = timeInTurn(state, load->keys, forms);
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  state.counters["lowerBound_ns"] = totals[0] / searches;
  state.counters["equalRange_ns"] = totals[1] / searches;
  state.counters["bounds_ns"] = totals[2] / searches;
  state.counters["ratio"] = totals[1] / totals[0];
  state.counters["bounds_ratio"] = totals[2] / totals[0];
}

// Times StaticIndex::lowerBoundEach in each of the batch's shapes in turn, over blocks of
// random keys: groups of 16 apart (each runs all the levels before the next starts), and groups
// of 4, 8, 16 and 32 interleaved across the levels. The counters give each one's ns per key.
template <class T>
void BM_indexShapes(benchmark::State& state) {
  const Workload<T>* load = checkedWorkload<T>(state, Pattern::kRandom);
  if (load == nullptr) {
    return;
  }
  const binsearch::StaticIndex<T> index(load->items);
  using binsearch::IndexShape;
  const auto shapes =
      std::make_tuple(IndexShape<16, false>{}, IndexShape<4, true>{}, IndexShape<8, true>{},
                      IndexShape<16, true>{}, IndexShape<32, true>{});
  constexpr std::size_t kShapes = std::tuple_size_v<decltype(shapes)>;
  const std::array<const char*, kShapes> names{"apart16_ns", "interleaved4_ns", "interleaved8_ns",
                                               "interleaved16_ns", "interleaved32_ns"};
  std::vector<std::ptrdiff_t> results(kBlock);
  std::array<double, kShapes> totals{};
  std::size_t next = 0;
  std::size_t turn = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::size_t k = 0;
    std::apply(
        [&](auto... shape) {
          (
              [&](auto one) {
                const std::size_t which = (turn + k) % kShapes;
                const auto keys =
                    std::span<const T>(load->keys).subspan(next + which * kBlock, kBlock);
                const auto start = std::chrono::steady_clock::now();
                static_cast<void>(
                    index.template lowerBoundEach<index.kDefaultSearch, decltype(one)>(keys,
                                                                                       results));
                benchmark::DoNotOptimize(results.data());
                benchmark::ClobberMemory();
                totals[k] += since(start);
                ++k;
              }(shape),
              ...);
        },
        shapes);
    turn = (turn + 1) % kShapes;
    next = (next + kShapes * kBlock) % (kKeyCount - kShapes * kBlock);
  }
  const auto searches = static_cast<double>(state.iterations()) * kBlock;
  for (std::size_t i = 0; i < kShapes; ++i) {
    state.counters[names[i]] = totals[i] / searches;
  }
}

// As sizes(), up to the 2 * 10^7 elements of the question that users ask.
void findSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {1000, 30000, 1000000, 1048576, 10000000, 20000000}) {
    benchmark->Arg(size);
  }
}

// From 1,000 to 2^27 elements (1 GiB of uint64).
void indexSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size :
       {1000, 30000, 65536, 1000000, 1048576, 10000000, 16777216, 67108864, 134217728}) {
    benchmark->Arg(size);
  }
}

// Registers <family>/<type>_<pattern>/<size> for both patterns of keys, each running `run`.
void registerPatterns(const std::string& family, const std::string& type,
                      void (*run)(benchmark::State&, Pattern),
                      void (*sizesOf)(benchmark::internal::Benchmark*)) {
  const std::string prefix = family + "/" + type + "_";
  for (const auto& [pattern, name] :
       {std::pair{Pattern::kRandom, "random"}, std::pair{Pattern::kAscending, "ascending"}}) {
    benchmark::RegisterBenchmark((prefix + name).c_str(), [run, pattern = pattern](
                                                              benchmark::State& state) {
      run(state, pattern);
    })->Apply(sizesOf);
  }
}

// Registers BM_ahead/<name>/<size> over 1 to 32 MiB of elements, where the prefetches start
// to pay, and over 10^6, 2 * 10^7 and 2^26 elements, where users' largest arrays lie; and
// 30,000 elements, inside the caches.
template <class Layout>
void registerAhead(const std::string& name) {
  constexpr auto kBytes = static_cast<std::int64_t>(sizeof(typename Layout::Items::value_type));
  auto* benchmark = benchmark::RegisterBenchmark(("BM_ahead/" + name).c_str(), BM_ahead<Layout>);
  benchmark->Arg(30000);
  for (const std::int64_t mebibytes : {1, 2, 4, 8, 16, 32}) {
    benchmark->Arg((mebibytes << 20) / kBytes);
  }
  for (const std::int64_t size : {1000000, 20000000, 67108864}) {
    benchmark->Arg(size);
  }
}

// Registers BM_groups/<type>_<lanes>/<size> over the sizes where the groups may start to pay.
template <class T>
void registerGroups(const std::string& type) {
  const auto groupSizes = [](benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : {1000, 4096, 30000, 65536, 262144}) {
      benchmark->Arg(size);
    }
  };
  benchmark::RegisterBenchmark(("BM_groups/" + type + "_8").c_str(), BM_groups<T, 8>)
      ->Apply(groupSizes);
  benchmark::RegisterBenchmark(("BM_groups/" + type + "_16").c_str(), BM_groups<T, 16>)
      ->Apply(groupSizes);
}

}  // namespace

int main(int argc, char** argv) {
  registerGroups<std::int32_t>("int32");
  registerGroups<double>("double");
  registerPatterns("BM_index", "int32", BM_index<std::int32_t>, indexSizes);
  registerPatterns("BM_index", "double", BM_index<double>, indexSizes);
  registerPatterns("BM_index", "uint64", BM_index<std::uint64_t>, indexSizes);
  const auto shapeSizes = [](benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : {65536, 1048576, 16777216, 134217728}) {
      benchmark->Arg(size);
    }
  };
  benchmark::RegisterBenchmark("BM_indexShapes/int32", BM_indexShapes<std::int32_t>)
      ->Apply(shapeSizes);
  benchmark::RegisterBenchmark("BM_indexShapes/uint64", BM_indexShapes<std::uint64_t>)
      ->Apply(shapeSizes);
  const auto rangeSizes = [](benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : {65536, 1048576, 16777216, 134217728}) {
      benchmark->Arg(size);
    }
  };
  benchmark::RegisterBenchmark("BM_indexRange/int32", BM_indexRange<std::int32_t>)
      ->Apply(rangeSizes);
  benchmark::RegisterBenchmark("BM_indexRange/uint64", BM_indexRange<std::uint64_t>)
      ->Apply(rangeSizes);
  registerAhead<Ascending<std::int32_t>>("int32");
  registerAhead<Ascending<std::int64_t>>("int64");
  registerAhead<Ascending<double>>("double");
  registerAhead<ByMember<std::int64_t, 16>>("int64rec16");
  registerAhead<ByMember<double, 32>>("doublerec32");
  registerPatterns("BM_bounds", "int32", BM_bounds<std::int32_t>, sizes);
  registerPatterns("BM_bounds", "int64", BM_bounds<std::int64_t>, sizes);
  registerPatterns("BM_bounds", "uint32", BM_bounds<std::uint32_t>, sizes);
  registerPatterns("BM_bounds", "float", BM_bounds<float>, sizes);
  registerPatterns("BM_bounds", "double", BM_bounds<double>, sizes);
  // Named <element><layout>, so that measure.sh --ordered keeps them apart from the rows above.
  registerPatterns("BM_bounds", "int32desc", BM_ordered<Descending<std::int32_t>>, sizes);
  registerPatterns("BM_bounds", "doubledesc", BM_ordered<Descending<double>>, sizes);
  registerPatterns("BM_bounds", "int64rec16", BM_ordered<ByMember<std::int64_t, 16>>, sizes);
  registerPatterns("BM_bounds", "doublerec32", BM_ordered<ByMember<double, 32>>, sizes);
  // binarySearch against std::binary_search, kept apart by measure.sh --find in the same way.
  registerPatterns("BM_bounds", "int32find", BM_find<std::int32_t>, findSizes);
  registerPatterns("BM_bounds", "uint64find", BM_find<std::uint64_t>, findSizes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  bench_context::record();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
