#!/usr/bin/env bash
# Links objects built by two compilers, GXX and CLANGXX (g++ and clang++), that both call the
# batch search, at different optimization levels and in both link orders, so that the linker
# keeps one compiler's copy of every function they share: each of the program's calls must
# still get every key's right answer and write nothing past its results.
#
# Usage: tools/check_mixed_compilers.sh GXX CLANGXX
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_mixed_compilers.sh GXX CLANGXX" 2 2 "$@"
gxx=$1
clangxx=$2
need "$gxx" g++
need "$clangxx" clang
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One caller of each overload of the batch, named after the compiler that builds it.
cat >"$scratch/caller.cpp" <<'CPP'
#include <binary_search/binary_search.h>

#define NAMED(name) NAMED2(name, SIDE)
#define NAMED2(name, side) NAMED3(name, side)
#define NAMED3(name, side) name##_##side

extern "C" std::size_t NAMED(searchEach)(const std::int32_t* items, std::int32_t size,
                                         const std::int32_t* keys, std::int32_t* results,
                                         std::size_t count) {
  return binsearch::binarySearchEach(items, 0, size - 1, std::span(keys, count),
                                     std::span(results, count));
}

extern "C" std::size_t NAMED(searchEachSpan)(const std::int32_t* items, std::int32_t size,
                                             const std::int32_t* keys, std::ptrdiff_t* results,
                                             std::size_t count) {
  return binsearch::binarySearchEach(std::span(items, static_cast<std::size_t>(size)),
                                     std::span(keys, count), std::span(results, count));
}
CPP
cat >"$scratch/main.cpp" <<'CPP'
#include <binary_search/binary_search.h>

#include <cstdio>
#include <vector>

#define DECLARE(side)                                                                         \
  extern "C" std::size_t searchEach_##side(const std::int32_t*, std::int32_t,                 \
                                           const std::int32_t*, std::int32_t*, std::size_t);  \
  extern "C" std::size_t searchEachSpan_##side(const std::int32_t*, std::int32_t,             \
                                               const std::int32_t*, std::ptrdiff_t*, std::size_t);
DECLARE(gxx)
DECLARE(clangxx)

constexpr int kGuards = 16;
constexpr std::int32_t kGuard = 12345;

// Returns the number of wrong answers and overwritten guards of one side's calls.
template <class Result>
int check(const char* what,
          std::size_t (*search)(const std::int32_t*, std::int32_t, const std::int32_t*, Result*,
                                std::size_t),
          const std::vector<std::int32_t>& items, const std::vector<std::int32_t>& keys) {
  int wrong = 0;
  const auto size = static_cast<std::int32_t>(items.size());
  const std::int32_t high = size - 1;
  for (std::size_t count = 0; count <= keys.size(); ++count) {
    std::vector<Result> results(count + kGuards, kGuard);
    if (search(items.data(), size, keys.data(), results.data(), count) != count) {
      std::printf("%s, %zu keys: a wrong count\n", what, count);
      ++wrong;
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
      const long expected = i < count ? binsearch::binarySearch(items.data(), 0, high, keys[i])
                                      : long{kGuard};
      if (results[i] != expected) {
        std::printf("%s, %zu keys over %zu elements: results[%zu] is %ld, not %ld\n", what,
                    count, items.size(), i, static_cast<long>(results[i]), expected);
        ++wrong;
      }
    }
  }
  return wrong;
}

int main() {
  int wrong = 0;
  // Ranges below and above the size from which any compiler's batch runs groups.
  for (const std::size_t size : {100, 40000}) {
    std::vector<std::int32_t> items(size);
    for (std::size_t i = 0; i < size; ++i) {
      items[i] = static_cast<std::int32_t>(2 * i);
    }
    std::vector<std::int32_t> keys(40);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      keys[i] = static_cast<std::int32_t>((i * 7919) % (2 * size + 2)) - 1;
    }
    wrong += check("g++'s caller", searchEach_gxx, items, keys);
    wrong += check("clang++'s caller", searchEach_clangxx, items, keys);
    wrong += check("g++'s span caller", searchEachSpan_gxx, items, keys);
    wrong += check("clang++'s span caller", searchEachSpan_clangxx, items, keys);
  }
  return wrong == 0 ? 0 : 1;
}
CPP

compile() { "$1" -std=c++20 -Iinclude "${@:2}"; }
for levels in "-O0 -O2" "-O1 -O2" "-O2 -O0" "-O2 -O2"; do
  read -r gxx_level clang_level <<<"$levels"
  compile "$gxx" "$gxx_level" -DSIDE=gxx -c "$scratch/caller.cpp" -o "$scratch/gxx.o"
  compile "$clangxx" "$clang_level" -DSIDE=clangxx -c "$scratch/caller.cpp" -o "$scratch/clangxx.o"
  compile "$gxx" -O1 -c "$scratch/main.cpp" -o "$scratch/main.o"
  for order in "gxx clangxx" "clangxx gxx"; do
    read -r first second <<<"$order"
    "$gxx" "$scratch/main.o" "$scratch/$first.o" "$scratch/$second.o" -o "$scratch/mixed"
    what="g++ $gxx_level, clang++ $clang_level, $first's object linked first"
    output=$("$scratch/mixed") || fail "$what:
$(head -5 <<<"$output")"
    echo "$what: every answer right, no guard overwritten"
  done
done
