#pragma once

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace neighbours {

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

}  // namespace neighbours
