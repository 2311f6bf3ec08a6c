#!/usr/bin/env bash
# Checks that an optimized build of the program by COMPILER (g++ or clang++) folds its search at
# compile time, at -O2 (as distributions build) and -O3 (CMake's Release): `main` holds no loop
# and hands the answer, 3, straight to the reporting. It reads x86-64 code, so it runs where
# COMPILER targets x86-64.
#
# Usage: tools/check_folded.sh COMPILER
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_folded.sh COMPILER" 1 1 "$@"
compiler=$1
reads_x86_code "$compiler"

for level in -O2 -O3; do
  "$compiler" -std=c++20 "$level" -Iinclude -Isrc -c src/main.cpp -o "$scratch/main.o"
  main=$(objdump -d --no-show-raw-insn "$scratch/main.o" | awk '/<main>:/,/^$/')
  [[ -n $main ]] || fail "$compiler $level: no main"
  grep -q 'mov *\$0x3,%edi' <<<"$main" || fail "$compiler $level: main does not pass 3 on:
$main"
  # A tail call to the reporting is a jmp; a loop would need a conditional jump.
  if grep -qi 'search' <<<"$main" || grep -E '^ +[0-9a-f]+:\s+j' <<<"$main" | grep -qv jmp; then
    fail "$compiler $level: main still searches or branches:
$main"
  fi
  echo "$compiler $level: main passes 3 to the reporting, and searches nothing"
done
