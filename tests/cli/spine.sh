#!/usr/bin/env bash
# The real program on a real directory: exit statuses, standard output as the progress log,
# the one standard-error line of an I/O error stop, and the files a run leaves behind.
# Arguments: the kestrune binary, the source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"

printf 'Received qiv.que\r\nSomething else\r\n' >qiv.que

# No configuration file: status 1, two lines after the start-up line, nothing created.
run
expect_status 1 "missing configuration"
expect_line " ! Config not found." "missing configuration"
[ "$(tail -n 1 out.txt)" = "Exiting with errorlevel 1" ] || fail "missing configuration: last line"
[ "$(wc -l <out.txt)" -eq 3 ] || fail "missing configuration: $(wc -l <out.txt) lines"
[ ! -s err.txt ] || fail "missing configuration: standard error not empty"
[ ! -e qiv.bsy ] && [ ! -e kestrune.out ] || fail "missing configuration: files created"

# A normal run: status 0, the whole log on standard output with plain line feeds.
printf '; defaults\r\n' >kestrune.cfg
run
expect_status 0 "normal run"
head -n 1 out.txt | grep -q ' (Linux Version)$' || fail "normal run: start-up line"
expect_line " - Working with query file qiv.que" "normal run"
expect_line " - Updating .que file." "normal run"
[ "$(tail -n 1 out.txt)" = "Kestrune end its not easy work." ] || fail "normal run: last line"
! grep -q $'\r' out.txt || fail "normal run: carriage return in the console log"
[ ! -s err.txt ] || fail "normal run: standard error not empty"
[ ! -e qiv.bsy ] || fail "normal run: busy flag left behind"
[ -e kestrune.out ] || fail "normal run: no announcement file"

# The configuration file named on the command line, with a blank in its name.
printf 'SRCFILENAME other.que\r\n' >"my config.cfg"
printf 'Received other.que\r\n' >other.que
run "my config.cfg" ignored.cfg
expect_status 0 "named configuration"
expect_line " - Working with query file other.que" "named configuration"

# A missing query file: status 2, and the run's busy flag is removed.
rm qiv.que
run
expect_status 2 "missing query file"
expect_line "QIV/tz sourcefile not found" "missing query file"
expect_line "Exiting with errorlevel 2" "missing query file"
[ ! -e qiv.bsy ] || fail "missing query file: busy flag left behind"

# An I/O error stop: one line on standard error naming the error number, that number as the
# status, no closing line, and no busy flag left behind.
printf 'Received qiv.que\r\n' >qiv.que
printf 'OUTFILENAME no-such-dir/kestrune.out\r\n' >kestrune.cfg
run
expect_status 2 "I/O error"  # ENOENT
[ "$(wc -l <err.txt)" -eq 1 ] || fail "I/O error: $(wc -l <err.txt) lines on standard error"
grep -q '^Run-time error 2: .*no-such-dir/kestrune.out' err.txt || fail "I/O error: $(cat err.txt)"
! grep -qF "Kestrune end its not easy work." out.txt || fail "I/O error: closing line written"
[ ! -e qiv.bsy ] || fail "I/O error: busy flag left behind"
# Once the cause is gone, the next run goes through at once: nothing of the stop holds it up.
mkdir no-such-dir
run
expect_status 0 "run after the I/O error"
! grep -qF "waiting" out.txt || fail "run after the I/O error: it waited for a flag"

cli_finish "spine: all checks passed"
