#pragma once

// The data of the benchmarks that run StaticIndex in fresh processes (index_build, index_file).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace index_data {

template <class T>
struct Data {
  std::vector<T> items;
  std::vector<T> keys;
};

// Returns `count` ascending elements spread over most of T's range, with random gaps (no sort
// needed), and `keys` keys drawn uniformly between the first element and the last.
template <class T>
Data<T> ascendingWithGaps(std::size_t count, std::size_t keys, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const std::uint64_t span = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) -
                             static_cast<std::uint64_t>(std::numeric_limits<T>::min());
  const std::uint64_t gap = std::max<std::uint64_t>(span / count, 2);
  Data<T> data{std::vector<T>(count), std::vector<T>(keys)};
  T value = std::numeric_limits<T>::min();
  for (T& item : data.items) {
    item = value;
    value = static_cast<T>(value + static_cast<T>(1 + random() % (gap - 1)));
  }
  std::uniform_int_distribution<T> draw(data.items.front(), data.items.back());
  std::generate(data.keys.begin(), data.keys.end(), [&] { return draw(random); });
  return data;
}

}  // namespace index_data
