#!/usr/bin/env bash
# Checks what the docs say of the built program PROGRAM.
#   elf:  it calls no shared library but the C library, is a position-independent executable,
#         and runs no static constructor of its own. Holds for a 64-bit glibc Linux build.
#   cost: it costs at most BOUND (default 2000) instructions more than /bin/true, counted by
#         callgrind in an empty environment (the count does not depend on the machine's load,
#         but on the environment's size). The bound was set on x86-64 Linux, where it runs.
#
# Usage: tools/check_program.sh elf|cost PROGRAM [BOUND]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
usage="usage: tools/check_program.sh elf|cost PROGRAM [BOUND]"
check_usage "$usage" 2 3 "$@"
mode=$1
program=$2
bound=${3:-2000}
[[ $mode == elf || $mode == cost ]] || {
  echo "$usage" >&2
  exit 1
}
[[ -x $program ]] || fail "$program is not an executable"
[[ $(uname -s) == Linux ]] && getconf GNU_LIBC_VERSION >/dev/null 2>&1 ||
  skip "holds for glibc Linux builds; this is $(uname -s) without glibc"

if [[ $mode == cost ]]; then
  need valgrind valgrind
  [[ $(uname -m) == x86_64 ]] || skip "the bound was set on x86-64; this machine is $(uname -m)"
  step "costs at most $bound instructions more than /bin/true"
  instructions() {
    env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  base=$(instructions /bin/true)
  ours=$(instructions "$program")
  [[ -n $base && -n $ours ]] || fail "callgrind counted nothing"
  echo "/bin/true: $base, $program: $ours, difference $((ours - base))"
  ((ours - base <= bound)) ||
    fail "the program costs $((ours - base)) instructions more than /bin/true"
  exit 0
fi

need readelf binutils
readelf -h "$program" | grep -q 'Class: *ELF64' || skip "holds for 64-bit builds"

step "calls no shared library but the C library"
# Which libraries are NEEDED depends on the linker's defaults (--as-needed or not); the symbols
# that the program calls do not. Every one must be glibc's, versioned GLIBC_*.
symbols=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" && $5 == "GLOBAL" { print $8 }')
[[ -n $symbols ]] || fail "$program calls no shared library at all"
foreign=$(grep -v '@GLIBC_' <<<"$symbols" || true)
[[ -z $foreign ]] || fail "$program calls outside the C library: $(tr '\n' ' ' <<<"$foreign")"
echo "$(wc -l <<<"$symbols") symbols, all of the C library"

step "is a position-independent executable"
readelf -h "$program" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
readelf -d "$program" | grep -q 'FLAGS_1.*PIE' || fail "$program is not marked PIE"

step "runs no static constructor of its own"
# Every program's .init_array holds the C runtime's frame_dummy; anything more is a
# constructor that the program brought.
read -r address size < <(readelf -S -W "$program" | awk '$2 == ".init_array" { print $4, $6 }')
((16#${size:-0} <= 8)) || fail "$program has $((16#$size / 8)) static constructors"
if ((16#${size:-0} == 8)); then
  # The entry is relocated: its target is the addend of the relocation at the entry's address.
  target=$(readelf -r -W "$program" | awk -v at="$address" '$1 ~ at "$" { print $4 }')
  [[ $target =~ ^[0-9a-f]+$ ]] || fail "no relocation for $program's .init_array"
  name=$(nm "$program" | awk -v at="$(printf '%016x' $((16#$target)))" '$1 == at { print $3 }')
  [[ $name == frame_dummy ]] || fail "$program's static constructor is '$name', not frame_dummy"
fi
