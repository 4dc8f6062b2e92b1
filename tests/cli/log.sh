#!/usr/bin/env bash
# The log file of real runs: every console line stamped with the local time and the run's own
# process id, appended run after run, whole in a quiet run; a log moved aside as logrotate
# moves it is followed by a new one, a FIFO takes the lines as it stands, and a log that
# cannot be opened costs one warning and nothing else. Arguments: the kestrune binary, the
# source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"

cp "$source_dir"/examples/{kestrune.cfg,kestrune.tpl,header.txt,footer.txt,qiv.que} .
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[[0-9]+\] '

# The lines of the log $1 that the process $2 wrote, without their stamps; the start-up line
# without the configuration's name.
lines_of() {
  grep -E "^[0-9-]+ [0-9:]+ \[$2\] " "$1" | sed -E "s/^$stamp//; s/^\(kestrune\.cfg\) //"
}

# Runs the program with the arguments given in the background and waits for it, so that its
# process id is known: leaves it in pid, the status in status.
run_known() {
  status=0
  "$program" "$@" >out.txt 2>err.txt &
  pid=$!
  wait "$pid" || status=$?
}

# A run and a quiet run: every line stamped, the run's own id on each, the first naming the
# configuration; the quiet run's log as whole as the console of the run before it.
run_known --log run.log
expect_status 0 "a run with a log"
grep -qvE "^$stamp" run.log && fail "a line without its stamp: $(grep -vE "^$stamp" run.log)"
first_pid=$pid
head -n 1 run.log | grep -qE "^$stamp\(kestrune\.cfg\) Kestrune " ||
  fail "the start-up line: $(head -n 1 run.log)"
cmp -s <(lines_of run.log "$first_pid") out.txt || fail "the log is not the console: $(cat run.log)"
cp run.log first.log
printf 'Announce late.zip GAMES + 1 node 00 00 "    Late."\r\n' >>qiv.que
run_known -q --log run.log
expect_status 0 "a quiet run with a log"
[ ! -s out.txt ] || fail "the quiet run printed: $(cat out.txt)"
cmp -s <(head -n "$(wc -l <first.log)" run.log) first.log || fail "the first run's lines changed"
expect_line ' - Announced 1 file in 1 area (1 byte).' "the quiet run's log" \
  <(lines_of run.log "$pid")
[ "$(lines_of run.log "$pid" | tail -n 1)" = "Kestrune end its not easy work." ] ||
  fail "the quiet run's log ends with '$(lines_of run.log "$pid" | tail -n 1)'"

# logrotate moves the log aside; the next run makes a new one and leaves the old alone.
mv run.log run.log.1
cp run.log.1 moved.log
run_known --log run.log
expect_status 0 "a run after the log was moved"
cmp -s run.log.1 moved.log || fail "the moved log changed"
[ "$(grep -c . run.log)" -eq "$(wc -l <out.txt)" ] || fail "the new log: $(cat run.log)"

# A FIFO with a reader takes the lines as they come; one without a reader is one warning, at
# once, and the run goes on.
mkfifo log.fifo
exec 3<>log.fifo # a reader (and writer) of its own, so that neither open waits
run_known --log log.fifo
expect_status 0 "a run with a FIFO as its log"
for ((line = 1; line <= $(wc -l <out.txt); line++)); do
  IFS= read -r -t 10 text <&3 || fail_now "the FIFO gave $((line - 1)) lines"
  [[ $text =~ ^$stamp ]] || fail "a FIFO line: $text"
done
exec 3<&-
run_known --log log.fifo
expect_status 0 "a run with a FIFO without a reader as its log"
expect_line " ? Opening the log file log.fifo failed: No such device or address (error 6); the run goes on without a log." \
  "a FIFO without a reader" err.txt

# A log that cannot be opened: one warning on standard error, the run's console and status as
# ever.
run --log kestrune.tpl/run.log
expect_status 0 "a log below a file"
[ "$(cat err.txt)" = " ? Opening the log file kestrune.tpl/run.log failed: Not a directory (error 20); the run goes on without a log." ] ||
  fail "a log below a file: $(cat err.txt)"
[ "$(tail -n 1 out.txt)" = "Kestrune end its not easy work." ] || fail "a log below a file: $(cat out.txt)"

cli_finish "log: all checks passed"
