#!/usr/bin/env bash
# Measures binary_search_bench under g++ and clang++ and regenerates what docs/performance.md
# shows from it: <compiler>.json, the plot <compiler>.svg, and the tables that tools/ratio.py
# prints from each, into OUTPUT_DIR (default bench/results). Takes about 7 minutes; run it on an
# otherwise idle machine. BENCH_CPU names the core to pin it to (default 1).
#
# Usage: tools/measure.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/measure.sh [OUTPUT_DIR]" 0 1 "$@"
output=${1:-bench/results}
[[ -d $output ]] || fail "$output is not a folder"

# One core, the same one every time, so that the scheduler does not move the benchmark.
cpu=${BENCH_CPU:-1}

for compiler in gcc clang; do
  preset=bench
  [[ $compiler == clang ]] && preset=bench-clang
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  taskset -c "$cpu" "build/$preset/bench/binary_search_bench" --benchmark_repetitions=10 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
    --benchmark_out_format=json --benchmark_out="$output/$compiler.json" >/dev/null
  tools/plot.py "$output/$compiler.json" -o "$output/$compiler.svg"
  echo "== $compiler: $output/$compiler.json"
  tools/ratio.py "$output/$compiler.json"
done
