#!/usr/bin/env bash
# Installs the build in BUILD_DIR into scratch prefixes and uses it the way an outside project
# does: through find_package, through pkg-config, by compiling README's samples and by reading
# the man page. Also checks what the package must refuse: a private header, an unqualified
# name, an element, key or result type it does not support, a compile before C++20 and a
# request for another major version.
#
# Usage: tools/check_package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib.sh
source tools/lib.sh
check_usage "usage: tools/check_package.sh BUILD_DIR" 1 1 "$@"
build=$1
need ninja ninja-build
need pkg-config pkg-config
need groff groff-base
need "$gxx" g++
need "$clangxx" clang
need "$python" python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

# The plots and notes that the docs link, with the earlier run they cite.
results=$(cd bench/results && find . -name '*.svg' -o -name '*.md' -o -path './earlier/*.json' |
  sed 's|^\./|./share/doc/binary_search/bench/results/|')
library_files="$results
./include/binary_search/batch_shape.h
./include/binary_search/binary_search.h
./include/binary_search/bounds.h
./include/binary_search/concepts.h
./include/binary_search/ranges.h
./include/binary_search/static_index.h
./include/binary_search/static_index_view.h
./include/binary_search/detail/assert.h
./include/binary_search/detail/batch.h
./include/binary_search/detail/block_search.h
./include/binary_search/detail/bounds_search.h
./include/binary_search/detail/branch_free.h
./include/binary_search/detail/comparators.h
./include/binary_search/detail/cxx20.h
./include/binary_search/detail/index_file.h
./include/binary_search/detail/index_layout.h
./include/binary_search/detail/keys.h
./share/cmake/binary_search/binary_search-config-version.cmake
./share/cmake/binary_search/binary_search-config.cmake
./share/cmake/binary_search/binary_search-targets.cmake
./share/doc/binary_search/CHANGELOG.md
./share/doc/binary_search/CONTRIBUTING.md
./share/doc/binary_search/LICENSE
./share/doc/binary_search/README.md
./share/doc/binary_search/docs/performance.md
./share/doc/binary_search/docs/reference.md
./share/doc/binary_search/docs/testing.md
./share/pkgconfig/binary_search.pc"
program_files='./bin/binary_search_demo
./share/man/man1/binary_search_demo.1'
files_in() { (cd "$1" && find . -type f | sort); }

step "the library alone: cmake --install --component binary_search_development"
cmake --install "$build" --prefix "$scratch/library" --component binary_search_development \
  >/dev/null
diff -u <(sort <<<"$library_files") <(files_in "$scratch/library") || fail "other files installed"

step "every link of the installed docs leads to an installed file"
while read -r doc; do
  while read -r link; do
    [[ -e $(dirname "$doc")/$link ]] || fail "${doc#"$scratch/library/"} links $link, not installed"
  done < <(grep -o '](\([^)#:]*\))' "$doc" | sed 's/^](\(.*\))$/\1/')
done < <(find "$scratch/library/share/doc" -name '*.md')

step "everything: the library, the program and its man page, nothing of the tests"
cmake --install "$build" --prefix "$prefix" >/dev/null
diff -u <(printf '%s\n%s\n' "$library_files" "$program_files" | sort) <(files_in "$prefix") ||
  fail "other files installed"

step "find_package(binary_search 3.0): examples/consumer"
cmake -S examples/consumer -B "$scratch/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
expect_output "7 is at index 3" "$scratch/consumer/consumer"

step "find_package(binary_search 2.0) is refused by the version file"
mkdir "$scratch/old-consumer"
sed 's/find_package(binary_search 3.0 /find_package(binary_search 2.0 /' \
  examples/consumer/CMakeLists.txt >"$scratch/old-consumer/CMakeLists.txt"
cp examples/consumer/main.cpp "$scratch/old-consumer/"
expect_failure "compatible with requested version \"2.0\"" \
  cmake -S "$scratch/old-consumer" -B "$scratch/old-consumer/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix"

step "pkg-config --cflags binary_search"
cflags=$(PKG_CONFIG_PATH="$prefix/share/pkgconfig" pkg-config --cflags binary_search)
# The warnings of a careful user: the header must not trip any of them.
# shellcheck disable=SC2086  # the flags are words
compile() {
  "$gxx" -std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow \
    -Wuseless-cast -Werror $cflags "$@"
}
compile examples/consumer/main.cpp -o "$scratch/pkg-config-consumer"
expect_output "7 is at index 3" "$scratch/pkg-config-consumer"

step "examples/index_file writes an index, maps the file and answers from it"
compile examples/index_file/main.cpp -o "$scratch/index-file"
expect_output "1000000 elements; 1001 goes at index 501" "$scratch/index-file" "$scratch/evens.index"

step "every C++ block of README.md compiles against the package"
while read -r block; do
  compile -c "$block" -o /dev/null || fail "$block, a C++ block of README.md or docs/reference.md, does not compile"
done < <(mkdir "$scratch/readme" && "$python" tools/readme.py cpp "$scratch/readme")

step "the package reaches binsearch::binarySearch and nothing else"
probe() { printf '%s\n' "$@" >"$scratch/probe.cpp"; }
probe '#include <report.h>'
expect_failure "report.h: No such file" compile -c "$scratch/probe.cpp" -o /dev/null
probe '#include <binary_search/binary_search.h>' \
  'constexpr int kOne[] = {1};' 'static_assert(binarySearch(kOne, 0, 0, 1) == 0);'
