// StaticIndex and StaticIndexView answer queries from many threads at once: the queries are
// const and touch no mutable state. The tsan workflow runs this under ThreadSanitizer, which
// reports any two threads that touch the same memory without order, one of them writing.
#include <binary_search/static_index.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "index_files.h"

namespace {

using binsearch::StaticIndex;
using binsearch::StaticIndexView;

// Returns how many of `keys` that `searcher` answers unlike the standard algorithms over `items`,
// each key one at a time and in a batch.
template <class Searcher>
std::size_t wrongAnswers(const Searcher& searcher, const std::vector<std::int64_t>& items,
                         const std::vector<std::int64_t>& keys) {
  std::vector<std::ptrdiff_t> lower(keys.size());
  std::vector<std::ptrdiff_t> upper(keys.size());
  std::size_t wrong = 0;
  wrong += searcher.lowerBoundEach(keys, lower) != keys.size();
  wrong += searcher.upperBoundEach(keys, upper) != keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto first = std::lower_bound(items.begin(), items.end(), keys[i]) - items.begin();
    const auto past = std::upper_bound(items.begin(), items.end(), keys[i]) - items.begin();
    wrong += searcher.lowerBound(keys[i]) != first;
    wrong += lower[i] != first;
    wrong += searcher.upperBound(keys[i]) != past;
    wrong += upper[i] != past;
  }
  return wrong;
}

TEST(StaticIndexThreads, QueriesFromManyThreadsAtOnceOverOneIndexAndOneView) {
  constexpr std::size_t kThreads = 4;
  std::mt19937_64 engine(42);
  std::uniform_int_distribution<std::int64_t> value(-1'000'000, 1'000'000);
  std::vector<std::int64_t> items(100'000);
  std::generate(items.begin(), items.end(), [&] { return value(engine); });
  std::sort(items.begin(), items.end());
  const StaticIndex<std::int64_t> index{std::span<const std::int64_t>(items)};
  const index_files::Aligned file(index_files::fileOf(index));
  const StaticIndexView<std::int64_t> view(file.bytes());

  std::vector<std::vector<std::int64_t>> keys(kThreads, std::vector<std::int64_t>(20'000));
  for (auto& ofThread : keys) {
    std::generate(ofThread.begin(), ofThread.end(), [&] { return value(engine); });
  }
  std::vector<std::size_t> wrong(kThreads * 2);  // each thread writes its own two
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      wrong[t * 2] = wrongAnswers(index, items, keys[t]);
      wrong[t * 2 + 1] = wrongAnswers(view, items, keys[t]);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t * 2], 0U) << "thread " << t << ", the index";
    EXPECT_EQ(wrong[t * 2 + 1], 0U) << "thread " << t << ", the view";
  }
}

}  // namespace
