#!/usr/bin/env bash
# Files a run reads that are no regular files, and links of other users, through real runs.
# A pipe, a device or a directory as the configuration, the template, the header or the
# footer counts as a file that cannot be opened: nothing waits, and the run ends as for a
# missing file. As root, a link of another user on the way of the announcement, the
# completion flag, the query file or the busy flag ends the run with status 1 before anything
# is written, and a check reports it; other users skip that part (only root can give a link
# away).
# Arguments: the kestrune binary, the source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
# Every run works in ./set; a run that waits is cut short after 20 seconds, with status 124.
run_dir=./set
runner=(timeout 20)

due='Announce FILE.ZIP AREA + 100 2:240/1 00 00 "    A file."'
new_area='Announce NEW.ZIP <NEW> + 10 2:240/1 00 00 "    A new area."'
query=$(printf '%s\r\n%s\r\n' "$due" "$new_area")

# A fresh working set in ./set: a query file with a due line, a template, header and footer.
fresh_set() {
  rm -rf set
  mkdir set
  printf '%s' "$query" >set/qiv.que
  printf '@a\r\n@l( @f)\r\n' >set/kestrune.tpl
  printf 'New files\r\n' >set/header.txt
  printf '@F files.\r\n' >set/footer.txt
}

# --- Input files that are no regular files.
specials=(fifo directory)
if can_make_devices; then
  specials+=(device)
else
  skip "a device as an input file" "root, and the right to make devices"
fi
make_special() {
  case $1 in
    fifo) mkfifo "$2" ;;
    directory) mkdir "$2" ;;
    device) mknod "$2" c 1 3 ;;  # made here, so that no fault can touch the system's
  esac
}
# role, the configuration line naming the special file, the status, the line it shows.
while IFS='|' read -r role line expected_status expected_line; do
  for special in "${specials[@]}"; do
    what="$special as $role"
    fresh_set
    make_special "$special" "set/special.$role"
    [ -e "set/special.$role" ] || fail "$what: could not be made"
    if [ "$role" = configuration ]; then
      run "special.$role"
    else
      printf '%s special.%s\r\n' "$line" "$role" >set/kestrune.cfg
      run
    fi
    [ "$status" -eq "$expected_status" ] || fail "$what: status $status, expected $expected_status"
    grep -qxF -- "$expected_line" out.txt || fail "$what: no line '$expected_line': $(cat out.txt)"
    [ ! -s err.txt ] || fail "$what: standard error: $(cat err.txt)"
    [ ! -e set/qiv.bsy ] || fail "$what: the busy flag was left"
    [ "$special" != fifo ] || [ -p "set/special.$role" ] || fail "$what: the pipe was replaced"
  done
done <<'EOF'
configuration||1| ! Config not found.
template|TPLFILENAME|3| ! Template file not found. Exiting
header|HEADER|0| ? Header not found.
footer|FOOTER|0| ? Footer not found.
EOF

# --- A pipe under the busy flag's name: the look does not open it, so nothing waits on it;
# no program could ever take such a flag away, so the run ends at once with status 1 and
# leaves it as it is.
fresh_set
mkfifo set/qiv.bsy
printf 'TPLFILENAME kestrune.tpl\r\n' >set/kestrune.cfg
run
[ "$status" -eq 1 ] || fail "pipe as the busy flag: status $status, expected 1"
expected=' ! The busy flag qiv.bsy is a directory or a special file: only a regular file can be a flag.'
grep -qxF -- "$expected" out.txt || fail "pipe as the busy flag: no line '$expected': $(cat out.txt)"
[ -p set/qiv.bsy ] || fail "pipe as the busy flag: the pipe was replaced"
[ "$(cat set/qiv.que)" = "$query" ] || fail "pipe as the busy flag: the query file changed"

# --- Links of another user.
if ! root_with_nobody; then
  skip "links of another user" "root and the user nobody"
else
  nobody=$(id -u nobody)
  # role, the configuration, the link to plant (link name:target, owned by nobody), the
  # message's start.
  while IFS='|' read -r role configuration link message; do
    what="$role through a link of nobody"
    fresh_set
    printf 'root only\n' >secret
    chmod 600 secret
    printf "$configuration" >set/kestrune.cfg
    ln -s "${link#*:}" "set/${link%%:*}"
    chown -h nobody "set/${link%%:*}"
    run
    [ "$status" -eq 1 ] || fail "$what: status $status, expected 1"
    expected=" ! $message goes through the link ${link%%:*} of user $nobody: run Kestrune as the link's owner."
    grep -qxF -- "$expected" out.txt || fail "$what: no line '$expected': $(cat out.txt)"
    [ "$(cat secret)" = "root only" ] || fail "$what: the link's target was written"
    [ "$(cat set/qiv.que)" = "$query" ] || fail "$what: the query file changed"
    [ ! -e set/qiv.bsy ] || fail "$what: a busy flag was made"
    [ -z "$(find set -name '*.kestrune-*')" ] || fail "$what: a new file was left"
    run --check
    [ "$status" -eq 1 ] || fail "$what, check: status $status, expected 1"
    grep -qF "$message goes through the link ${link%%:*} of user $nobody" out.txt ||
      fail "$what, check: not reported: $(cat out.txt)"
  done <<'EOF'
the announcement|OUTFILENAME ann.txt\r\n|ann.txt:../secret|OUTFILENAME
the completion flag|CREATEFLAGIFNEW done.flg\r\n|done.flg:../secret|CREATEFLAGIFNEW
the query file and its busy flag|SRCFILENAME spool/qiv.que\r\n|spool:.|SRCFILENAME
a directory on the way|OUTFILENAME out/ann.txt\r\n|out:..|OUTFILENAME
EOF
fi

# The run's own links are followed, to a file still to be made too, and a link stays a link.
fresh_set
printf 'OUTFILENAME ann.txt\r\n' >set/kestrune.cfg
ln -s spool/real.txt set/ann.txt
mkdir set/spool
run
[ "$status" -eq 0 ] || fail "an own link: status $status: $(cat out.txt err.txt)"
[ -L set/ann.txt ] || fail "an own link: the link was replaced"
grep -qF 'FILE.ZIP' set/spool/real.txt || fail "an own link: the announcement is missing"

cli_finish "irregular files test: all checks passed"
