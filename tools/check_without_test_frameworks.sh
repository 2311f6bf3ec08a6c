#!/usr/bin/env bash
# Runs README's install and test commands on a clean clone where GoogleTest and Google
# Benchmark are hidden (masked in a private mount namespace; needs root): the install must
# work with only a compiler and CMake, and the tests must fail with a message that names
# GoogleTest rather than pass having run nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tools/lib.sh
source tools/lib.sh

install_command=$(tools/readme_command.py "Install")
test_command=$(tools/readme_command.py "Build and run the tests")
git clone --quiet . "$scratch/clone"

hidden=(/usr/include/gtest /usr/include/gmock /usr/include/benchmark /usr/src/googletest
  /usr/lib/x86_64-linux-gnu/cmake/GTest /usr/lib/x86_64-linux-gnu/cmake/benchmark
  /usr/lib/x86_64-linux-gnu/libgtest*.a /usr/lib/x86_64-linux-gnu/libgmock*.a
  /usr/lib/x86_64-linux-gnu/libbenchmark*)
# Inside the namespace: a folder is covered by an empty tmpfs, a file by /dev/null.
hide='for path in "$@"; do
  if [[ -d $path ]]; then mount -t tmpfs none "$path"; elif [[ -e $path ]]; then mount --bind /dev/null "$path"; fi
done'
in_hidden() {
  unshare --mount --propagation private bash -euc "$hide"'
cd "$HIDDEN_CLONE" && eval "$HIDDEN_COMMAND"' hide "${hidden[@]}"
}

export HOME=$scratch/home HIDDEN_CLONE=$scratch/clone HIDDEN_COMMAND

step "hidden: GoogleTest and Google Benchmark; the install command: $install_command"
HIDDEN_COMMAND=$install_command
in_hidden | tail -2
[[ -f $scratch/home/.local/include/binary_search/binary_search.h ]] || fail "no header installed"
[[ -f $scratch/home/.local/share/cmake/binary_search/binary_search-config.cmake ]] ||
  fail "no CMake package installed"

step "hidden: the test command fails, naming GoogleTest"
HIDDEN_COMMAND=$test_command
expect_failure "The tests need GoogleTest" in_hidden
