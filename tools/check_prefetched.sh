#!/usr/bin/env bash
# Checks that the batches and the single searches, as COMPILER builds them at -O2, prefetch:
# compiles one call of each (StaticIndex's batches over int32, uint64 and double, its groups
# apart and interleaved, through SSE2, AVX2 and the run-time choice between them;
# lowerBoundEach, binarySearchEach and lowerBound over int32; ranges::lower_bound over records
# by a member) in an object of its own and looks for a prefetch instruction in it with
# objdump -d. g++ once dropped every prefetch of the index's batches, and later of lowerBound,
# where it had not inlined the function that asks for them.
#
# Usage: tools/check_prefetched.sh COMPILER   (for example: g++)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_prefetched.sh COMPILER" 1 1 "$@"
compiler=$1
reads_x86_code "$compiler"

index_call() {
  echo "binsearch::StaticIndex<$1> const& index, std::span<const $1> keys,
        std::span<std::ptrdiff_t> results) {
  return index.lowerBoundEach<binsearch::BlockSearch::$2,
                              binsearch::IndexShape<16, $3>>(keys, results);"
}
cases=()
for type in std::int32_t std::uint64_t double; do
  for search in kSse2 kAvx2 kFastest; do
    for interleave in binsearch::kNeverInterleave 0; do
      cases+=("$type, $search, interleaved from $interleave|$(index_call "$type" "$search" "$interleave")")
    done
  done
done
cases+=("lowerBoundEach over int32|std::span<const std::int32_t> items, std::span<const std::int32_t> keys,
        std::span<std::ptrdiff_t> results) {
  return binsearch::lowerBoundEach(items, keys, results);")
cases+=("lowerBound over int32 past the threshold|std::span<const std::int32_t> items,
        std::int32_t key) {
  return static_cast<std::size_t>(binsearch::lowerBound(items, key));")
cases+=("ranges::lower_bound over records by a member|std::span<const Record> records,
        double key) {
  return static_cast<std::size_t>(
      binsearch::ranges::lower_bound(records, key, {}, &Record::key) - records.begin());")
cases+=("binarySearchEach over int32|const std::int32_t* items, std::int32_t high,
        std::span<const std::int32_t> keys, std::span<std::int32_t> results) {
  return binsearch::binarySearchEach(items, 0, high, keys, results);")

for row in "${cases[@]}"; do
  what=${row%%|*}
  cat >"$scratch/batch.cpp" <<CPP
#include <binary_search/binary_search.h>
#include <binary_search/ranges.h>
#include <binary_search/static_index.h>

struct Record {
  double key;
  char payload[24];
};

std::size_t batch(${row#*|}
}
CPP
  "$compiler" -std=c++20 -O2 -Iinclude -c "$scratch/batch.cpp" -o "$scratch/batch.o" ||
    fail "$what: does not compile"
  objdump -d "$scratch/batch.o" >"$scratch/batch.s"
  grep -q prefetch "$scratch/batch.s" || fail "$what: no prefetch in the code that $compiler made"
  echo "$what: prefetches"
done
