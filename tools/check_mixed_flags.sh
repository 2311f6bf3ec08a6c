#!/usr/bin/env bash
# Links objects compiled with and without -mavx2, by GXX and CLANGXX (g++ and clang++), that
# build StaticIndex and query it through every block search: an index built in either object
# must answer right through the other's queries, in both link orders, since the layout and each
# query's code do not depend on the flags. Runs only on a processor with AVX2, which an object
# compiled with -mavx2 may use anywhere.
#
# Usage: tools/check_mixed_flags.sh GXX CLANGXX
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_mixed_flags.sh GXX CLANGXX" 2 2 "$@"
gxx=$1
clangxx=$2
need "$gxx" g++
need "$clangxx" clang
grep -qw avx2 /proc/cpuinfo 2>/dev/null || skip "needs an x86-64 processor with AVX2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One side's functions, named after SIDE: build an index, and query it with each block search.
cat >"$scratch/side.cpp" <<'CPP'
#include <binary_search/static_index.h>

#include <cstdint>
#include <span>

#define NAMED(name) NAMED2(name, SIDE)
#define NAMED2(name, side) NAMED3(name, side)
#define NAMED3(name, side) name##_##side

using binsearch::BlockSearch;

template <class T>
using Index = binsearch::StaticIndex<T>;

extern "C" void* NAMED(build32)(const std::int32_t* items, std::size_t size) {
  return new Index<std::int32_t>(std::span(items, size));
}
extern "C" void* NAMED(build64)(const std::uint64_t* items, std::size_t size) {
  return new Index<std::uint64_t>(std::span(items, size));
}
extern "C" void NAMED(free32)(void* index) { delete static_cast<Index<std::int32_t>*>(index); }
extern "C" void NAMED(free64)(void* index) { delete static_cast<Index<std::uint64_t>*>(index); }

// Writes, for each key, lowerBound by SSE2, by AVX2 and by the default run-time choice, then
// the batches' answers, to `out` (6 * count results).
template <class T>
void answer(const void* opaque, const T* keys, std::size_t count, std::ptrdiff_t* out) {
  const auto& index = *static_cast<const Index<T>*>(opaque);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = index.template lowerBound<BlockSearch::kSse2>(keys[i]);
    out[count + i] = index.template lowerBound<BlockSearch::kAvx2>(keys[i]);
    out[2 * count + i] = index.lowerBound(keys[i]);
  }
  static_cast<void>(index.template lowerBoundEach<BlockSearch::kSse2>(
      std::span(keys, count), std::span(out + 3 * count, count)));
  static_cast<void>(index.template lowerBoundEach<BlockSearch::kAvx2>(
      std::span(keys, count), std::span(out + 4 * count, count)));
  static_cast<void>(index.lowerBoundEach(std::span(keys, count), std::span(out + 5 * count, count)));
}
extern "C" void NAMED(answer32)(const void* index, const std::int32_t* keys, std::size_t count,
                                std::ptrdiff_t* out) {
  answer(index, keys, count, out);
}
extern "C" void NAMED(answer64)(const void* index, const std::uint64_t* keys, std::size_t count,
                                std::ptrdiff_t* out) {
  answer(index, keys, count, out);
}
CPP
cat >"$scratch/main.cpp" <<'CPP'
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#define DECLARE(side)                                                                     \
  extern "C" void* build32_##side(const std::int32_t*, std::size_t);                     \
  extern "C" void* build64_##side(const std::uint64_t*, std::size_t);                    \
  extern "C" void free32_##side(void*);                                                  \
  extern "C" void free64_##side(void*);                                                  \
  extern "C" void answer32_##side(const void*, const std::int32_t*, std::size_t,         \
                                  std::ptrdiff_t*);                                      \
  extern "C" void answer64_##side(const void*, const std::uint64_t*, std::size_t,        \
                                  std::ptrdiff_t*);
DECLARE(avx2)
DECLARE(base)

// Returns the number of wrong answers of `answer` over an index that `build` made.
template <class T>
int check(const char* what, void* (*build)(const T*, std::size_t), void (*release)(void*),
          void (*answer)(const void*, const T*, std::size_t, std::ptrdiff_t*), std::size_t size) {
  // Signed elements run from -size, so that the keys below zero are asked too.
  const T low = std::is_signed_v<T> ? -static_cast<T>(size) : T{0};
  std::vector<T> items(size);
  for (std::size_t i = 0; i < size; ++i) {
    items[i] = static_cast<T>(low + static_cast<T>(3 * i));
  }
  std::vector<T> keys(100);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    keys[i] = static_cast<T>(low + static_cast<T>((i * 7919) % (3 * size + 2)));
  }
  void* const index = build(items.data(), items.size());
  std::vector<std::ptrdiff_t> out(6 * keys.size(), -1);
  answer(index, keys.data(), keys.size(), out.data());
  release(index);
  int wrong = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const T key = keys[i % keys.size()];
    const auto expected = std::lower_bound(items.begin(), items.end(), key) - items.begin();
    if (out[i] != expected) {
      std::printf("%s, %zu elements, answer %zu: %td, not %td\n", what, size, i, out[i], expected);
      ++wrong;
    }
  }
  return wrong;
}

int main() {
  int wrong = 0;
  for (const std::size_t size : {100, 5000, 70000}) {
    wrong += check("built with AVX2, asked without", build32_avx2, free32_avx2, answer32_base, size);
    wrong += check("built without AVX2, asked with", build32_base, free32_base, answer32_avx2, size);
    wrong += check("uint64, built with AVX2, asked without", build64_avx2, free64_avx2,
                   answer64_base, size);
    wrong += check("uint64, built without AVX2, asked with", build64_base, free64_base,
                   answer64_avx2, size);
  }
  return wrong == 0 ? 0 : 1;
}
CPP

compile() { "$1" -std=c++20 -O2 -Iinclude "${@:2}"; }
for pair in "$gxx $gxx" "$clangxx $clangxx" "$gxx $clangxx" "$clangxx $gxx"; do
  read -r avx2_compiler base_compiler <<<"$pair"
  compile "$avx2_compiler" -mavx2 -DSIDE=avx2 -c "$scratch/side.cpp" -o "$scratch/avx2.o"
  compile "$base_compiler" -DSIDE=base -c "$scratch/side.cpp" -o "$scratch/base.o"
  compile "$gxx" -c "$scratch/main.cpp" -o "$scratch/main.o"
  for order in "avx2 base" "base avx2"; do
    read -r first second <<<"$order"
    "$gxx" "$scratch/main.o" "$scratch/$first.o" "$scratch/$second.o" -o "$scratch/mixed"
    what="$(basename "$avx2_compiler") -mavx2 with $(basename "$base_compiler"), $first's object linked first"
    output=$("$scratch/mixed") || fail "$what:
$(head -5 <<<"$output")"
    echo "$what: every answer right"
  done
done
