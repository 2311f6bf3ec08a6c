#!/usr/bin/env bash
# Configures this source tree as a machine without GoogleTest and Google Benchmark would (CMake
# told to find neither): a plain build must build and install the library and the program, and
# a developer build must stop with a message that names GoogleTest rather than run nothing.
#
# Usage: tools/check_without_test_frameworks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_without_test_frameworks.sh" 0 0 "$@"
need ninja ninja-build
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
without=(-G Ninja --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

step "a plain build and install without either"
cmake -S . -B "$scratch/plain" "${without[@]}" >/dev/null
cmake --build "$scratch/plain" >/dev/null
cmake --install "$scratch/plain" --prefix "$scratch/prefix" >/dev/null
for file in include/binary_search/binary_search.h bin/binary_search_demo \
  share/cmake/binary_search/binary_search-config.cmake; do
  [[ -f $scratch/prefix/$file ]] || fail "$file was not installed"
done

step "a developer build without them stops, naming GoogleTest"
expect_failure "The tests need GoogleTest" \
  cmake -S . -B "$scratch/developer" "${without[@]}" -DBINARY_SEARCH_DEVELOPER_MODE=ON
