#!/usr/bin/env bash
# Interrupts clean up after themselves: real runs on a query file of 100,000 lines get SIGINT,
# SIGTERM or SIGHUP at random moments, also while they wait for the processor's busy flag.
# After every one the run has ended with 128 + the signal's number (or had finished before
# the signal came), left neither its busy flag nor its new query file, left the processor's
# flag alone, and each line of the query file is as it was or marked, on both ways of marking
# (the rewrite, for a file that the run may not write into, leaves exactly the old or the
# complete new content), marked lines with their announcement. Then a table: every other
# signal that would end the process, sent while the run holds its busy flag and the new file
# beside the announcement (in place) or the query file (the rewrite), ends it in the same
# way; a file-size limit ends it with the I/O error stop EFBIG and the same clean end. A run
# whose console is a pipe that closes early, or a closed descriptor, still ends normally.
# Arguments: the kestrune binary, the source directory. ROUNDS overrides the number of
# interrupted runs per signal and way of marking.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
rounds=${ROUNDS:-25}
# A sanitizer build runs some fifteen times slower; a short series suffices there.
if grep -qa __asan_report "$program"; then
  rounds=${ROUNDS:-8}
fi
mkdir "$work/run" "$work/ref"
cd "$work/run"

# A shell starts background commands with SIGINT and SIGQUIT ignored, and an ignored signal
# stays ignored in the program; every interrupted run is started with every signal at its
# default, as from a terminal or a service manager.
env --default-signal true 2>/dev/null || skip_script "env --default-signal"
# (env executes the program in its own place, so that $! is the program's process.)
start_program=(env --default-signal "$program")

printf 'TPLFILENAME kestrune.tpl\r\nHEADER header.txt\r\nFOOTER footer.txt\r\n' >kestrune.cfg
printf 'New files\r\n' >header.txt
printf '@a @t @T\r\n@l( @f,14 @s,10,r @d,50@n)\r\n' >kestrune.tpl
printf '@A areas, @F files.\r\n' >footer.txt
# The configuration of the signal table: a long header keeps the run writing its
# announcement's new file a while.
printf 'TPLFILENAME kestrune.tpl\r\nHEADER long-header.txt\r\nFOOTER footer.txt\r\n' >table.cfg
awk 'BEGIN { for (n = 1; n <= 100000; n++) printf "Header line %06d, one of many.\r\n", n }' >long-header.txt

# The files of the run directory; a run may leave its announcement, and nothing else.
inputs="footer.txt header.txt kestrune.cfg kestrune.tpl long-header.txt qiv.que table.cfg"

awk 'BEGIN {
  for (n = 1; n <= 100000; n++) {
    if (n % 25 == 0)
      printf "Announce FILE%06d.ZIP AREA%02d + %d 2:240/%d 00 00 \"    File number %d.\"\r\n", n, (n / 25) % 40, n * 7, n % 9, n
    else if (n % 3 == 0)
      printf "Announce OLD%06d.ZIP AREA%02d + %d 2:240/1 01 00 \"    Announced before.\"\r\n", n, n % 40, n
    else
      printf "Poll 2:240/%d 00 line %d\r\n", n % 50, n
  }
}' >"$work/ref/old.que"

# The query file for a run: a fresh copy of $1, read-only when the series rewrites (the run
# may then replace the file but not write into it).
read_only=no
place_query() {
  cp -f "$1" qiv.que
  [ "$read_only" = no ] || chmod 444 qiv.que
}

# The names in the run directory, sorted, on one line.
names_here() {
  ls -A | sort | tr '\n' ' ' | sed 's/ $//'
}

# Checks the directory after a round: exactly the inputs, the announcement if any, and
# `extra` (a name that must be there).
expect_files() {
  local what=$1 extra=${2:-}
  local names="$inputs $extra"
  if [ -e kestrune.out ]; then names+=" kestrune.out"; fi
  local expected
  expected=$(echo $names | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$(names_here)" = "$expected" ] || fail_now "$what: the directory holds '$(names_here)', expected '$expected'"
}


# Waits until the run writing to out.txt stands at its first waiting line; the run then
# sleeps a minute before it looks again.
await_waiting_line() {
  await_line " - .bsy flag found, waiting ... (remain 5 min)." "$work/out.txt" ||
    fail_now "$1: the run never reached the waiting line: $(cat "$work/out.txt")"
}

signal_number() {
  case $1 in
    INT) echo 2 ;;
    TERM) echo 15 ;;
    HUP) echo 1 ;;
  esac
}

