#!/usr/bin/env bash
# Builds the project inside another one, as add_subdirectory and FetchContent do
# (examples/subproject), and checks what the outer project gets: the library and the program,
# every target named binary_search*, no tests, none of the warning flags, and no way to the
# program's private headers.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
# shellcheck source=tools/lib.sh
source tools/lib.sh

cmake -S examples/subproject -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_PROJECT_binary_search_subproject_INCLUDE="$PWD/tools/list_targets.cmake" >/dev/null
cmake --build "$build" >/dev/null

step "the outer project builds and runs its consumer, and gets the program"
expect_output "7 is at index 3" "$build/consumer"
[[ -x $build/binary_search/src/binary_search_demo ]] || fail "no binary_search_demo"

step "every target that the project adds is named binary_search*"
ours=$(awk -F '\t' -v outer="$PWD/examples/subproject" '$1 != outer { print $2 }' \
  "$build/targets.txt" | sort)
echo "$ours" | tr '\n' ' '
echo
unprefixed=$(grep -v '^binary_search' <<<"$ours" || true)
[[ -z $unprefixed ]] || fail "targets without the prefix: $unprefixed"
if grep -E '_(tests|bench|fuzz|test_support)$' <<<"$ours"; then
  fail "the outer project got the targets above"
fi
if ninja -C "$build" -t targets all | grep -E 'Experimental|Nightly|Continuous'; then
  fail "the outer project got the dashboard targets above"
fi

step "the warning flags stay inside the project"
if grep '/examples/consumer/main.cpp' "$build/compile_commands.json" | grep -E -- '-W(all|shadow)'; then
  fail "the project's warning flags reached the outer project"
fi

step "the consumer reaches binary_search::binarySearch, not the program's headers"
printf '#include <report.h>\n' >"$scratch/probe.cpp"
expect_failure "report.h: No such file" \
  /usr/bin/python3 tools/compile_like.py "$build" examples/consumer/main.cpp "$scratch/probe.cpp"
