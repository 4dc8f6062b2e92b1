#!/usr/bin/env bash
# Crash safety of the query file: real runs on a query file of 100,000 lines are killed with
# SIGKILL at random moments. After every kill the query file must hold exactly its old or its
# complete new content, and a following run (after the operator has removed the busy flag
# that the killed run left behind) must complete and leave the new content.
# Arguments: the kestrune binary, the source directory. KILLS overrides the number of kills.
set -euo pipefail

program=$(realpath "$1")
kills=${KILLS:-220}
# A sanitizer build runs the same rewrite some fifteen times slower; there a short series
# checks that the kills are survived under the sanitizers too, while the normal build gives
# the full proof.
if grep -qa __asan_report "$program"; then
  kills=${KILLS:-20}
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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
[ "$(wc -l <old.que)" -eq 100000 ] || fail "generator wrote $(wc -l <old.que) lines"

# One complete run gives the new content and the run's duration.
cp old.que qiv.que
start=$(date +%s%N)
"$program" >/dev/null 2>&1 || fail "clean run ended with status $?"
duration_ms=$((($(date +%s%N) - start) / 1000000 + 1))
cp qiv.que new.que
old_sum=$(sha256sum <old.que)
new_sum=$(sha256sum <new.que)
[ "$old_sum" != "$new_sum" ] || fail "the clean run did not mark the query file"
"$program" >/dev/null 2>&1 || fail "second clean run failed"
[ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail "the marked query file is not a fixed point"

found_old=0
found_new=0
flags_left=0
for ((i = 1; i <= kills; i++)); do
  cp old.que qiv.que
  rm -f qiv.bsy kestrune.tmp kestrune.out
  delay_ms=$((RANDOM * 32768 + RANDOM))
  delay_ms=$((delay_ms % (duration_ms + 1)))
  "$program" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  sum=$(sha256sum <qiv.que) || fail "kill $i after ${delay_ms} ms: query file missing"
  if [ "$sum" = "$old_sum" ]; then
    found_old=$((found_old + 1))
  elif [ "$sum" = "$new_sum" ]; then
    found_new=$((found_new + 1))
  else
    fail "kill $i after ${delay_ms} ms: query file is neither old nor new ($(wc -c <qiv.que) bytes)"
  fi

  # The killed run may have left its busy flag; the operator removes it.
  if [ -e qiv.bsy ]; then
    flags_left=$((flags_left + 1))
    rm -f qiv.bsy
  fi
  status=0
  "$program" >/dev/null 2>err.txt || status=$?
  [ "$status" -eq 0 ] || fail "kill $i: following run ended with status $status: $(cat err.txt)"
  [ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail "kill $i: following run left other content"
  [ ! -e kestrune.tmp ] || fail "kill $i: following run left kestrune.tmp"
  [ ! -e qiv.bsy ] || fail "kill $i: following run left its busy flag"
done

echo "crash test: $kills kills over ${duration_ms} ms runs: $found_old left the old content," \
  "$found_new the new content; $flags_left busy flags removed by hand"
