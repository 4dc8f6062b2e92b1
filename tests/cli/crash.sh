#!/usr/bin/env bash
# Crash safety of the query file: real runs on a query file of 100,000 lines are killed with
# SIGKILL, on both ways of marking it (in place, and the full rewrite of a file that the run
# may not write into): first at random moments of the whole run, then while the marking is
# under way, once the run has been seen to have begun it (a marked digit in the file, or the
# rewrite's new file beside it), on a query file with 36,000 lines to mark. The second
# series requires kills that found the query file partly marked (in place) or its rewrite
# unfinished.
# After every kill each line of the query file must be as it was or marked and nothing else
# changed, line ends included (the rewrite leaves exactly the old or the complete new
# content), a marked line must have the complete announcement on disk, the announcement must
# be whole at every moment (the one before the run, here none, or the complete new one), and
# a following run (after the operator has removed the busy flag and new file that the killed
# run left behind) must complete and leave the new content.
# Arguments: the kestrune binary, the source directory. KILLS and MARKING_KILLS override the
# number of kills of each series.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
kills=${KILLS:-150}
marking_kills=${MARKING_KILLS:-30}
# A sanitizer build runs some fifteen times slower; there a short series checks that the
# kills are survived under the sanitizers too, while the normal build gives the full proof.
if grep -qa __asan_report "$program"; then
  kills=${KILLS:-20}
  marking_kills=${MARKING_KILLS:-10}
fi
# SHOWNEWAREA off: the "<NEW>" lines of marks.que are passed over and marked.
printf 'TPLFILENAME kestrune.tpl\r\nHEADER header.txt\r\nFOOTER footer.txt\r\nSHOWNEWAREA NO\r\n' >kestrune.cfg
printf 'New files\r\n' >header.txt
printf '@a @t @T\r\n@l( @f,14 @s,10,r @d,50@n)\r\n' >kestrune.tpl
printf '@A areas, @F files.\r\n' >footer.txt

# 100,000 lines: due Announce lines in 40 areas (well within the table, so that the marked
# file is a fixed point of the rewrite), lines announced before, and other lines; with
# $1 = new, half of the other lines are "<NEW>" lines, which give the marking 36,000
# digits to write.
make_query() {
  awk -v new="$1" 'BEGIN {
    for (n = 1; n <= 100000; n++) {
      if (n % 25 == 0)
        printf "Announce FILE%06d.ZIP AREA%02d + %d 2:240/%d 00 00 \"    File number %d.\"\r\n", n, (n / 25) % 40, n * 7, n % 9, n
      else if (n % 3 == 0)
        printf "Announce OLD%06d.ZIP AREA%02d + %d 2:240/1 01 00 \"    Announced before.\"\r\n", n, n % 40, n
      else if (new == "new" && n % 2 == 0)
        printf "Announce NEW%06d.ZIP <NEW> + %d 2:240/1 00 00 \"    A new area.\"\r\n", n, n
      else
        printf "Poll 2:240/%d 00 line %d\r\n", n % 50, n
    }
  }'
  # A last line without a line end: marked in place, and, made read-only for a run that may
  # replace it but not write into it, by the full rewrite.
  printf 'Poll without a line end'
}
make_query plain >old.que
make_query new >marks.que
[ "$(wc -l <old.que)" -eq 100000 ] || fail_now "generator wrote $(wc -l <old.que) lines"

# The query file for a run: a fresh copy of $1, read-only when the series rewrites.
read_only=no
place_query() {
  cp -f "$1" qiv.que
  [ "$read_only" = no ] || chmod 444 qiv.que
}

# Starts a run in the background on a fresh copy of the query file $1, with neither busy flag
# nor announcement; sets pid.
start_run() {
  place_query "$1"
  rm -f qiv.bsy kestrune.out
  "${runner[@]}" "$program" >/dev/null 2>&1 &
  pid=$!
}

