#!/usr/bin/env bash
# Builds this source tree, as it stands, inside another project (examples/subproject).
#   add_subdirectory, fetchcontent: checks what the outer project gets: the library alone,
#     every target of ours named binary_search*, no program, no tests, none of the warning
#     flags, and no way to the program's private headers. fetchcontent goes through
#     FetchContent with FETCHCONTENT_SOURCE_DIR_BINARY_SEARCH, so that it sees uncommitted
#     changes and needs no git.
#   install: the outer project installs and exports a target that links the library; with
#     BINARY_SEARCH_INSTALL=ON both install, and a third project uses the export.
#
# Usage: tools/check_subproject.sh add_subdirectory|fetchcontent|install
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
usage="usage: tools/check_subproject.sh add_subdirectory|fetchcontent|install"
check_usage "$usage" 1 1 "$@"
case $1 in
  add_subdirectory | install) options=() ;;
  fetchcontent) options=(-DFETCHCONTENT_SOURCE_DIR_BINARY_SEARCH="$PWD") ;;
  *) echo "$usage" >&2 && exit 1 ;;
esac
need ninja ninja-build
need "$python" python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build

if [[ $1 == install ]]; then
  step "install: without BINARY_SEARCH_INSTALL the outer project's export is refused"
  expect_failure 'requires target "binary_search" that is not in any export set' \
    cmake -S examples/subproject -B "$scratch/refused" -G Ninja -DSUBPROJECT_INSTALL=ON

  step "install: with BINARY_SEARCH_INSTALL=ON both projects install"
  cmake -S examples/subproject -B "$build" -G Ninja -DSUBPROJECT_INSTALL=ON \
    -DBINARY_SEARCH_INSTALL=ON >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
  for file in share/cmake/lookup/lookup-targets.cmake include/binary_search/binary_search.h \
    share/cmake/binary_search/binary_search-config.cmake; do
    [[ -f $scratch/prefix/$file ]] || fail "$file was not installed"
  done

  step "install: a third project builds against the outer project's export"
  mkdir "$scratch/user"
  cat >"$scratch/user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.23)
project(user LANGUAGES CXX)
find_package(binary_search 3.0 CONFIG REQUIRED)
include("${CMAKE_PREFIX_PATH}/share/cmake/lookup/lookup-targets.cmake")
add_executable(user "${CONSUMER}")
target_link_libraries(user PRIVATE subproject::lookup)
CMAKE
  cmake -S "$scratch/user" -B "$scratch/user/build" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" \
    -DCONSUMER="$PWD/examples/consumer/main.cpp" >/dev/null
  cmake --build "$scratch/user/build" >/dev/null
  expect_output "7 is at index 3" "$scratch/user/build/user"
  exit 0
fi

cmake -S examples/subproject -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  "${options[@]}" \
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
if [[ $1 == fetchcontent ]]; then
  grep -q "binary_search_SOURCE_DIR:STATIC=$PWD\$" "$build/CMakeCache.txt" ||
    fail "FetchContent did not use this source tree"
fi

step "$1: the warning flags stay inside the project"
if grep '/examples/consumer/main.cpp' "$build/compile_commands.json" | grep -E -- '-W(all|shadow)'; then
  fail "the project's warning flags reached the outer project"
fi

step "$1: the consumer reaches binsearch::binarySearch, not the program's headers"
printf '#include <report.h>\n' >"$scratch/probe.cpp"
expect_failure "report.h: No such file" \
  "$python" tools/compile_like.py "$build" examples/consumer/main.cpp "$scratch/probe.cpp"
