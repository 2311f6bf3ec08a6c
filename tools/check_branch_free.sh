#!/usr/bin/env bash
# Checks that the searches, as COMPILER builds them with FLAGS, take the same conditional jumps
# whatever the elements: runs them under callgrind over arrays drawn from two different seeds
# and compares how often each conditional jump in them, and in what they call, ran and was
# taken. A jump that the elements decide would count differently.
#   - binarySearch and binarySearchEach over int32 pointers, with keys drawn from the seed too
#     (so their jumps depend on neither): 1,000 elements, and 2^22 + 5, where it prefetches;
#     1,003 keys, so that a tail follows the last group.
#   - lowerBound, upperBound, binarySearch and their batch forms over every element type, with
#     keys of that type and keys of another (double over integers, int64 over floating types),
#     the same keys for both seeds: 1,000 elements, and 5 more than the size from which the
#     single searches prefetch.
#   - the same with a comparator and a projection, over every element type: in descending order
#     by std::greater<>, and over records of 16 bytes searched by a member in ascending order.
#
# Usage: tools/check_branch_free.sh COMPILER FLAGS...   (for example: g++ -O2)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_branch_free.sh COMPILER FLAGS..." 1 99 "$@"
need "$1" "g++ or clang"
need valgrind valgrind
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/driver.cpp" <<'CPP'
#include <binary_search/binary_search.h>
#include <binary_search/bounds.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

extern "C" __attribute__((noinline)) std::size_t searchedEach(
    const std::int32_t* items, std::int32_t high, std::span<const std::int32_t> keys,
    std::span<std::int32_t> results) {
  return binsearch::binarySearchEach(items, 0, high, keys, results);
}

extern "C" __attribute__((noinline)) std::int32_t searched(const std::int32_t* items,
                                                           std::int32_t high, std::int32_t key) {
  return binsearch::binarySearch(items, 0, high, key);
}

// The searches of every type, each a function of its own that callgrind collects: over `Items`,
// which `arrange` makes from the sorted elements, ordered by `comp` under `proj`.
#define SEARCHES_BY(T, Key, name, Items, arrange, comp, proj)                                  \
  extern "C" __attribute__((noinline)) std::ptrdiff_t check_lowerBound_##name(                 \
      const Items& items, Key key) {                                                           \
    return binsearch::lowerBound(items, key, comp, proj);                                      \
  }                                                                                            \
  extern "C" __attribute__((noinline)) std::ptrdiff_t check_upperBound_##name(                 \
      const Items& items, Key key) {                                                           \
    return binsearch::upperBound(items, key, comp, proj);                                      \
  }                                                                                            \
  extern "C" __attribute__((noinline)) std::ptrdiff_t check_binarySearch_##name(               \
      const Items& items, Key key) {                                                           \
    return binsearch::binarySearch(items, key, comp, proj);                                    \
  }                                                                                            \
  extern "C" __attribute__((noinline)) std::size_t check_lowerBoundEach_##name(                \
      const Items& items, const std::vector<Key>& keys, std::vector<std::ptrdiff_t>& results) { \
    return binsearch::lowerBoundEach(items, keys, results, comp, proj);                        \
  }                                                                                            \
  extern "C" __attribute__((noinline)) std::size_t check_upperBoundEach_##name(                \
      const Items& items, const std::vector<Key>& keys, std::vector<std::ptrdiff_t>& results) { \
    return binsearch::upperBoundEach(items, keys, results, comp, proj);                        \
  }                                                                                            \
  extern "C" __attribute__((noinline)) std::size_t check_binarySearchEach_##name(              \
      const Items& items, const std::vector<Key>& keys, std::vector<std::ptrdiff_t>& results) { \
    return binsearch::binarySearchEach(items, keys, results, comp, proj);                      \
  }                                                                                            \
  bool run_##name(std::mt19937& elements) {                                                    \
    return runAll<T, Key>(elements, arrange<T>, check_lowerBound_##name,                       \
                          check_upperBound_##name, check_binarySearch_##name,                  \
                          check_lowerBoundEach_##name, check_upperBoundEach_##name,            \
                          check_binarySearchEach_##name);                                      \
  }
