#!/usr/bin/env bash
# Files that are no regular files where a run writes, through real runs. A device node or a
# FIFO named as the announcement (OUTFILENAME, or -o of a preview) stays what it is and
# receives the announcement as it stands; with nothing to announce it is left alone. A FIFO
# without a reader fails at once as a file that cannot be opened, nothing waits; a directory
# is refused. A standard output that is one of the run's own files (a preview appended to the
# query file, a due list written into the configuration) is refused with status 1 before
# anything is written.
# Arguments: the kestrune binary, the source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
# Every run works in ./set; a run that waits is cut short after 20 seconds, with status 124.
run_dir=./set
runner=(timeout 20)

due='Announce FILE.ZIP AREA + 100 2:240/1 00 00 "    A file."'
query=$(printf '%s\r\n' "$due")
ending='The end of the announcement.'

# A fresh working set in ./set: a query file with a due line, a template and a footer, and
# the configuration lines $1 behind theirs.
fresh_set() {
  rm -rf set
  mkdir set
  printf '%s' "$query" >set/qiv.que
  printf '@a\r\n@l( @f)\r\n' >set/kestrune.tpl
  printf '%s\r\n' "$ending" >set/footer.txt
  printf 'TPLFILENAME kestrune.tpl\r\nFOOTER footer.txt\r\n%b' "${1:-}" >set/kestrune.cfg
}

# What a run must leave besides its announcement: no busy flag, no new file of its own.
expect_nothing_left() {
  [ ! -e set/qiv.bsy ] || fail "$1: the busy flag was left"
  [ -z "$(find set -name '*.kestrune-*')" ] || fail "$1: a new file was left: $(ls set)"
}

# Reads the FIFO $1 into the file $2 until the announcement's last line, in the background;
# returns once the FIFO is open for reading, so that a run finds its reader. Opened for
# reading and writing, the open waits for no one.
start_reader() {
  rm -f reader.ready "$2"
  (
    exec 3<>"$1"
    echo ready >reader.ready
    while IFS= read -r -t 20 line <&3; do
      printf '%s\n' "${line%$'\r'}" >>"$2"
      [ "${line%$'\r'}" != "$ending" ] || break
    done
  ) &
  reader=$!
  await_line ready reader.ready || fail_now "the reader of $1 never opened it"
}

# --- A FIFO with a reader, as OUTFILENAME and as the preview's -o: the announcement goes in
# as it stands, and the FIFO stays a FIFO.
for how in OUTFILENAME -o; do
  what="a FIFO with a reader as $how"
  if [ "$how" = OUTFILENAME ]; then
    fresh_set 'OUTFILENAME ann.fifo\r\n'
    arguments=()
  else
    fresh_set
    arguments=(-n -o ann.fifo)
  fi
  mkfifo set/ann.fifo
  start_reader set/ann.fifo received.txt
  run "${arguments[@]}"
  wait "$reader" || fail "$what: the reader did not get the whole announcement"
  expect_status 0 "$what"
  [ -p set/ann.fifo ] || fail "$what: the FIFO was replaced"
  grep -qx ' FILE.ZIP' received.txt || fail "$what: no announcement came through: $(cat received.txt)"
  expect_nothing_left "$what"
done

# --- A FIFO without a reader: the open fails at once (no such device or address), so nothing
# is written or marked; with nothing to announce and no empty announcement wanted, the FIFO
# is not even opened, and stays.
fresh_set 'OUTFILENAME ann.fifo\r\n'
mkfifo set/ann.fifo
run
expect_status 6 "a FIFO without a reader"
grep -q '^Run-time error 6: .*(opening ann.fifo)$' err.txt ||
  fail "a FIFO without a reader: no stop naming it: $(cat err.txt)"
[ "$(cat set/qiv.que)" = "$query" ] || fail "a FIFO without a reader: the query file changed"
expect_nothing_left "a FIFO without a reader"
printf '%s' "${query/ 00 00 / 01 00 }" >set/qiv.que
printf 'WRITEEMPTYANNOUNCES NO\r\n' >>set/kestrune.cfg
run
expect_status 0 "a FIFO without a reader, nothing to announce"
[ -p set/ann.fifo ] || fail "a FIFO without a reader, nothing to announce: the FIFO went"

