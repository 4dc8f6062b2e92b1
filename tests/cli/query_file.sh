#!/usr/bin/env bash
# The processor's query file through real runs: marked in place it keeps its owner, group,
# inode, symbolic link and hard links; rewritten, when the run may not write it, it keeps its
# permission bits and link and gets the same bytes; a pipe or a device is no query file; and
# two runs for two query files from one directory at the same moment each mark their own
# file.
# Arguments: the kestrune binary, the source directory. ROUNDS overrides the concurrent runs.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
rounds=${ROUNDS:-50}

printf 'TPLFILENAME kestrune.tpl\r\n' >kestrune.cfg
printf '@a\r\n@l( @f)\r\n' >kestrune.tpl
due='Announce FILE.ZIP AREA + 100 2:240/1 00 00 "    A file."'
marked='Announce FILE.ZIP AREA + 100 2:240/1 01 00 "    A file."'
# The last line has no line end, which the marking keeps as it is.
printf '%s\r\nPoll' "$due" >query.que
printf '%s\r\nPoll' "$marked" >query.marked

# Every run names its configuration; the runs that rewrite are started by the words of
# `runner`.
runner=()

# The owner, group, permission bits and link count of $1, and its inode when $2 is "inode".
attributes() {
  if [ "${2:-}" = inode ]; then stat -c '%U:%G %a %h %i' "$1"; else stat -c '%U:%G %a %h' "$1"; fi
}

# Marked in place: owned by another user, as when the processor runs as its own user and
# Kestrune as root, it keeps owner, group, permission bits and inode.
if ! root_with_nobody; then
  skip "in place, a query file of another user" "root and the user nobody"
else
  cp query.que owned.que
  chown nobody:"$(id -gn nobody)" owned.que
  chmod 660 owned.que
  before=$(attributes owned.que inode)
  printf 'SRCFILENAME owned.que\r\nTPLFILENAME kestrune.tpl\r\n' >owned.cfg
  run owned.cfg
  [ "$status" -eq 0 ] || fail "in place, other owner: status $status"
  cmp -s owned.que query.marked || fail "in place, other owner: not marked"
  [ "$(attributes owned.que inode)" = "$before" ] ||
    fail "in place, other owner: $(attributes owned.que inode), was $before"
fi

# The links of the query file, on the way of marking at hand ($1 names it): a symbolic link
# stays a link to its marked target; of two hard links, in place both names reach the marked
# file, while the rewrite makes a new file and the second name keeps the old content.
check_links() {
  local path=$1
  mkdir -p spool
  [ ${#runner[@]} -eq 0 ] || make_rewrite_dir spool
  cp -f query.que spool/target.que
  [ "$path" = in-place ] || chmod 444 spool/target.que
  ln -sf spool/target.que linked.que
  printf 'SRCFILENAME linked.que\r\nTPLFILENAME kestrune.tpl\r\n' >linked.cfg
  run linked.cfg
  [ "$status" -eq 0 ] || fail "$path, link: status $status: $(cat err.txt)"
  [ -L linked.que ] || fail "$path, link: the link was replaced by a file"
  cmp -s spool/target.que query.marked || fail "$path, link: the target is not marked"
  [ -z "$(ls -A spool | grep -v '^target.que$')" ] || fail "$path, link: files left in spool/"

  cp -f query.que first.que
  [ "$path" = in-place ] || chmod 444 first.que
  ln -f first.que second.que
  printf 'SRCFILENAME first.que\r\nTPLFILENAME kestrune.tpl\r\n' >linked.cfg
  run linked.cfg
  [ "$status" -eq 0 ] || fail "$path, hard link: status $status"
  cmp -s first.que query.marked || fail "$path, hard link: not marked"
  if [ "$path" = in-place ]; then
    [ "$(stat -c %i first.que)" = "$(stat -c %i second.que)" ] || fail "in place: hard link split"
  else
    cmp -s second.que query.que || fail "rewrite, hard link: the second name changed"
  fi
  rm -f first.que second.que
}
check_links in-place

# The full rewrite, for a query file that the run may read but not write, in a directory
# that it may write: the new file gets the old one's permission bits, the bytes are those of
# marking in place, and the longest name that a configuration line holds (243 characters
# behind the keyword) leaves room for the new file's.
if find_rewriter; then
  runner=("${as_rewriter[@]}")
  make_rewrite_dir rw
  cp kestrune.cfg kestrune.tpl query.que query.marked rw/
  cd rw
  cp query.que qiv.que
  chmod 444 qiv.que
  before=$(stat -c %i qiv.que)
  run kestrune.cfg
  [ "$status" -eq 0 ] || fail "rewrite: status $status: $(cat err.txt)"
  cmp -s qiv.que query.marked || fail "rewrite: not marked as in place"
  [ "$(stat -c %a qiv.que)" = 444 ] || fail "rewrite: permission bits $(stat -c %a qiv.que)"
  [ "$(stat -c %i qiv.que)" != "$before" ] || fail "rewrite: marked in place"
  [ -z "$(ls ./*.kestrune-* 2>/dev/null)" ] || fail "rewrite: a new file was left"

  long=$(printf 'q%.0s' $(seq 243))
  cp query.que "$long"
  chmod 444 "$long"
  printf 'SRCFILENAME %s\r\nTPLFILENAME kestrune.tpl\r\n' "$long" >long.cfg
  run long.cfg
  [ "$status" -eq 0 ] || fail "rewrite, longest name: status $status: $(cat err.txt)"
  cmp -s "$long" query.marked || fail "rewrite, longest name: not marked"
  rm -f "$long"

  check_links rewrite
  cd ..
  runner=()
else
  skip "the full rewrite" "setpriv and the user nobody, as root"
fi

# A pipe or a device is no query file: status 2 at once, nothing waits and nothing replaces it.
# The devices are made here (as root), so that a fault could only ever replace these copies.
mkfifo pipe.que
specials=(pipe.que)
if can_make_devices; then
  mknod null.que c 1 3
  mknod zero.que c 1 5
  specials+=(null.que zero.que)
else
  skip "a device as the query file" "root, and the right to make devices"
fi
for special in "${specials[@]}"; do
  printf 'SRCFILENAME %s\r\nTPLFILENAME kestrune.tpl\r\n' "$special" >special.cfg
  runner=(timeout 20)
  run special.cfg
  runner=()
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

cli_finish "query file test: all checks passed, $rounds concurrent rounds"
