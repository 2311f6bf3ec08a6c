#!/usr/bin/env bash
# Measures binary_search_bench under g++ and clang++ and regenerates what docs/performance.md
# shows from it: bench/results/<compiler>.json, the plot bench/results/<compiler>.svg, and the
# tables that tools/ratio.py prints from each. Takes about 7 minutes; run it on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."

# One core, the same one every time, so that the scheduler does not move the benchmark.
cpu=${BENCH_CPU:-1}

for compiler in gcc clang; do
  preset=bench
  [[ $compiler == clang ]] && preset=bench-clang
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null
  taskset -c "$cpu" "build/$preset/bench/binary_search_bench" --benchmark_repetitions=10 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
    --benchmark_out_format=json --benchmark_out="bench/results/$compiler.json" >/dev/null
  tools/plot.py "bench/results/$compiler.json" -o "bench/results/$compiler.svg"
  echo "== $compiler: bench/results/$compiler.json"
  tools/ratio.py "bench/results/$compiler.json"
done