# Resets the counts of what the kills of a series found and left.
reset_counts() {
  found_count=([old]=0 [new]=0 [partly]=0)
  flags_left=0 files_left=0 rewrites_left=0
}

# One complete run on the query file $1 gives the new content (new.que), the announcement
# (announcement.out) and the run's duration; a second one checks that the marked file is a
# fixed point. Sets old_sum, new_sum and duration_ms; $2 names the path for the report.
reference_run() {
  local old=$1 path=$2
  place_query "$old"
  rm -f qiv.bsy kestrune.out
  local start
  start=$(now_ms)
  "${runner[@]}" "$program" >/dev/null 2>&1 || fail_now "$path: clean run ended with status $?"
  duration_ms=$(($(now_ms) - start + 1))
  cp qiv.que new.que
  cp kestrune.out announcement.out
  old_sum=$(sha256sum <"$old")
  new_sum=$(sha256sum <new.que)
  [ "$old_sum" != "$new_sum" ] || fail_now "$path: the clean run did not mark the query file"
  "${runner[@]}" "$program" >/dev/null 2>&1 || fail_now "$path: second clean run failed"
  [ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "$path: the marked query file is not a fixed point"
}

# Judges what the run killed on the query file $1 left ($2 names the kill), sets `found` to
# old, new or partly (some lines marked) and counts it in `found_count`; the busy flag and the new files the kill left
# are counted in flags_left and files_left (and rewrites_left for the query file's) and
# removed, as the operator does; then a following run must complete and leave the new
# content.
judge_kill() {
  local old=$1 what=$2
  local sum
  sum=$(sha256sum <qiv.que) || fail_now "$what: query file missing"
  if [ "$sum" = "$old_sum" ]; then
    found=old
  else
    if [ "$sum" = "$new_sum" ]; then
      found=new
    elif lines_old_or_marked qiv.que "$old" new.que; then
      found=partly
    else
      fail_now "$what: a line is neither as it was nor marked"
    fi
    # A marked line promises its announcement complete on disk.
    cmp -s kestrune.out announcement.out || fail_now "$what: lines marked, announcement incomplete"
  fi
  found_count[$found]=$((found_count[$found] + 1))
  # Whole or not there, whatever the moment.
  [ ! -e kestrune.out ] || cmp -s kestrune.out announcement.out ||
    fail_now "$what: the announcement is incomplete"

  if [ -e qiv.bsy ]; then
    flags_left=$((flags_left + 1))
    rm -f qiv.bsy
  fi
  local leftover
  for leftover in qiv.que.kestrune-* kestrune.out.kestrune-*; do
    [ -e "$leftover" ] || continue
    files_left=$((files_left + 1))
    case $leftover in qiv.que.*) rewrites_left=$((rewrites_left + 1)) ;; esac
    rm -f "$leftover"
  done
  local status=0
  "${runner[@]}" "$program" >/dev/null 2>err.txt || status=$?
  [ "$status" -eq 0 ] || fail_now "$what: following run ended with status $status: $(cat err.txt)"
  [ "$(sha256sum <qiv.que)" = "$new_sum" ] || fail_now "$what: following run left other content"
  [ ! -e qiv.bsy ] || fail_now "$what: following run left its busy flag"
  [ -z "$(ls qiv.que.kestrune-* kestrune.out.kestrune-* 2>/dev/null)" ] ||
    fail_now "$what: following run left a new file"
}

# Kills $kills runs on the query file $1 at random moments; $2 names the path for the report.
kill_series() {
  local old=$1 path=$2
  reference_run "$old" "$path"
  reset_counts
  local i
  for ((i = 1; i <= kills; i++)); do
    local delay_ms
    delay_ms=$(random_ms "$duration_ms")
    start_run "$old"
    pause "$delay_ms"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    judge_kill "$old" "$path, kill $i after ${delay_ms} ms"
  done

  echo "crash test, $path: $kills kills over ${duration_ms} ms runs: ${found_count[old]} left" \
    "the old content, ${found_count[new]} the new content, ${found_count[partly]} some lines" \
    "marked; $flags_left busy flags and $files_left new files removed by hand"
}

