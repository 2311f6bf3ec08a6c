#!/usr/bin/env bash
# Checks what README says of the built program PROGRAM: it needs no shared library but libc, is
# a position-independent executable, runs no static constructor of its own, and costs at most
# BOUND (default 2000) instructions more than /bin/true, counted by callgrind in an empty
# environment (the count does not depend on the machine's load, but on the environment's size).
#
# Usage: tools/check_program.sh PROGRAM [BOUND]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_program.sh PROGRAM [BOUND]" 1 2 "$@"
program=$1
bound=${2:-2000}
[[ -x $program ]] || fail "$program is not an executable"

step "needs only libc"
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[[ $needed == "libc.so.6 " ]] || fail "$program needs: $needed"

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

step "costs at most $bound instructions more than /bin/true"
instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
base=$(instructions /bin/true)
ours=$(instructions "$program")
[[ -n $base && -n $ours ]] || fail "callgrind counted nothing"
echo "/bin/true: $base, $program: $ours, difference $((ours - base))"
((ours - base <= bound)) || fail "the program costs $((ours - base)) instructions more than /bin/true"
