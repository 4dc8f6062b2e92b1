# Sourced by the CLI tests of the query file: the crash rule of the query file, and runs that
# cannot write into it, so that they mark it by the full rewrite.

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
