#!/usr/bin/env bash
# Output that goes into a pipe whose reader leaves early: `kestrune --due | head -1` and a
# preview to standard output read the same way end quietly with status 0, give the busy flag
# back and change nothing; the log on standard error says the output was cut short, and no
# "Run-time error" line stands in it. The outputs are far larger than a pipe holds, so the
# reader is always gone before the writing ends. Arguments: the kestrune binary, the source
# directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"

cut_line=' - Standard output closed by its reader: the rest is not written.'

# 60 areas of 150 files, each with a long description: some 9000 due lines, a list of about
# 300 KB and an announcement of about 2 MB.
description=$(printf 'word %.0s' {1..40})
{
  for ((area = 1; area <= 60; area++)); do
    for ((file = 1; file <= 150; file++)); do
      printf 'Announce F%d-%d.ZIP AREA%d + %d node 00 00 "    %s"\r\n' \
        "$file" "$area" "$area" "$file" "$description"
    done
  done
} >qiv.que
cp qiv.que qiv.que.before
printf '@a\r\n@l(@f @s @d\r\n)\r\n' >kestrune.tpl
printf '; defaults\r\n' >kestrune.cfg

# Runs the program with the arguments given into `head -1`; sets status (the program's),
# leaves the line head kept in head.txt and standard error in err.txt.
run_into_head() {
  set +o pipefail
  "$program" "$@" 2>err.txt | head -1 >head.txt
  status=${PIPESTATUS[0]}
  set -o pipefail
}

for arguments in "--due" "-n" "-q --due" "-n -o -"; do
  # shellcheck disable=SC2086
  run_into_head $arguments
  expect_status 0 "$arguments | head -1"
  ! grep -q 'Run-time error' err.txt || fail "$arguments | head -1: $(cat err.txt)"
  [ ! -e qiv.bsy ] || fail "$arguments | head -1: the busy flag stayed"
  cmp -s qiv.que qiv.que.before || fail "$arguments | head -1: the query file changed"
  [ ! -e kestrune.out ] || fail "$arguments | head -1: an announcement was written"
  case $arguments in
    *due*) [ "$(cat head.txt)" = "$(printf '#line\tarea\tfile\tsize\tstate')" ] ||
      fail "$arguments | head -1: '$(cat head.txt)'" ;;
    *) [ "$(cat head.txt)" = $'AREA1\r' ] || fail "$arguments | head -1: '$(cat head.txt)'" ;;
  esac
  case $arguments in
    -q*) [ ! -s err.txt ] || fail "$arguments | head -1: a quiet log: $(cat err.txt)" ;;
    *)
      expect_line "$cut_line" "$arguments | head -1" err.txt
      [ "$(tail -n 1 err.txt)" = "Kestrune end its not easy work." ] ||
        fail "$arguments | head -1: last line '$(tail -n 1 err.txt)'"
      ;;
  esac
done

# Read to its end, the list is whole: no cut line, the totals last.
run --due
expect_status 0 "--due read whole"
! grep -qxF -- "$cut_line" err.txt || fail "--due read whole: cut short"
[ "$(tail -n 1 out.txt)" = "$(printf '#total\t9000 due lines\t\t679500\tall')" ] ||
  fail "--due read whole: last line '$(tail -n 1 out.txt)'"
[ "$(grep -vc '^#' out.txt)" -eq 9000 ] || fail "--due read whole: $(grep -vc '^#' out.txt) due lines"

cli_finish "pipes: all checks passed"
