#!/usr/bin/env bash
# Control bytes from files stay off the terminal: area names in a warning, file names from the
# configuration in progress lines, fatal messages and the standard-error report reach the
# console with every byte below 32 (and 127) and every C1 control (0x80 to 0x9F as a byte, or
# in UTF-8) shown as "?", so that each message stays one line and no escape sequence is sent. Every run is a whole run of the real program.
# Arguments: the kestrune binary, the source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
run_dir=run

# Runs the program in a fresh directory run/ that holds the files given as name=content
# pairs (printf escapes expanded in both); leaves out.txt, err.txt and status.
run_with() {
  rm -rf run && mkdir run
  local pair name content
  for pair in "$@"; do
    name=${pair%%=*}
    content=${pair#*=}
    printf -v name '%b' "$name"
    printf '%b' "$content" >"run/$name"
  done
  run
}

# The console or error file must hold no control byte but the line feeds between lines.
expect_clean() {
  if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$1" || [ "$(tr -d '\000' <"$1" | wc -c)" -ne "$(wc -c <"$1")" ]; then
    fail "$2: a control byte reached $1: $(od -c "$1" | head -5)"
  fi
}

template='@a @t\r\n@l( @f)\r\n'

# An area name with an escape sequence, a bell and a lone carriage return (an ordinary
# character in a file with CR LF line ends) in the "No room" warning: the 61st area finds no
# room.
query=''
for ((n = 1; n <= 60; n++)); do
  query+="Announce F$n.ZIP AREA$n + 10 1:1/1 00 00 \"    File $n.\"\\r\\n"
done
query+='Announce EVIL.ZIP EV\x1b[2J\x1b]0;owned\x07IL\rNEXT + 10 1:1/1 00 00 "    Evil."\r\n'
run_with "kestrune.cfg=; defaults\r\n" "kestrune.tpl=$template" "qiv.que=$query"
expect_status 0 "hostile area name"
expect_clean out.txt "hostile area name"
expect_line " ? No room for 1 line in area EV?[2J?]0;owned?IL?NEXT (60 areas already), left for a later run." \
  "hostile area name" out.txt
expect_line " - Announced 60 files in 60 areas (600 bytes); 1 due line left for a later run." \
  "hostile area name" out.txt
[ "$(wc -l <out.txt)" -eq 12 ] || fail "hostile area name: $(wc -l <out.txt) console lines, expected 12"

# A query file name with an escape sequence and a carriage return, from the configuration:
# the progress line names it masked, and the run works on the file of that very name.
run_with "kestrune.cfg=SRCFILENAME q\x1b[31m\rx.que\r\n" "kestrune.tpl=$template" \
  'q\x1b[31m\rx.que=Announce A.ZIP UTIL + 1 1:1/1 00 00 "    A."\r\n'
expect_status 0 "hostile query file name"
expect_clean out.txt "hostile query file name"
expect_line " - Working with query file q?[31m?x.que" "hostile query file name" out.txt
grep -q ' 01 00 ' "run/$(printf 'q\x1b[31m\rx.que')" || fail "hostile query file name: not marked"

# The same name for a query file that is missing: the fatal end shows the masked name too.
run_with "kestrune.cfg=SRCFILENAME q\x1b[31m\rx.que\r\n"
expect_status 2 "missing hostile query file"
expect_clean out.txt "missing hostile query file"
expect_line " - Working with query file q?[31m?x.que" "missing hostile query file" out.txt

# A hostile announcement name in the standard-error report of an I/O error stop.
run_with "kestrune.cfg=OUTFILENAME no-such-dir/\x1b]0;owned\x07\x7f.out\r\n" \
  'qiv.que=Received\r\n'
expect_status 2 "hostile name in the error report"  # ENOENT
expect_clean err.txt "hostile name in the error report"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "hostile name in the error report: $(wc -l <err.txt) lines"
grep -qF '(creating no-such-dir/?]0;owned??.out)' err.txt ||
  fail "hostile name in the error report: $(cat err.txt)"

# A file in two roles, named with control bytes (a CSI as a byte, a NEL in UTF-8, and an "e"
# with an acute accent, which stays): the fatal message names it masked.
run_with "kestrune.cfg=OUTFILENAME a\x1b[5m\x9bb\xc2\x85\xc3\xa9\r\nCREATEFLAGIFNEW a\x1b[5m\x9bb\xc2\x85\xc3\xa9\r\n" \
  'qiv.que=Received\r\n'
expect_status 1 "hostile name in two roles"
expect_clean out.txt "hostile name in two roles"
expect_line " ! OUTFILENAME and CREATEFLAGIFNEW name the same file (a?[5m?b?"$'\xc3\xa9'")." \
  "hostile name in two roles" out.txt
[ "$(wc -l <out.txt)" -eq 3 ] || fail "hostile name in two roles: $(wc -l <out.txt) lines"

cli_finish "control bytes: all checks passed"