# Interrupts runs on the query file $1 at random moments, $rounds per signal; $2 names the
# way of marking for the report.
interrupted=0
finished=0
interrupt_series() {
  local old=$1 path=$2
  # A complete run gives the new content and the announcement, a second one on the same
  # input, with the files in the cache, the run's duration.
  local start duration_ms
  for start in 1 2; do
    place_query "$old"
    rm -f kestrune.out
    start=$(date +%s%N)
    "${start_program[@]}" >/dev/null 2>&1 || fail_now "$path: clean run ended with status $?"
    duration_ms=$((($(date +%s%N) - start) / 1000000 + 1))
  done
  cp qiv.que "$work/ref/new.que"
  cp kestrune.out "$work/ref/announcement.out"
  local old_sum new_sum
  old_sum=$(sha256sum <"$old")
  new_sum=$(sha256sum <"$work/ref/new.que")
  [ "$old_sum" != "$new_sum" ] || fail_now "$path: the clean run did not mark the query file"

  local signal i
  for signal in INT TERM HUP; do
    for ((i = 1; i <= rounds; i++)); do
      place_query "$old"
      rm -f kestrune.out
      local delay_ms
      delay_ms=$(random_ms "$duration_ms")
      local what="$path, SIG$signal after ${delay_ms} ms"
      "${start_program[@]}" >"$work/out.txt" 2>"$work/err.txt" &
      local pid=$!
      pause "$delay_ms"
      kill -"$signal" "$pid" 2>/dev/null || true
      local status=0
      wait "$pid" 2>/dev/null || status=$?

      local sum
      sum=$(sha256sum <qiv.que) || fail_now "$what: query file missing"
      if [ "$status" -eq 0 ]; then
        # The run was over before the signal came.
        [ "$sum" = "$new_sum" ] || fail_now "$what: status 0 without the marked query file"
        [ "$(tail -n 1 "$work/out.txt")" = "Kestrune end its not easy work." ] ||
          fail_now "$what: status 0 without the closing line"
        finished=$((finished + 1))
      else
        [ "$status" -eq $((128 + $(signal_number "$signal"))) ] || fail_now "$what: exit status $status"
        [ ! -s "$work/err.txt" ] || fail_now "$what: standard error: $(cat "$work/err.txt")"
        if [ "$sum" != "$old_sum" ]; then
          [ "$sum" = "$new_sum" ] || lines_old_or_marked qiv.que "$old" "$work/ref/new.que" ||
            fail_now "$what: a line of the query file is neither as it was nor marked"
          # A marked line promises its announcement complete on disk.
          cmp -s kestrune.out "$work/ref/announcement.out" ||
            fail_now "$what: lines marked, announcement incomplete"
        fi
        interrupted=$((interrupted + 1))
      fi
      expect_files "$what"
    done
  done
  echo "signals test, $path: $((3 * rounds)) signals over ${duration_ms} ms runs"
}


# Sets `state` to the state letter of the process $1 (T when stopped), Z once it has ended.
read_state() {
  state=Z
  { read -r _ _ state _ </proc/"$1"/stat; } 2>/dev/null || true
}

# Stops the run $pid (SIGSTOP) as soon as a file matching $1 stands beside it, and waits until
# it has stopped. True when it stopped holding its busy flag and that file; false when it
# ended, or went past that point before it stopped.
stop_while_holding() {
  local pattern=$1
  while ! compgen -G "$pattern" >/dev/null; do
    read_state "$pid"
    [ "$state" != Z ] || return 1
  done
  kill -STOP "$pid" 2>/dev/null || true
  while read_state "$pid"; [ "$state" != T ] && [ "$state" != Z ]; do :; done
  [ "$state" = T ] && [ -e qiv.bsy ] && compgen -G "$pattern" >/dev/null
}

# The signals whose default action ends the process, by name (`kill -l` gives the numbers),
# but those of a fault of the program itself.
table_signals="HUP INT QUIT USR1 USR2 ALRM TERM VTALRM PROF XCPU IO PWR STKFLT RTMIN RTMIN+1 RTMAX"