#define SEARCHES(T, Key, name) \
  SEARCHES_BY(T, Key, name, std::vector<T>, ascending, std::ranges::less{}, std::identity{})
#define SEARCHES_DESCENDING(T, name) \
  SEARCHES_BY(T, T, name##_descending, std::vector<T>, descending, std::greater<>{}, std::identity{})
#define SEARCHES_BY_MEMBER(T, name) \
  SEARCHES_BY(T, T, name##_member, std::vector<Record<T>>, records, std::ranges::less{}, &Record<T>::key)

// The arrangements of the sorted elements: as they are, reversed, and in records.
template <class T>
std::vector<T> ascending(std::vector<T> sorted) {
  return sorted;
}
template <class T>
std::vector<T> descending(std::vector<T> sorted) {
  std::reverse(sorted.begin(), sorted.end());
  return sorted;
}
template <class T>
struct Record {
  T key;
  alignas(8) std::uint64_t payload;
};
template <class T>
std::vector<Record<T>> records(const std::vector<T>& sorted) {
  std::vector<Record<T>> made(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    made[i].key = sorted[i];
  }
  return made;
}

// Returns a value of T drawn from its whole range, or from -1,000 to 1,000 for the floating
// types.
template <class T>
T drawn(std::mt19937& engine) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::uniform_real_distribution<T>(-1000, 1000)(engine);
  } else {
    using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
    return static_cast<T>(std::uniform_int_distribution<Wide>(std::numeric_limits<T>::lowest(),
                                                              std::numeric_limits<T>::max())(engine));
  }
}

template <class T, class Key, class Arrange, class Single, class Each>
bool runAll(std::mt19937& elements, Arrange arrange, Single lower, Single upper, Single search,
            Each lowerEach, Each upperEach, Each searchEach) {
  std::mt19937 keyEngine(7);  // the same keys whatever the elements
  std::vector<Key> keys(1003);
  std::generate(keys.begin(), keys.end(), [&] { return drawn<Key>(keyEngine); });
  std::vector<std::ptrdiff_t> results(keys.size());
  const std::size_t prefetching = (std::size_t{4} << 20) / sizeof(T) + 5;
  for (const std::size_t size : {std::size_t{1000}, prefetching}) {
    // A sorted pool of 1,000 values, each repeated to fill the array: cheap to make under
    // callgrind, and different for each seed.
    std::vector<T> pool(1000);
    std::generate(pool.begin(), pool.end(), [&] { return drawn<T>(elements); });
    std::sort(pool.begin(), pool.end());
    std::vector<T> sorted(size);
    for (std::size_t i = 0; i < size; ++i) {
      sorted[i] = pool[i * pool.size() / size];
    }
    const auto items = arrange(std::move(sorted));
    for (auto [batch, single] : {std::pair{lowerEach, lower}, std::pair{upperEach, upper},
                                 std::pair{searchEach, search}}) {
      if (batch(items, keys, results) != keys.size()) {
        return false;
      }
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (single(items, keys[i]) != results[i]) {
          return false;
        }
      }
    }
  }
  return true;
}

