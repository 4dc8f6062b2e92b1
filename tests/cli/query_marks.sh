# Sourced by the CLI tests that stop runs half-way: the crash rule of the query file.

# True when every byte of $1 is that of the old content $2 or of the new content $3, and the
# sizes agree: each line as it was or marked, and nothing else changed.
lines_old_or_marked() {
  [ "$(wc -c <"$1")" -eq "$(wc -c <"$2")" ] || return 1
  [ "$(wc -c <"$2")" -eq "$(wc -c <"$3")" ] || return 1
  comm -23 <(cmp -l "$2" "$1" | awk '{print $1, $3}' | sort) \
    <(cmp -l "$2" "$3" | awk '{print $1, $3}' | sort) | grep -q . && return 1
  return 0
}
