#!/usr/bin/env bash
# Checks the run-time choice of the index's block search, BlockSearch::kFastest, as COMPILER
# builds it at -O2 without -mavx2: the default query over 8-byte elements holds the AVX2 form
# (a vmovmskpd) and its test of the processor, a load of the features that the compiler's
# runtime read at start-up (__cpu_model); over 4-byte elements it holds neither, and no ymm
# register.
#
# Usage: tools/check_fastest.sh COMPILER   (for example: g++)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_fastest.sh COMPILER" 1 1 "$@"
compiler=$1
reads_x86_code "$compiler"

# disassemble TYPE CALL: writes the code of one default query over TYPE to $scratch/query.s.
disassemble() {
  cat >"$scratch/query.cpp" <<CPP
#include <binary_search/static_index.h>

std::ptrdiff_t query(const binsearch::StaticIndex<$1>& index, $1 key) { return $2; }
CPP
  "$compiler" -std=c++20 -O2 -Iinclude -c "$scratch/query.cpp" -o "$scratch/query.o" ||
    fail "$1: does not compile"
  objdump -d -r "$scratch/query.o" >"$scratch/query.s"
}

for type in std::uint64_t double; do
  for call in index.lowerBound\(key\) index.upperBound\(key\); do
    disassemble "$type" "$call"
    grep -q vmovmskpd "$scratch/query.s" || fail "$type, $call: no AVX2 form in the default query"
    grep -q __cpu_model "$scratch/query.s" || fail "$type, $call: no test of the processor"
    echo "$type, $call: AVX2 where the processor has it"
  done
done
disassemble std::int32_t "index.lowerBound(key)"
grep -q __cpu_model "$scratch/query.s" && fail "std::int32_t: the default query tests the processor"
grep -q ymm "$scratch/query.s" && fail "std::int32_t: the default query holds AVX2 code"
echo "std::int32_t: SSE2 alone, with no test of the processor"
