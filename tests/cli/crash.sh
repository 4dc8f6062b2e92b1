#!/usr/bin/env bash
# Crash safety of the query file: real runs on a query file of 100,000 lines are killed with
# SIGKILL at random moments, on both ways of marking it (in place, and the full rewrite of a
# file that the run may not write into).
# After every kill each line of the query file must be as it was or marked and nothing else
# changed, line ends included (the rewrite leaves exactly the old or the complete new
# content), a marked line must have the complete announcement on disk, the announcement must
# be whole at every moment (the one before the run, here none, or the complete new one), and
# a following run (after the operator has removed the busy flag and new file that the killed
# run left behind) must complete and leave the new content.
# Arguments: the kestrune binary, the source directory. KILLS overrides the number of kills.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
kills=${KILLS:-150}
# A sanitizer build runs some fifteen times slower; there a short series checks that the
# kills are survived under the sanitizers too, while the normal build gives the full proof.
if grep -qa __asan_report "$program"; then
  kills=${KILLS:-20}
fi
printf 'TPLFILENAME kestrune.tpl\r\nHEADER header.txt\r\nFOOTER footer.txt\r\n' >kestrune.cfg
printf 'New files\r\n' >header.txt
printf '@a @t @T\r\n@l( @f,14 @s,10,r @d,50@n)\r\n' >kestrune.tpl
printf '@A areas, @F files.\r\n' >footer.txt

# 100,000 lines: due Announce lines in 40 areas (well within the table, so that the marked
# file is a fixed point of the rewrite), lines announced before, and other lines.
awk 'BEGIN {
  for (n = 1; n <= 100000; n++) {
    if (n % 25 == 0)
      printf "Announce FILE%06d.ZIP AREA%02d + %d 2:240/%d 00 00 \"    File number %d.\"\r\n", n, (n / 25) % 40, n * 7, n % 9, n
    else if (n % 3 == 0)
      printf "Announce OLD%06d.ZIP AREA%02d + %d 2:240/1 01 00 \"    Announced before.\"\r\n", n, n % 40, n
    else
      printf "Poll 2:240/%d 00 line %d\r\n", n % 50, n
  }
}' >old.que
[ "$(wc -l <old.que)" -eq 100000 ] || fail_now "generator wrote $(wc -l <old.que) lines"

# The file as generated with a last line that has no line end: marked in place, and, made
# read-only for a run that may replace it but not write into it, by the full rewrite.
printf 'Poll without a line end' >>old.que

# The query file for a run: a fresh copy of $1, read-only when the series rewrites.
runner=()
read_only=no
place_query() {
  cp -f "$1" qiv.que
  [ "$read_only" = no ] || chmod 444 qiv.que
}

# Kills $kills runs on the query file $1 at random moments; $2 names the path for the report.
kill_series() {
  local old=$1 path=$2
  # One complete run gives the new content, the announcement and the run's duration.
  place_query "$old"
  rm -f qiv.bsy kestrune.out
  local start
  start=$(date +%s%N)
  "${runner[@]}" "$program" >/dev/null 2>&1 || fail_now "$path: clean run ended with status $?"
  local duration_ms=$((($(date +%s%N) - start) / 1000000 + 1))
  cp qiv.que new.que
  cp kestrune.out announcement.out
  local old_sum new_sum
  old_sum=$(sha256sum <"$old")
  new_sum=$(sha256sum <new.que)
  [ "$old_sum" != "$new_sum" ] || fail_now "$path: the clean run did not mark the query file"
  "${runner[@]}" "$program" >/dev/null 2>&1 || fail_now "$path: second clean run failed"
  [ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "$path: the marked query file is not a fixed point"

  local found_old=0 found_new=0 found_partly=0 flags_left=0 files_left=0
  for ((i = 1; i <= kills; i++)); do
    place_query "$old"
    rm -f qiv.bsy kestrune.out
    local delay_ms=$((RANDOM * 32768 + RANDOM))
    delay_ms=$((delay_ms % (duration_ms + 1)))
    "${runner[@]}" "$program" >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    local sum
    sum=$(sha256sum <qiv.que) || fail_now "$path, kill $i after ${delay_ms} ms: query file missing"
    if [ "$sum" = "$old_sum" ]; then
      found_old=$((found_old + 1))
    else
      if [ "$sum" = "$new_sum" ]; then
        found_new=$((found_new + 1))
      elif lines_old_or_marked qiv.que "$old" new.que; then
        found_partly=$((found_partly + 1))
      else
        fail_now "$path, kill $i after ${delay_ms} ms: a line is neither as it was nor marked"
      fi
      # A marked line promises its announcement complete on disk.
      cmp -s kestrune.out announcement.out ||
        fail_now "$path, kill $i after ${delay_ms} ms: lines marked, announcement incomplete"
    fi
    # Whole or not there, whatever the moment.
    [ ! -e kestrune.out ] || cmp -s kestrune.out announcement.out ||
      fail_now "$path, kill $i after ${delay_ms} ms: the announcement is incomplete"

    # The killed run may have left its busy flag and its new file; the operator removes them.
    if [ -e qiv.bsy ]; then
      flags_left=$((flags_left + 1))
      rm -f qiv.bsy
    fi
    for leftover in qiv.que.kestrune-* kestrune.out.kestrune-*; do
      [ -e "$leftover" ] || continue
      files_left=$((files_left + 1))
      rm -f "$leftover"
    done
    local status=0
    "${runner[@]}" "$program" >/dev/null 2>err.txt || status=$?
    [ "$status" -eq 0 ] || fail_now "$path, kill $i: following run ended with status $status: $(cat err.txt)"
    [ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "$path, kill $i: following run left other content"
    [ ! -e qiv.bsy ] || fail_now "$path, kill $i: following run left its busy flag"
    [ -z "$(ls qiv.que.kestrune-* kestrune.out.kestrune-* 2>/dev/null)" ] ||
      fail_now "$path, kill $i: following run left a new file"
  done

  echo "crash test, $path: $kills kills over ${duration_ms} ms runs: $found_old left the old" \
    "content, $found_new the new content, $found_partly some lines marked; $flags_left busy" \
    "flags and $files_left new files removed by hand"
}

kill_series old.que "marked in place"
if find_rewriter; then
  make_rewrite_dir rw
  cp kestrune.cfg kestrune.tpl header.txt footer.txt old.que rw/
  cd rw
  runner=("${as_rewriter[@]}")
  read_only=yes
  kill_series old.que "rewritten"
else
  skip "kills of the full rewrite" "setpriv and the user nobody, as root"
fi
cli_finish "crash test: all kills survived"
