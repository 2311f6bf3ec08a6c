#!/usr/bin/env bash
# Measures StaticIndexView over a mapped file under g++ and clang++: bench/index_file, run
# REPEAT times (default 5) for each element type and size, one cell after another so that a slow
# stretch of the machine spreads over every cell. The file lies in a scratch folder of the
# system's temporary directory. Writes one JSON line a run into OUTPUT_DIR/<compiler>.jsonl
# (default bench/results/file) and prints the tables that tools/file_table.py makes of it. Takes
# about 8 minutes; run it on an otherwise idle machine. BENCH_CPU names the core to pin it to
# (default 1).
#
# Usage: tools/measure_file.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/measure_file.sh [OUTPUT_DIR]" 0 1 "$@"
output=${1:-bench/results/file}
[[ -d $output ]] || fail "$output is not a folder"
cpu=${BENCH_CPU:-1}
repeat=${REPEAT:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for compiler in gcc clang; do
  preset=bench
  [[ $compiler == clang ]] && preset=bench-clang
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target index_file >/dev/null ||
    fail "the $preset build failed: run cmake --build --preset $preset"
  results=$output/$compiler.jsonl
  : >"$results"
  for ((run = 0; run < repeat; ++run)); do
    for type in int32 uint64; do
      for size in 1000000 16777216 100000000; do
        taskset -c "$cpu" "build/$preset/bench/index_file" "$type" "$size" "$scratch/index" \
          >>"$results" || fail "index_file $type $size failed"
      done
    done
  done
  echo "== $compiler: $results"
  tools/file_table.py "$results"
done
