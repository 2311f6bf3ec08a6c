// Includes every public header and calls each function over every element type, so that one
// translation unit instantiates the library the way a user's code does. It is compiled with
// the strictest warnings of each compiler, as an error (tests/CMakeLists.txt), and clang-tidy
// checks the headers through it, static analyzer included.
#include <binary_search/batch_shape.h>
#include <binary_search/binary_search.h>
#include <binary_search/bounds.h>
#include <binary_search/concepts.h>
#include <binary_search/ranges.h>
#include <binary_search/static_index.h>
#include <binary_search/static_index_view.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T>
struct Record {
  T key;
  std::int64_t payload;
};

// Calls every search over `items`, ascending, with `key`, and sums the answers.
template <class T, class K>
std::ptrdiff_t searchAll(const std::vector<T>& items, K key) {
  std::vector<Record<T>> records(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    records[i].key = items[i];
  }
  const std::array<K, 2> keys{key, key};
  std::array<std::ptrdiff_t, 2> results{};
  std::ptrdiff_t sum = binsearch::lowerBound(items, key) + binsearch::upperBound(items, key) +
                       binsearch::binarySearch(items, key) +
                       binsearch::lowerBound(records, key, {}, &Record<T>::key) +
                       binsearch::binarySearch(items, key, std::greater<>{});
  sum += static_cast<std::ptrdiff_t>(binsearch::lowerBoundEach(items, keys, results) +
                                     binsearch::upperBoundEach(items, keys, results) +
                                     binsearch::binarySearchEach(items, keys, results));
  sum += binsearch::ranges::lower_bound(items, key) - items.begin();
  sum += binsearch::ranges::upper_bound(items.begin(), items.end(), key) - items.begin();
  sum += binsearch::ranges::binary_search(records, key, {}, &Record<T>::key) ? 1 : 0;
  return sum;
}

// Builds, writes, opens and queries an index of `items`, and sums the answers.
template <class T, class K>
std::ptrdiff_t indexAll(const std::vector<T>& items, K key) {
  const binsearch::StaticIndex<T> index{std::span<const T>(items)};
  std::ostringstream out(std::ios::binary);
  index.write(out);
  std::istringstream in(out.str(), std::ios::binary);
  const binsearch::StaticIndex<T> back =
      binsearch::StaticIndex<T>::read(in, binsearch::Pages::kSmall);
  const binsearch::StaticIndexView<T> view = back.view();
  const std::array<K, 2> keys{key, key};
  std::array<std::ptrdiff_t, 2> results{};
  std::ptrdiff_t sum = index.lowerBound(key) + index.upperBound(key) + view.lowerBound(key) +
                       index.binarySearch(key) + (view.contains(key) ? 1 : 0);
  const auto [lower, upper] = index.equalRange(key);
  sum += upper - lower;
  sum += index.template lowerBound<binsearch::BlockSearch::kPlain>(key);
  sum += static_cast<std::ptrdiff_t>(index.lowerBoundEach(keys, results) +
                                     view.upperBoundEach(keys, results) + index.size() +
                                     index.bytes());
  return sum;
}

template <class T>
std::ptrdiff_t everyCall() {
  const std::vector<T> items{T{1}, T{2}, T{2}, T{7}};
  return searchAll(items, T{2}) + searchAll(items, 2.5) + searchAll(items, -1) +
         indexAll(items, T{2}) + indexAll(items, 2.5);
}

}  // namespace

// Returns the sum of every call's answers, so that none is optimized away.
std::ptrdiff_t publicHeadersEveryCall();
std::ptrdiff_t publicHeadersEveryCall() {
  const std::array<std::int32_t, 5> items{2, 3, 4, 10, 40};
  const std::array<std::int32_t, 2> keys{10, 5};
  std::array<std::int32_t, 2> results{};
  std::array<std::ptrdiff_t, 2> wide{};
  std::ptrdiff_t sum = binsearch::binarySearch(items.data(), 0, 4, 10) +
                       binsearch::binarySearch(std::span(items), 5);
  sum += static_cast<std::ptrdiff_t>(
      binsearch::binarySearchEach(items.data(), 0, 4, keys, results) +
      binsearch::binarySearchEach(std::span<const std::int32_t>(items), keys, wide));
  sum += binsearch::blockSearchRuns(binsearch::BlockSearch::kPlain) ? 1 : 0;
  return sum + everyCall<std::int8_t>() + everyCall<std::uint8_t>() + everyCall<std::int16_t>() +
         everyCall<std::uint16_t>() + everyCall<std::int32_t>() + everyCall<std::uint32_t>() +
         everyCall<std::int64_t>() + everyCall<std::uint64_t>() + everyCall<float>() +
         everyCall<double>();
}
