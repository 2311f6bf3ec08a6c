#pragma once

// The sorted arrays and the keys that the tests of every element type search: T's edge values,
// arrays drawn from them with duplicates, and the keys at and next to every element.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace sorted_data {

// Returns the values that the searches of T must get right: the extremes, the values next to
// them and to zero, and for the floating types both zeros, the infinities and the smallest
// subnormal.
template <class T>
std::vector<T> edgeValues() {
  using Limits = std::numeric_limits<T>;
  std::vector<T> values{Limits::lowest(),
                        static_cast<T>(Limits::lowest() + 1),
                        T{0},
                        T{1},
                        T{2},
                        T{3},
                        static_cast<T>(Limits::max() - 1),
                        Limits::max()};
  if constexpr (std::is_signed_v<T>) {
    values.push_back(T{-1});
    values.push_back(T{-2});
  }
  if constexpr (std::is_floating_point_v<T>) {
    for (const T value : {-T{0}, T{0.5}, T{-2.5}, Limits::denorm_min(), -Limits::denorm_min(),
                          Limits::infinity(), -Limits::infinity()}) {
      // A loop, not insert(): g++ 12 warned of bounds in insert's copy of the list.
      // cppcheck-suppress useStlAlgorithm
      values.push_back(value);
    }
  }
  return values;
}

// Returns a sorted array of `size` values drawn from the edge values and a few small ones, so
// that duplicates, runs and extremes all occur.
template <class T>
std::vector<T> sortedArray(std::size_t size, std::mt19937& engine) {
  const std::vector<T> edges = edgeValues<T>();
  std::uniform_int_distribution<std::size_t> pick(0, edges.size() + 5);
  std::vector<T> items(size);
  for (T& item : items) {
    const std::size_t choice = pick(engine);
    item = choice < edges.size() ? edges[choice] : static_cast<T>(choice - edges.size() + 4);
  }
  std::sort(items.begin(), items.end());
  return items;
}

// Appends to `keys` every element of `items` and the values of T next to it, below and above
// (where T has them), so that a search is asked of each element's edges.
template <class T>
void appendNeighbours(const std::vector<T>& items, std::vector<T>& keys) {
  for (const T item : items) {
    keys.push_back(item);
    if constexpr (std::is_floating_point_v<T>) {
      keys.push_back(std::nextafter(item, std::numeric_limits<T>::infinity()));
      keys.push_back(std::nextafter(item, -std::numeric_limits<T>::infinity()));
    } else {
      if (item != std::numeric_limits<T>::max()) {
        keys.push_back(static_cast<T>(item + 1));
      }
      if (item != std::numeric_limits<T>::lowest()) {
        keys.push_back(static_cast<T>(item - 1));
      }
    }
  }
}

// Returns the keys to ask of `items`: every edge value, every element and the values next to
// it, and both NaNs for the floating types.
template <class T>
std::vector<T> keysFor(const std::vector<T>& items) {
  std::vector<T> keys = edgeValues<T>();
  appendNeighbours(items, keys);
  if constexpr (std::is_floating_point_v<T>) {
    keys.push_back(std::numeric_limits<T>::quiet_NaN());
    keys.push_back(-std::numeric_limits<T>::quiet_NaN());
  }
  return keys;
}

}  // namespace sorted_data