# Sends each signal of the table to a run of table.cfg on a fresh copy of the query file $1,
# stopped while it holds its busy flag and its new file matching $2; $3 names the way of
# marking. Each run must end with 128 + the signal's number, leave the query file as it was
# and neither its flag nor its new file, and the announcement as it was (none) or, when the
# query file's new file was the one held, the complete new one.
signal_table() {
  local old=$1 pattern=$2 path=$3
  place_query "$old"
  rm -f kestrune.out
  "${start_program[@]}" table.cfg >/dev/null 2>&1 || fail_now "$path, table: clean run ended with status $?"
  cp kestrune.out "$work/ref/table.out"
  local old_sum name
  old_sum=$(sha256sum <"$old")
  for name in $table_signals; do
    local what="$path, SIG$name while holding $pattern" number tries=0
    number=$(kill -l "$name")
    while :; do
      place_query "$old"
      rm -f kestrune.out
      "${start_program[@]}" table.cfg >"$work/out.txt" 2>"$work/err.txt" &
      pid=$!
      stop_while_holding "$pattern" && break
      kill -CONT "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      tries=$((tries + 1))
      [ "$tries" -lt 20 ] || fail_now "$what: in 20 runs never seen holding it"
    done
    kill -"$name" "$pid"
    kill -CONT "$pid"
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" -eq $((128 + number)) ] || fail_now "$what: exit status $status, expected $((128 + number))"
    [ ! -s "$work/err.txt" ] || fail_now "$what: standard error: $(cat "$work/err.txt")"
    [ "$(sha256sum <qiv.que)" = "$old_sum" ] || fail_now "$what: the query file changed"
    case $pattern in
      kestrune.out.*) [ ! -e kestrune.out ] || fail_now "$what: an announcement was put in place" ;;
      *) cmp -s kestrune.out "$work/ref/table.out" || fail_now "$what: the announcement is not the complete new one" ;;
    esac
    expect_files "$what"
  done
  echo "signals test, $path: $(wc -w <<<"$table_signals") signals of the table, each while the run held its flag and $pattern"
}

# A file-size limit (ulimit -f, in KiB) of $1 for a run on a fresh copy of the query file $2:
# a write beyond it fails with EFBIG, which stops the run with that error number and its clean
# end. $3 names the row. Sets `status`; the caller judges the files.
limited_run() {
  local limit=$1 old=$2 what=$3
  place_query "$old"
  rm -f kestrune.out
  status=0
  (ulimit -f "$limit" && exec "${start_program[@]}") >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [ "$status" -eq 27 ] || fail_now "$what: exit status $status, expected 27 (EFBIG)"
  grep -q '^Run-time error 27: ' "$work/err.txt" || fail_now "$what: standard error: $(cat "$work/err.txt")"
  expect_files "$what"
}

interrupt_series "$work/ref/old.que" "marked in place"
signal_table "$work/ref/old.que" 'kestrune.out.kestrune-*' "marked in place"
# The announcement (196 KB) is larger than the limit: it is never put in place.
limited_run 64 "$work/ref/old.que" "marked in place, 64 KiB file-size limit"
[ ! -e kestrune.out ] || fail_now "64 KiB file-size limit: an announcement was put in place"
[ "$(sha256sum <qiv.que)" = "$(sha256sum <"$work/ref/old.que")" ] ||
  fail_now "64 KiB file-size limit: the query file changed"
# The announcement fits; the digits beyond the limit's offset cannot be written.
limited_run 1024 "$work/ref/old.que" "marked in place, 1 MiB file-size limit"
cmp -s kestrune.out "$work/ref/announcement.out" || fail_now "1 MiB file-size limit: the announcement is incomplete"
lines_old_or_marked qiv.que "$work/ref/old.que" "$work/ref/new.que" ||
  fail_now "1 MiB file-size limit: a line of the query file is neither as it was nor marked"
if find_rewriter; then
  make_rewrite_dir "$work/rw"
  cp $inputs "$work/rw/"
  cd "$work/rw"
  read_only=yes
  start_program=(env --default-signal "${as_rewriter[@]}" "$program")
  interrupt_series "$work/ref/old.que" "rewritten"
  signal_table "$work/ref/old.que" 'qiv.que.kestrune-*' "rewritten"
  # The announcement fits; the query file's new file (4.6 MB) does not, and goes.
  limited_run 1024 "$work/ref/old.que" "rewritten, 1 MiB file-size limit"
  cmp -s kestrune.out "$work/ref/announcement.out" || fail_now "rewritten, 1 MiB file-size limit: the announcement is incomplete"
  [ "$(sha256sum <qiv.que)" = "$(sha256sum <"$work/ref/old.que")" ] ||
    fail_now "rewritten, 1 MiB file-size limit: the query file changed"
  read_only=no
  start_program=(env --default-signal "$program")
  cd "$work/run"