# True once the run $1 has begun to mark the query file $2 as it was before the run: in
# place, a digit of the first lines is marked; by the full rewrite, the rewrite's new file
# stands beside the query file. False while it has not, and when the run has ended.
marking_begun() {
  local pid=$1 old=$2
  while :; do
    if [ "$read_only" = no ]; then
      cmp -s -n 4096 qiv.que "$old" || return 0
    else
      compgen -G 'qiv.que.kestrune-*' >/dev/null && return 0
    fi
    local state=Z
    { read -r _ _ state _ </proc/"$pid"/stat; } 2>/dev/null || true
    [ "$state" != Z ] || return 1
  done
}

# Kills $marking_kills runs on the query file $1 while they mark it: each kill comes once the
# marking has been seen to begin, every third at once, the others after a random delay
# within the first half of the marking's duration (measured on a complete run). $2 names the
# path for the report. At least one kill must find the query file partly marked (in place)
# or the rewrite's new file still beside the old content (the rewrite): a kill that landed
# during the marking.
marking_series() {
  local old=$1 path=$2
  reference_run "$old" "$path, marking"
  start_run "$old"
  marking_begun "$pid" "$old" || fail_now "$path, marking: the marking was never seen to begin"
  local begun
  begun=$(now_ms)
  wait "$pid" || fail_now "$path, marking: clean run ended with status $?"
  local marking_ms=$(($(now_ms) - begun + 1))
  cmp -s qiv.que new.que || fail_now "$path, marking: the clean run marked otherwise"

  local under_way=0 ended=0
  reset_counts
  local i
  for ((i = 1; i <= marking_kills; i++)); do
    start_run "$old"
    local delay_ms=0
    [ $((i % 3)) -eq 1 ] || delay_ms=$(random_ms $((marking_ms / 2)))
    local what="$path, kill $i ${delay_ms} ms into the marking" seen=yes
    if marking_begun "$pid" "$old"; then
      pause "$delay_ms"
      kill -KILL "$pid" 2>/dev/null || true
    else
      seen=no
      ended=$((ended + 1))
    fi
    wait "$pid" 2>/dev/null || true
    local rewrites_before=$rewrites_left
    judge_kill "$old" "$what"
    [ "$seen" = yes ] || [ "$found" = new ] ||
      fail_now "$what: the run ended, its marking never seen, without marking"
    if [ "$seen" = yes ] && [ "$found" = old ]; then
      # Once begun, the marking is never undone: in place a marked digit stays, and the
      # rewrite's new file is left until the rename.
      [ "$read_only" = yes ] || fail_now "$what: the marked digits were lost"
      [ "$rewrites_left" -gt "$rewrites_before" ] ||
        fail_now "$what: the rewrite's new file was gone, the old content left"
      under_way=$((under_way + 1))
    fi
  done

  echo "crash test, $path: $marking_kills kills within ${marking_ms} ms of marking:" \
    "${found_count[partly]} found some lines marked, $under_way the rewrite under way," \
    "${found_count[new]} the new content, $ended runs ended before the marking was seen;" \
    "$flags_left busy flags and $files_left new files removed by hand"
  [ $((found_count[partly] + under_way)) -gt 0 ] ||
    fail_now "$path: no kill landed during the marking; the marking is too short for this test"
}

runner=()
declare -A found_count
kill_series old.que "marked in place"
marking_series marks.que "marked in place"
if find_rewriter; then
  make_rewrite_dir rw
  cp kestrune.cfg kestrune.tpl header.txt footer.txt old.que marks.que rw/
  cd rw
  runner=("${as_rewriter[@]}")
  read_only=yes
  kill_series old.que "rewritten"
  marking_series marks.que "rewritten"
else
  skip "kills of the full rewrite" "setpriv and the user nobody, as root"
fi
cli_finish "crash test: all kills survived"
