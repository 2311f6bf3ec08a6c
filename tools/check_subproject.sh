#!/usr/bin/env bash
# Builds the project inside another one (examples/subproject) and checks what the outer project
# gets: the library alone, every target of ours named binary_search*, no program, no tests,
# none of the warning flags, and no way to the program's private headers.
#
# Usage: tools/check_subproject.sh add_subdirectory|fetchcontent
#   fetchcontent clones the committed HEAD of this repository, as FetchContent would any URL.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
usage="usage: tools/check_subproject.sh add_subdirectory|fetchcontent"
check_usage "$usage" 1 1 "$@"
case $1 in
  add_subdirectory) fetch=() ;;
  fetchcontent)
    fetch=(-DBINARY_SEARCH_GIT_REPOSITORY="$PWD" -DBINARY_SEARCH_GIT_TAG="$(git rev-parse HEAD)")
    ;;
  *) echo "$usage" >&2 && exit 1 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build

cmake -S examples/subproject -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  "${fetch[@]}" \
  -DCMAKE_PROJECT_binary_search_subproject_INCLUDE="$PWD/tools/list_targets.cmake" >/dev/null
cmake --build "$build" >/dev/null

step "$1: the outer project builds and runs its consumer"
expect_output "7 is at index 3" "$build/consumer"

step "$1: every target that the project adds is named binary_search*, and is the library"
ours=$(awk -F '\t' -v outer="$PWD/examples/subproject" '$1 != outer { print $2 }' \
  "$build/targets.txt" | sort | tr '\n' ' ')
[[ $ours == "binary_search " ]] || fail "the outer project got the targets: $ours"
if ninja -C "$build" -t targets all | grep -E 'Experimental|Nightly|Continuous'; then
  fail "the outer project got the dashboard targets above"
fi
found=$(find "$build" -path '*/_deps/*-src' -prune -o \( -name 'binary_search_demo*' -o \
  -name '*binary_search_report*' \) -print)
[[ -z $found ]] || fail "the default build built the program: $found"

step "$1: the warning flags stay inside the project"
if grep '/examples/consumer/main.cpp' "$build/compile_commands.json" | grep -E -- '-W(all|shadow)'; then
  fail "the project's warning flags reached the outer project"
fi

step "$1: the consumer reaches binsearch::binarySearch, not the program's headers"
printf '#include <report.h>\n' >"$scratch/probe.cpp"
expect_failure "report.h: No such file" \
  /usr/bin/python3 tools/compile_like.py "$build" examples/consumer/main.cpp "$scratch/probe.cpp"
