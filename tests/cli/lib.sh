# shellcheck shell=bash
# Sourced by every CLI test: the scratch directory, failures and skipped checks, running the
# program and judging its status and console, waiting for what a run shows, and the crash rule
# of the query file with the runs that mark it by the full rewrite.
# A script calls cli_start with its arguments (the kestrune binary, the source directory)
# and ends with cli_finish.

# The status by which a script tells CTest that it could only be skipped (the tests'
# SKIP_RETURN_CODE).
readonly cli_skip_status=77

failures=0
skipped=()
# How `run` starts the program, and where; a script sets them as its runs need.
runner=()
run_dir=.

# Sets `program` and `source_dir` from the arguments, makes the scratch directory `work`,
# removed at the end, and goes there.
# The removal is the test shell's own: a background job that a signal ends in the moment
# after the shell forked it and before it executes the program runs the shell's EXIT trap as
# it ends, and would take the scratch directory with it.
cli_start() {
  program=$(realpath "$1")
  # shellcheck disable=SC2034  # for the scripts that copy the example set
  source_dir=$(realpath "${2:-.}")
  work=$(mktemp -d)
  test_shell_pid=$BASHPID
  trap 'if [ "$BASHPID" = "$test_shell_pid" ]; then rm -rf "$work"; fi' EXIT
  cd "$work" || exit 1
}

# A failed check: reported, counted, and the script goes on with the next one.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A failed check after which nothing that follows can be judged: the script ends at once.
fail_now() {
  echo "FAIL: $*" >&2
  exit 1
}

# A check that this machine cannot make ($1 names it, $2 says what it lacks): printed and
# listed in the closing line, never counted as passed.
skip() {
  echo "SKIPPED: $1 (needs $2)"
  skipped+=("$1")
}

# The whole script can only be skipped: CTest shows the test as skipped, not passed.
skip_script() {
  echo "SKIPPED: every check of this script (needs $1)"
  exit "$cli_skip_status"
}

# True when the tests run as root and the user nobody exists: what only root can set up (a
# file of another user, a device) is tried then.
root_with_nobody() {
  [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1
}

# True when this process may make device nodes: root, on a system that lets it.
can_make_devices() {
  [ "$(id -u)" -eq 0 ] || return 1
  mknod "$work/device-probe" c 1 3 2>/dev/null || return 1
  rm -f "$work/device-probe"
}

# Ends the script: status 1 after any failure, else the closing line $1, with the checks
# that were skipped.
cli_finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  if [ ${#skipped[@]} -eq 0 ]; then
    echo "$1"
  else
    local list
    printf -v list '%s; ' "${skipped[@]}"
    echo "$1; ${#skipped[@]} skipped: ${list%; }"
  fi
}

# Runs the program with the arguments given, in the directory `run_dir`, started through the
# words of `runner`; sets status and leaves out.txt and err.txt in the current directory.
run() {
  status=0
  (cd "$run_dir" && exec "${runner[@]}" "$program" "$@") >out.txt 2>err.txt || status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1"
}

# The console line $1 is in the file $3 (out.txt when not given); $2 names the check.
expect_line() {
  local file=${3:-out.txt}
  grep -qxF -- "$1" "$file" || fail "$2: no line '$1' in $file: $(cat "$file")"
}

# Waits until the file $2 holds the line $1, for at most a minute (a loaded machine, a
# sanitizer build); returns 1 when it never does. The caller empties $2 itself before it
# starts the job that writes it: a job truncates its log only once it has begun, and the
# line of an earlier run must not be found before that.
await_line() {
  local i
  for ((i = 0; i < 6000; i++)); do
    grep -qxF -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.01
  done
  return 1
}

# A random number of milliseconds from 0 to $1.
random_ms() {
  echo $(((RANDOM * 32768 + RANDOM) % ($1 + 1)))
}

# Sleeps $1 milliseconds.
pause() {
  sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
}

# Milliseconds on a steady count, for measuring a run.
now_ms() {
  echo $(($(date +%s%N) / 1000000))
}

# True when every byte of $1 is that of the old content $2 or of the new content $3, and the
# sizes agree: each line as it was or marked, and nothing else changed.
lines_old_or_marked() {
  [ "$(wc -c <"$1")" -eq "$(wc -c <"$2")" ] || return 1
  [ "$(wc -c <"$2")" -eq "$(wc -c <"$3")" ] || return 1
  comm -23 <(cmp -l "$2" "$1" | awk '{print $1, $3}' | sort) \
    <(cmp -l "$2" "$3" | awk '{print $1, $3}' | sort) | grep -q . && return 1
  return 0
}

# Sets `as_rewriter` to the words that start a command as a user who may replace files in a
# directory that anyone may write, but not write into a query file made read-only (mode 444):
# the marking of such a file takes the full rewrite. When the tests run as root, who may
# write any file, that is the user nobody (through setpriv); otherwise the test user itself.
# Returns 1 when root has neither.
find_rewriter() {
  as_rewriter=()
  [ "$(id -u)" -eq 0 ] || return 0
  command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || return 1
  as_rewriter=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
}

# Makes the directory $1, which anyone may write (without the sticky bit, so that a rename
# may replace a file of another user); when the rewriter is another user, the directories
# above it that others may not pass are opened for passing.
make_rewrite_dir() {
  mkdir -p "$1"
  chmod 0777 "$1"
  [ ${#as_rewriter[@]} -gt 0 ] || return 0
  local dir
  dir=$(dirname "$(realpath "$1")")
  while [ "$dir" != / ]; do
    [ -n "$(find "$dir" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$dir"
    dir=$(dirname "$dir")
  done
}
