#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a scratch prefix and uses it the way an outside project
# does: through find_package, through pkg-config, by compiling README's samples and by reading
# the man page. Also checks what the package must refuse: a private header, an unqualified
# name, a compile before C++20 and a request for version 1.
#
# Usage: tools/check_package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/check_package.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
# shellcheck source=tools/lib.sh
source tools/lib.sh

cmake --install "$build" --prefix "$prefix" >/dev/null

step "the package's files, and nothing of the tests, benchmarks or fuzzing"
diff -u - <(cd "$prefix" && find . -type f | sort) <<'FILES'
./bin/binary_search_demo
./include/binary_search/binary_search.h
./share/cmake/binary_search/binary_search-config-version.cmake
./share/cmake/binary_search/binary_search-config.cmake
./share/cmake/binary_search/binary_search-targets.cmake
./share/doc/binary_search/CHANGELOG.md
./share/doc/binary_search/LICENSE
./share/doc/binary_search/README.md
./share/man/man1/binary_search_demo.1
./share/pkgconfig/binary_search.pc
FILES

step "find_package(binary_search 2.0): examples/consumer"
cmake -S examples/consumer -B "$scratch/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
expect_output "7 is at index 3" "$scratch/consumer/consumer"

step "find_package(binary_search 1.0) is refused by the version file"
mkdir "$scratch/old-consumer"
sed 's/find_package(binary_search 2.0 /find_package(binary_search 1.0 /' \
  examples/consumer/CMakeLists.txt >"$scratch/old-consumer/CMakeLists.txt"
cp examples/consumer/main.cpp "$scratch/old-consumer/"
expect_failure "compatible with requested version \"1.0\"" \
  cmake -S "$scratch/old-consumer" -B "$scratch/old-consumer/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix"

step "pkg-config --cflags binary_search"
cflags=$(PKG_CONFIG_PATH="$prefix/share/pkgconfig" pkg-config --cflags binary_search)
# shellcheck disable=SC2086  # the flags are words
compile() { g++ -std=c++20 -Wall -Wextra -Werror $cflags "$@"; }
compile examples/consumer/main.cpp -o "$scratch/pkg-config-consumer"
expect_output "7 is at index 3" "$scratch/pkg-config-consumer"

step "every C++ block of README.md compiles against the package"
while read -r block; do
  compile -c "$block" -o /dev/null || fail "$block, README's C++ block, does not compile"
done < <(mkdir "$scratch/readme" && /usr/bin/python3 tools/readme_cpp.py "$scratch/readme")

step "the package reaches binary_search::binarySearch and nothing else"
probe() { printf '%s\n' "$@" >"$scratch/probe.cpp"; }
probe '#include <report.h>'
expect_failure "report.h: No such file" compile -c "$scratch/probe.cpp" -o /dev/null
probe '#include <binary_search/binary_search.h>' \
  'constexpr int kOne[] = {1};' 'static_assert(binarySearch(kOne, 0, 0, 1) == 0);'
expect_failure "'binarySearch' was not declared" compile -c "$scratch/probe.cpp" -o /dev/null
probe '#include <binary_search/binary_search.h>'
# shellcheck disable=SC2086
expect_failure "needs C++20" g++ -std=c++17 $cflags -c "$scratch/probe.cpp" -o /dev/null

step "the man page: no groff warnings, and it quotes the program's output"
man=$prefix/share/man/man1/binary_search_demo.1
lint=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
[[ -z $lint ]] || fail "groff warns about the man page: $lint"
demo_output=$("$prefix/bin/binary_search_demo")
groff -man -Tutf8 "$man" 2>/dev/null | grep -qF "$demo_output" ||
  fail "the man page does not quote the program's output: $demo_output"