SEARCHES(std::int8_t, std::int8_t, int8)
SEARCHES(std::uint8_t, std::uint8_t, uint8)
SEARCHES(std::int16_t, std::int16_t, int16)
SEARCHES(std::uint16_t, std::uint16_t, uint16)
SEARCHES(std::int32_t, std::int32_t, int32)
SEARCHES(std::uint32_t, std::uint32_t, uint32)
SEARCHES(std::int64_t, std::int64_t, int64)
SEARCHES(std::uint64_t, std::uint64_t, uint64)
SEARCHES(float, float, float)
SEARCHES(double, double, double)
SEARCHES(std::int8_t, double, int8_double)
SEARCHES(std::uint8_t, double, uint8_double)
SEARCHES(std::int16_t, double, int16_double)
SEARCHES(std::uint16_t, double, uint16_double)
SEARCHES(std::int32_t, double, int32_double)
SEARCHES(std::uint32_t, double, uint32_double)
SEARCHES(std::int64_t, double, int64_double)
SEARCHES(std::uint64_t, double, uint64_double)
SEARCHES(float, std::int64_t, float_int64)
SEARCHES(double, std::int64_t, double_int64)
#define SEARCHES_BOTH(T, name) SEARCHES_DESCENDING(T, name) SEARCHES_BY_MEMBER(T, name)
SEARCHES_BOTH(std::int8_t, int8)
SEARCHES_BOTH(std::uint8_t, uint8)
SEARCHES_BOTH(std::int16_t, int16)
SEARCHES_BOTH(std::uint16_t, uint16)
SEARCHES_BOTH(std::int32_t, int32)
SEARCHES_BOTH(std::uint32_t, uint32)
SEARCHES_BOTH(std::int64_t, int64)
SEARCHES_BOTH(std::uint64_t, uint64)
SEARCHES_BOTH(float, float)
SEARCHES_BOTH(double, double)

int main(int argc, char** argv) {
  std::mt19937 engine(static_cast<unsigned>(argc > 1 ? std::atoi(argv[1]) : 0));
  for (bool (*run)(std::mt19937&) :
       {run_int8, run_uint8, run_int16, run_uint16, run_int32, run_uint32, run_int64,
        run_uint64, run_float, run_double, run_int8_double, run_uint8_double, run_int16_double,
        run_uint16_double, run_int32_double, run_uint32_double, run_int64_double,
        run_uint64_double, run_float_int64, run_double_int64, run_int8_descending,
        run_uint8_descending, run_int16_descending, run_uint16_descending, run_int32_descending,
        run_uint32_descending, run_int64_descending, run_uint64_descending, run_float_descending,
        run_double_descending, run_int8_member, run_uint8_member, run_int16_member,
        run_uint16_member, run_int32_member, run_uint32_member, run_int64_member,
        run_uint64_member, run_float_member, run_double_member}) {
    if (!run(engine)) {
      return 1;
    }
  }
  std::uniform_int_distribution<std::int32_t> value(-1000, 1000);
  std::vector<std::int32_t> keys(1003);
  std::vector<std::int32_t> results(keys.size());
  for (const std::int32_t size : {1000, (1 << 22) + 5}) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(size));
    std::generate(items.begin(), items.end(), [&] { return value(engine); });
    std::sort(items.begin(), items.end());
    std::generate(keys.begin(), keys.end(), [&] { return value(engine); });
    if (searchedEach(items.data(), size - 1, keys, results) != keys.size()) {
      return 1;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (searched(items.data(), size - 1, keys[i]) != results[i]) {
        return 1;
      }
    }
  }
  return 0;
}
CPP
"$@" -std=c++20 -Iinclude "$scratch/driver.cpp" -o "$scratch/driver"
jumps() {
  valgrind --tool=callgrind --collect-jumps=yes --dump-instr=yes --compress-strings=no \
    --compress-pos=no --toggle-collect=searchedEach --toggle-collect=searched \
    --toggle-collect='check_*' \
    --callgrind-out-file="$scratch/out.$1" \
    "$scratch/driver" "$1" >/dev/null 2>&1 || fail "callgrind could not run the driver"
  # Each conditional jump with its function: how often it was taken / ran, and its target.
  # callgrind lists the functions in an order of its own, so the lines are sorted.
  awk '/^fn=/ { fn = $0 } /^jcnd=/ { print fn " " $0 }' "$scratch/out.$1" | sort
}
first=$(jumps 1)
second=$(jumps 2)
[[ -n $first ]] || fail "$*: callgrind saw no conditional jump in the searches"
[[ $first == "$second" ]] || fail "$*: the searches' jumps depend on the data:
$(diff <(echo "$first") <(echo "$second") | grep '^[<>]' |
  sed -E 's/^(.{0,100}).* (jcnd=)/\1 ... \2/' | head -10)"
echo "$*: the searches' $(wc -l <<<"$first") conditional jumps count the same on other data"
