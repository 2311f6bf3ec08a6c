#!/usr/bin/env bash
# Measures binary_search_bench under g++ and clang++ and regenerates what docs/performance.md
# shows from it: <compiler>.json, the plot <compiler>.svg, and the tables that tools/ratio.py
# prints from each, into OUTPUT_DIR (default bench/results). Takes about 7 minutes; run it on an
# otherwise idle machine. BENCH_CPU names the core to pin it to (default 1).
#
# With --bounds it measures bounds_bench's bounds instead, into OUTPUT_DIR (default
# bench/results/bounds), and prints the tables that tools/bounds_table.py makes of it (about 6
# minutes); with --ordered, the bounds with a comparator or a projection, into
# bench/results/ordered; with --find, binarySearch against std::binary_search, into
# bench/results/find; with --index, its static index, into bench/results/index, with its plots
# (about 6 minutes); with --ahead, the drop-in's loop at each depth of prefetches, into
# bench/results/ahead; with --range, the index's equalRange, into bench/results/range.
#
# Usage: tools/measure.sh [--bounds|--ordered|--find|--index|--ahead|--range] [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
usage="usage: tools/measure.sh [--bounds|--ordered|--find|--index|--ahead|--range] [OUTPUT_DIR]"
check_usage "$usage" 0 2 "$@"
bench=binary_search_bench
output=bench/results
filter=.
if [[ ${1:-} == --bounds || ${1:-} == --ordered || ${1:-} == --find || ${1:-} == --index ||
  ${1:-} == --ahead || ${1:-} == --range ]]; then
  bench=bounds_bench
  output=bench/results/${1#--}
  # The bounds' rows are named by element type alone; the ordered ones add the layout.
  filter='^BM_(bounds/(int32|int64|uint32|float|double)_|groups/)'
  [[ $1 == --ordered ]] && filter='^BM_bounds/[a-z0-9]+(desc|rec16|rec32)_'
  [[ $1 == --find ]] && filter='^BM_bounds/[a-z0-9]+find_'
  [[ $1 == --index ]] && filter='^BM_index(Shapes)?/'
  [[ $1 == --ahead ]] && filter='^BM_ahead/'
  [[ $1 == --range ]] && filter='^BM_indexRange/'
  shift
fi
check_usage "$usage" 0 1 "$@"
output=${1:-$output}
[[ -d $output ]] || fail "$output is not a folder"

# One core, the same one every time, so that the scheduler does not move the benchmark.
cpu=${BENCH_CPU:-1}

for compiler in gcc clang; do
  preset=bench
  [[ $compiler == clang ]] && preset=bench-clang
  cmake --preset "$preset" >/dev/null
  # Ninja reports a failed compile on standard output; the build's own line names the preset.
  cmake --build --preset "$preset" >/dev/null ||
    fail "the $preset build failed: run cmake --build --preset $preset"
  taskset -c "$cpu" "build/$preset/bench/$bench" --benchmark_filter="$filter" \
    --benchmark_repetitions=10 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
    --benchmark_out_format=json --benchmark_out="$output/$compiler.json" >/dev/null
  echo "== $compiler: $output/$compiler.json"
  if [[ $bench == bounds_bench ]]; then
    tools/bounds_table.py "$output/$compiler.json"
    # The index's results have a plot of their own.
    if [[ $filter == '^BM_index(Shapes)?/' ]]; then
      tools/plot.py "$output/$compiler.json" -o "$output/$compiler.svg"
    fi
  else
    tools/plot.py "$output/$compiler.json" -o "$output/$compiler.svg"
    tools/ratio.py "$output/$compiler.json"
  fi
done