else
  skip "interrupts of the full rewrite" "setpriv and the user nobody, as root"
fi
[ "$interrupted" -gt 0 ] || fail_now "no run was interrupted; the runs are too short for this test"
# The old and the new content of the query file that the remaining runs work on.
old_sum=$(sha256sum <"$work/ref/old.que")
cp "$work/ref/old.que" qiv.que
"${start_program[@]}" >/dev/null 2>&1 || fail_now "clean run ended with status $?"
new_sum=$(sha256sum <qiv.que)

# Interrupts while the run waits for the processor's flag: the processor's flag stays as it
# is, and nothing of the run is left.
cp "$work/ref/old.que" qiv.que
rm -f kestrune.out
for signal in INT TERM HUP; do
  for ((i = 1; i <= 4; i++)); do
    printf 'processor\n' >qiv.bsy
    delay_ms=$(random_ms 300)
    what="SIG$signal after ${delay_ms} ms while waiting"
    : >"$work/out.txt"
    "${start_program[@]}" >"$work/out.txt" 2>"$work/err.txt" &
    pid=$!
    # The signal comes only once the run waits: it has found the flag and sleeps its minute.
    await_waiting_line "$what"
    pause "$delay_ms"
    kill -"$signal" "$pid"
    status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" -eq $((128 + $(signal_number "$signal"))) ] || fail_now "$what: exit status $status"
    [ "$(cat qiv.bsy)" = processor ] || fail_now "$what: the processor's flag was touched"
    [ "$(sha256sum <qiv.que)" = "$old_sum" ] || fail_now "$what: the query file changed"
    [ ! -e kestrune.out ] || fail_now "$what: an announcement was written"
    expect_files "$what" qiv.bsy
  done
done
rm qiv.bsy

# A signal that was ignored when the run started (nohup, a background job of a script) stays
# ignored, while the others still interrupt: a run that waits for the processor's flag
# outlives a SIGINT and ends on the SIGTERM that follows.
printf 'processor\n' >qiv.bsy
: >"$work/out.txt"
env --ignore-signal=INT --default-signal=TERM,HUP,PIPE "$program" >"$work/out.txt" 2>&1 &
pid=$!
await_waiting_line "ignored SIGINT"
kill -INT "$pid"
# A SIGINT that the run takes ends it before the SIGTERM does, also when both are pending at
# once (the lower-numbered signal is delivered first): status 130 tells it ended on SIGINT.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -ne 130 ] || fail_now "ignored SIGINT: the run ended on it"
[ "$status" -eq 143 ] || fail_now "ignored SIGINT, then SIGTERM: exit status $status"
[ "$(cat qiv.bsy)" = processor ] || fail_now "ignored SIGINT: the processor's flag was touched"
rm qiv.bsy
expect_files "ignored SIGINT"

# The console is a pipe whose reader stops after the first line: the writes that follow fail
# and are ignored, and the run ends normally.
cp "$work/ref/old.que" qiv.que
set +e
"${start_program[@]}" 2>"$work/err.txt" | head -n 1 >"$work/first.txt"
status=${PIPESTATUS[0]}
set -e
first=$(cat "$work/first.txt")
[ "$status" -eq 0 ] || fail_now "console closed by head: exit status $status"
case $first in
  Kestrune*) ;;
  *) fail_now "console closed by head: first line '$first'" ;;
esac
[ ! -s "$work/err.txt" ] || fail_now "console closed by head: standard error: $(cat "$work/err.txt")"
[ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "console closed by head: query file not marked"
expect_files "console closed by head"

# No console at all: standard output and standard error closed.
cp "$work/ref/old.que" qiv.que
status=0
"${start_program[@]}" >&- 2>&- || status=$?
[ "$status" -eq 0 ] || fail_now "closed console: exit status $status"
[ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "closed console: query file not marked"
expect_files "closed console"

cli_finish "signals test: $interrupted signals interrupted a run, $finished came after its end; 12 interrupted the wait"
