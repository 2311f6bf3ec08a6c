#!/usr/bin/env bash
# Checks that binarySearchEach, as COMPILER builds it with FLAGS, takes the same conditional
# jumps whatever the elements and keys: runs it under callgrind over two arrays and two sets of
# keys drawn from different seeds (the same sizes: 1,000 elements, and 2^22 + 5, where it
# prefetches; 1,003 keys, so that a tail follows the last group) and compares how often each
# conditional jump in it, and in what it calls, ran and was taken. A jump that the elements or
# the keys decide would count differently.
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

#include <algorithm>
#include <cstdlib>
#include <random>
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

int main(int argc, char** argv) {
  std::mt19937 engine(static_cast<unsigned>(argc > 1 ? std::atoi(argv[1]) : 0));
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
$(diff <(echo "$first") <(echo "$second") | cut -c1-40,200- | head -10)"
echo "$*: the searches' $(wc -l <<<"$first") conditional jumps count the same on other data"
