# Helpers of the check scripts in tools/; sourced, not run.

# Compilers quote in plain ASCII, so that the checks can match their messages.
export LC_ALL=C

# The tools that the checks use besides the one they check: CTest gives the ones that the build
# found (tests/CMakeLists.txt); run by hand, the checks use these names.
gxx=${BINARY_SEARCH_GXX:-g++}
clangxx=${BINARY_SEARCH_CLANGXX:-clang++}
python=${BINARY_SEARCH_PYTHON:-python3}

# fail MESSAGE: stops the check with MESSAGE on standard error.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# step TEXT: says what the check does next.
step() { echo "-- $*"; }

# expect_output TEXT COMMAND...: runs COMMAND and fails unless it writes exactly TEXT (and a
# newline).
expect_output() {
  local expected=$1 actual
  shift
  actual=$("$@") || fail "$* failed"
  [[ $actual == "$expected" ]] || fail "$*: wrote '$actual', expected '$expected'"
}

# expect_failure TEXT COMMAND...: runs COMMAND and fails unless it fails with TEXT in its
# output.
expect_failure() {
  local expected=$1 output
  shift
  if output=$("$@" 2>&1); then
    fail "$* succeeded, but should fail with: $expected"
  fi
  grep -qF -- "$expected" <<<"$output" || fail "$* failed without '$expected':
$output"
}

# check_usage USAGE MIN MAX ARGS...: prints USAGE and exits for -h or --help; exits with USAGE
# on standard error and status 1 unless there are MIN to MAX arguments.
check_usage() {
  local usage=$1 min=$2 max=$3
  shift 3
  if [[ ${1:-} == -h || ${1:-} == --help ]]; then
    echo "$usage"
    exit 0
  fi
  if (($# < min || $# > max)); then
    echo "$usage" >&2
    exit 1
  fi
}

# skip REASON: ends the check as one that cannot run here, with status 77, which CTest reports
# as skipped. (Builds that require every check, as the CI presets do, count 77 as a failure.)
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# need COMMAND PACKAGE: skips the check, naming the Debian package to install, unless COMMAND
# is found.
need() {
  command -v "$1" >/dev/null || skip "needs $1 (Debian package $2)"
}

# reads_x86_code COMPILER: what the checks that read the code COMPILER makes need (COMPILER,
# objdump and an x86-64 machine, else they skip), and $scratch, a folder removed at exit.
reads_x86_code() {
  local target
  need "$1" "g++ or clang"
  need objdump binutils
  target=$("$1" -dumpmachine)
  [[ $target == x86_64-* ]] || skip "reads x86-64 code; $1 targets $target"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
}
