#!/usr/bin/env bash
# The processor's query file through real runs: marked in place it keeps its owner, group,
# inode, symbolic link and hard links; rewritten it keeps owner, group and link; a pipe or a
# device is no query file; and two runs for two query files from one directory at the same
# moment each mark their own file.
# Arguments: the kestrune binary, the source directory. ROUNDS overrides the concurrent runs.
set -euo pipefail

program=$(realpath "$1")
rounds=${ROUNDS:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf 'TPLFILENAME kestrune.tpl\r\n' >kestrune.cfg
printf '@a\r\n@l( @f)\r\n' >kestrune.tpl
due='Announce FILE.ZIP AREA + 100 2:240/1 00 00 "    A file."'
marked='Announce FILE.ZIP AREA + 100 2:240/1 01 00 "    A file."'
printf '%s\r\nPoll\r\n' "$due" >in-place.que
printf '%s\r\nPoll' "$due" >rewrite.que
printf '%s\r\nPoll\r\n' "$marked" >in-place.marked
printf '%s\r\nPoll\r\n' "$marked" >rewrite.marked

# Runs the program with configuration $1; sets status.
run() {
  status=0
  "$program" "$1" >out.txt 2>err.txt || status=$?
}

# The owner, group, permission bits and link count of $1, and its inode when $2 is "inode".
attributes() {
  if [ "${2:-}" = inode ]; then stat -c '%U:%G %a %h %i' "$1"; else stat -c '%U:%G %a %h' "$1"; fi
}

for path in in-place rewrite; do
  # Owned by another user, as when the processor runs as its own user and Kestrune as root.
  if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    cp "$path.que" owned.que
    chown nobody:"$(id -gn nobody)" owned.que
    chmod 660 owned.que
    before=$(attributes owned.que)
    before_inode=$(attributes owned.que inode)
    printf 'SRCFILENAME owned.que\r\nTPLFILENAME kestrune.tpl\r\n' >owned.cfg
    run owned.cfg
    [ "$status" -eq 0 ] || fail "$path, other owner: status $status"
    cmp -s owned.que "$path.marked" || fail "$path, other owner: not marked"
    [ "$(attributes owned.que)" = "$before" ] ||
      fail "$path, other owner: $(attributes owned.que), was $before"
    if [ "$path" = in-place ]; then
      [ "$(attributes owned.que inode)" = "$before_inode" ] || fail "in place: the inode changed"
    fi
  fi

  # A symbolic link to the query file stays a link, and its target is marked.
  mkdir -p spool
  cp "$path.que" spool/target.que
  ln -sf spool/target.que linked.que
  printf 'SRCFILENAME linked.que\r\nTPLFILENAME kestrune.tpl\r\n' >linked.cfg
  run linked.cfg
  [ "$status" -eq 0 ] || fail "$path, link: status $status"
  [ -L linked.que ] || fail "$path, link: the link was replaced by a file"
  cmp -s spool/target.que "$path.marked" || fail "$path, link: the target is not marked"
  [ -z "$(ls -A spool | grep -v '^target.que$')" ] || fail "$path, link: files left in spool/"

  # A second hard link: in place both names still reach the marked file.
  cp "$path.que" first.que
  ln -f first.que second.que
  printf 'SRCFILENAME first.que\r\nTPLFILENAME kestrune.tpl\r\n' >linked.cfg
  run linked.cfg
  [ "$status" -eq 0 ] || fail "$path, hard link: status $status"
  if [ "$path" = in-place ]; then
    [ "$(stat -c %i first.que)" = "$(stat -c %i second.que)" ] || fail "in place: hard link split"
    cmp -s second.que in-place.marked || fail "in place: the second name is not marked"
  else
    # The rewrite makes a new file: the second name keeps the old content, as documented.
    cmp -s first.que rewrite.marked || fail "rewrite, hard link: not marked"
    cmp -s second.que rewrite.que || fail "rewrite, hard link: the second name changed"
  fi
  rm -f first.que second.que
done

# A pipe or a device is no query file: status 2 at once, nothing waits and nothing replaces it.
# The devices are made here (as root), so that a fault could only ever replace these copies.
mkfifo pipe.que
specials=(pipe.que)
if [ "$(id -u)" -eq 0 ] && mknod null.que c 1 3 2>/dev/null && mknod zero.que c 1 5 2>/dev/null; then
  specials+=(null.que zero.que)
fi
for special in "${specials[@]}"; do
  printf 'SRCFILENAME %s\r\nTPLFILENAME kestrune.tpl\r\n' "$special" >special.cfg
  status=0
  timeout 20 "$program" special.cfg >out.txt 2>err.txt || status=$?
  [ "$status" -eq 2 ] || fail "$special: status $status, expected 2"
  grep -qxF 'QIV/tz sourcefile not found' out.txt || fail "$special: no 'not found' line"
  [ ! -s err.txt ] || fail "$special: standard error: $(cat err.txt)"
done
[ -p pipe.que ] || fail "the pipe was replaced"
for device in null.que zero.que; do
  [ ! -e "$device" ] || [ -c "$device" ] || fail "$device was replaced"
done
[ -z "$(ls ./*.bsy dev 2>/dev/null)" ] || fail "a busy flag was left"

# Two runs from one directory for two query files at the same moment: each file marked, each
# run ending with 0, no file left beside them.
printf 'SRCFILENAME one.que\r\nOUTFILENAME one.out\r\nTPLFILENAME kestrune.tpl\r\n' >one.cfg
printf 'SRCFILENAME two.que\r\nOUTFILENAME two.out\r\nTPLFILENAME kestrune.tpl\r\n' >two.cfg
for ((i = 1; i <= rounds; i++)); do
  for name in one two; do
    {
      for ((n = 1; n <= 2000; n++)); do
        printf 'Announce %s%04d.ZIP AREA + %d 2:240/1 00 00 "    File %d."\r\n' "$name" "$n" "$n" "$n"
      done
      printf 'Poll without a line end'
    } >"$name.que"
  done
  "$program" one.cfg >one.txt 2>&1 &
  first=$!
  "$program" two.cfg >two.txt 2>&1 &
  second=$!
  one_status=0
  two_status=0
  wait "$first" || one_status=$?
  wait "$second" || two_status=$?
  [ "$one_status" -eq 0 ] && [ "$two_status" -eq 0 ] ||
    fail "round $i: statuses $one_status and $two_status"
  for name in one two; do
    # 150 lines fit the area; the rest stay due. The file keeps its own lines.
    [ "$(grep -c " 01 00 " "$name.que")" -eq 150 ] || fail "round $i: $name.que not marked"
    [ "$(grep -c "^Announce $name" "$name.que")" -eq 2000 ] || fail "round $i: $name.que changed"
  done
  [ -z "$(ls ./*.que.kestrune-* 2>/dev/null)" ] || fail "round $i: a new file was left"
done

[ "$failures" -eq 0 ] || exit 1
echo "query file test: owner, links, special files and $rounds concurrent rounds passed"