# --- A device node made here (as root), as OUTFILENAME and as -o, and with nothing to
# announce: it stays the node it was, and is never deleted.
if can_make_devices; then
  for arguments in "" "-n -o ann.dev" "nothing due"; do
    what="a device as ${arguments:-OUTFILENAME}"
    if [ "$arguments" = "-n -o ann.dev" ]; then
      fresh_set
    else
      fresh_set 'OUTFILENAME ann.dev\r\nWRITEEMPTYANNOUNCES NO\r\n'
    fi
    [ "$arguments" != "nothing due" ] || printf '%s' "${query/ 00 00 / 01 00 }" >set/qiv.que
    mknod set/ann.dev c 1 3  # the null device, made here so that no fault can touch the system's
    # shellcheck disable=SC2086  # the words of the arguments
    [ "$arguments" = "nothing due" ] && run || run $arguments
    expect_status 0 "$what"
    [ -c set/ann.dev ] || fail "$what: the device was replaced or deleted"
    expect_nothing_left "$what"
  done
else
  skip "a device as the announcement" "root, and the right to make devices"
fi

# --- A directory as the announcement: refused by its open, and left as it is.
fresh_set 'OUTFILENAME ann.dir\r\n'
mkdir set/ann.dir
run
expect_status 21 "a directory as OUTFILENAME"
grep -q '(opening ann.dir)$' err.txt || fail "a directory as OUTFILENAME: $(cat err.txt)"
[ -d set/ann.dir ] && [ -z "$(ls set/ann.dir)" ] || fail "a directory as OUTFILENAME: changed"
[ "$(cat set/qiv.que)" = "$query" ] || fail "a directory as OUTFILENAME: the query file changed"
expect_nothing_left "a directory as OUTFILENAME"

# --- Flags that are no regular files: a directory at the completion flag's name, a FIFO at
# the busy flag's; a check reports both, and changes nothing.
fresh_set 'CREATEFLAGIFNEW done.flg\r\n'
mkdir set/done.flg
mkfifo set/qiv.bsy
run --check
expect_status 1 "flags that are no regular files, check"
expect_line "kestrune.cfg:3: The CREATEFLAGIFNEW done.flg is a directory or a special file: only a regular file can be a flag" \
  "flags that are no regular files, check"
expect_line "kestrune.cfg: The busy flag qiv.bsy is a directory or a special file: only a regular file can be a flag" \
  "flags that are no regular files, check"
[ -d set/done.flg ] && [ -p set/qiv.bsy ] || fail "flags that are no regular files: changed by the check"

# --- A standard output that is one of the run's files: refused before anything is written,
# naming the file. The log goes to standard error, as for every run that writes to standard
# output.
# arguments, redirection (>> or >), the file, the role, what the file holds afterwards.
while IFS='|' read -r arguments redirection file role kept; do
  what="kestrune $arguments $redirection $file"
  fresh_set
  before=$(cat "set/$file")
  status=0
  # shellcheck disable=SC2086  # the words of the arguments
  if [ "$redirection" = ">>" ]; then
    (cd set && exec "$program" $arguments >>"$file") 2>err.txt || status=$?
  else
    (cd set && exec "$program" $arguments >"$file") 2>err.txt || status=$?
  fi
  expect_status 1 "$what"
  expect_line " ! The standard output and $role name the same file ($file)." "$what" err.txt
  if [ "$kept" = unchanged ]; then
    [ "$(cat "set/$file")" = "$before" ] || fail "$what: the file changed"
  else
    [ ! -s "set/$file" ] || fail "$what: written into: $(cat "set/$file")"
  fi
  [ "$(cat set/qiv.que)" = "$query" ] || fail "$what: the query file changed"
  expect_nothing_left "$what"
done <<'EOF'
-n|>>|qiv.que|SRCFILENAME|unchanged
--due|>>|kestrune.cfg|the configuration file|unchanged
--due|>|kestrune.cfg|the configuration file|emptied by the shell alone
-n|>>|footer.txt|FOOTER|unchanged
EOF
# A standard output of its own still takes the preview.
fresh_set
status=0
(cd set && exec "$program" -n >preview.txt) 2>err.txt || status=$?
expect_status 0 "a preview into a file of its own"
grep -q '^ FILE.ZIP' set/preview.txt || fail "a preview into a file of its own: $(cat set/preview.txt)"

cli_finish "device outputs test: all checks passed"
