#!/usr/bin/env bash
# Checks that a Release build of the program folds its search at compile time: `main` holds no
# loop and hands the answer, 3, straight to the reporting.
#
# Usage: tools/check_folded.sh BUILD_DIR...
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh

for build in "$@"; do
  main=$(objdump -d --no-show-raw-insn "$build/src/binary_search_demo" | awk '/<main>:/,/^$/')
  [[ -n $main ]] || fail "$build: no main in binary_search_demo"
  grep -q 'mov *\$0x3,%edi' <<<"$main" || fail "$build: main does not pass 3 on:
$main"
  if grep -qi 'search' <<<"$main"; then
    fail "$build: main still searches:
$main"
  fi
  echo "$build: main passes 3 to the reporting, and searches nothing"
done
