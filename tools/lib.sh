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
