#!/usr/bin/env bash
# Measures StaticIndex's first build in fresh processes under g++ and clang++: bench/index_build,
# run REPEAT times (default 5) for each element type, size and page size (binsearch::Pages), one
# cell after another so that a slow stretch of the machine spreads over every cell. Each run
# starts PAUSE seconds (default 3) after the last ended, as a process starts on a machine that
# has been idle: a virtual machine's kernel may hand the memory that a process freed back to its
# host after a short delay (Linux's free page reporting), and getting it again is part of the
# first build's cost. Writes one JSON line a run into OUTPUT_DIR/<compiler>.jsonl (default
# bench/results/build) and prints the tables that tools/build_table.py makes of it. Takes about
# 10 minutes; run it on an otherwise idle machine. BENCH_CPU names the core to pin it to
# (default 1).
#
# Usage: tools/measure_build.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/measure_build.sh [OUTPUT_DIR]" 0 1 "$@"
output=${1:-bench/results/build}
[[ -d $output ]] || fail "$output is not a folder"
cpu=${BENCH_CPU:-1}
repeat=${REPEAT:-5}
pause=${PAUSE:-3}

for compiler in gcc clang; do
  preset=bench
  [[ $compiler == clang ]] && preset=bench-clang
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target index_build >/dev/null ||
    fail "the $preset build failed: run cmake --build --preset $preset"
  results=$output/$compiler.jsonl
  : >"$results"
  for ((run = 0; run < repeat; ++run)); do
    for type in int32 uint64; do
      for size in 1048576 16777216 134217728; do
        for pages in huge small; do
          small=()
          [[ $pages == small ]] && small=(--small-pages)
          sleep "$pause"
          taskset -c "$cpu" "build/$preset/bench/index_build" "$type" "$size" "${small[@]}" \
            >>"$results" || fail "index_build $type $size ${small[*]} failed"
        done
      done
    done
  done
  echo "== $compiler: $results"
  tools/build_table.py "$results"
done
