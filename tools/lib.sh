# Helpers of the check scripts in tools/; sourced, not run.

# Compilers quote in plain ASCII, so that the checks can match their messages.
export LC_ALL=C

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