expect_failure "'binarySearch' was not declared" compile -c "$scratch/probe.cpp" -o /dev/null

step "unsupported element, key and result types: one error, whose notes or message name what is supported"
# Each row: the dialect (the GNU one has the integers __int128 and unsigned __int128), the body of
# main, and the text that the compiler's output for its one error must hold: a constraint's
# notes quote the concept, a static_assert its message.
keys="arithmetic values of up to 64 bits, long double, unscoped enums"
while IFS='|' read -r standard body expected; do
  probe '#include <binary_search/binary_search.h>' '#include <binary_search/ranges.h>' \
    '#include <binary_search/static_index.h>' \
    "int main() { $body }"
  for compiler in "$gxx" "$clangxx"; do
    # shellcheck disable=SC2086
    output=$("$compiler" -std="$standard" $cflags -c "$scratch/probe.cpp" -o /dev/null 2>&1 || true)
    errors=$(grep 'error:' <<<"$output" || true)
    [[ $(wc -l <<<"$errors") == 1 && $output == *"$expected"* ]] ||
      fail "$compiler -std=$standard, $body: $errors"
  done
done <<CASES
c++20|struct P { bool operator<(P) const { return false; } }; P items[2]{}; return int(binsearch::lowerBound(items, 1));|constraints not satisfied
c++20|struct K {}; int items[2]{}; return int(binsearch::lowerBound(items, K{}));|$keys
c++20|enum class E { a }; int items[2]{}; return int(binsearch::upperBound(items, E::a));|$keys
c++20|int items[2]{}; int keys[1]{}; unsigned results[1]{}; return int(binsearch::binarySearchEach(items, keys, results));|results of a signed integer type
c++20|int items[2]{}; int keys[1]{}; bool results[1]{}; return int(binsearch::upperBoundEach(items, keys, results));|a batch's answers to a range of integers
c++20|int items[2]{}; int keys[1]{}; const long results[1]{}; return int(binsearch::lowerBoundEach(items, keys, results));|results must be writable
gnu++20|int items[2]{}; return int(binsearch::lowerBound(items, (__int128)1));|$keys
gnu++20|int items[2]{}; return int(binsearch::upperBound(items, (unsigned __int128)1));|$keys
gnu++20|std::vector<int> items{1}; return int(binsearch::binarySearch(items, (__int128)1));|Key<K>
c++20|enum class E { a }; std::vector<int> items{1}; return int(binsearch::binarySearch(items, E::a));|Key<K>
c++20|struct K {}; binsearch::StaticIndex<int> index; return int(index.lowerBound(K{}));|$keys
c++20|enum class E { a }; binsearch::StaticIndex<int> index; E keys[1]{}; long results[1]{}; return int(index.lowerBoundEach(keys, results));|$keys
c++20|return int(sizeof(binsearch::StaticIndex<bool>));|integers of 8 to 64 bits, float, double
c++20|int items[2]{}; int keys[1]{}; return int(binsearch::lowerBoundEach(items, keys, std::vector<long>(1)));|must outlive the call
c++20|int items[2]{}; int keys[1]{}; return int(binsearch::binarySearchEach(items, keys, std::vector<long>(1)));|must outlive the call
c++20|binsearch::StaticIndex<int> index; int keys[1]{}; return int(index.upperBoundEach(keys, std::vector<long>(1)));|must outlive the call
CASES

step "the count of every batch form is [[nodiscard]]"
for call in 'binsearch::lowerBoundEach(items, keys, results)' \
  'binsearch::upperBoundEach(items, keys, results)' \
  'binsearch::binarySearchEach(items, keys, results)' \
  'binsearch::binarySearchEach(std::span<const int>(items), keys, std::span<long>(results))' \
  'binsearch::binarySearchEach(items, 0, 1, keys, std::span<int>(results2))' \
  'index.lowerBoundEach(keys, results)' 'index.upperBoundEach(keys, results)'; do
  probe '#include <binary_search/binary_search.h>' '#include <binary_search/static_index.h>' \
    "int main() { int items[2]{}; int keys[1]{}; long results[1]{}; int results2[1]{};" \
    "binsearch::StaticIndex<int> index; $call; }"
  expect_failure "ignoring return value" compile -c "$scratch/probe.cpp" -o /dev/null
done

step "before C++20, one error, the one that names C++20"
for header in batch_shape binary_search bounds concepts ranges static_index static_index_view; do
probe "#include <binary_search/$header.h>"
for compiler in "$gxx" "$clangxx"; do
  for standard in c++14 c++17; do
    # shellcheck disable=SC2086
    errors=$("$compiler" -std=$standard $cflags -c "$scratch/probe.cpp" -o /dev/null 2>&1 |
      grep 'error:' || true)
    [[ $(wc -l <<<"$errors") == 1 && $errors == *"needs C++20"* ]] ||
      fail "$compiler -std=$standard, $header.h: $errors"
  done
done
done

step "the man page: no groff warnings, and it quotes the program's output"
man=$prefix/share/man/man1/binary_search_demo.1
lint=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
[[ -z $lint ]] || fail "groff warns about the man page: $lint"
demo_output=$("$prefix/bin/binary_search_demo")
groff -man -Tutf8 "$man" 2>/dev/null | grep -qF "$demo_output" ||
  fail "the man page does not quote the program's output: $demo_output"
