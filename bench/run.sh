#!/usr/bin/env bash
# The Kestrune benchmark. Builds Release into build-bench, generates working sets of 10,000,
# 100,000, 1,000,000 and 2,000,000 query lines with the due lines spread evenly, and one of
# 1,000,000 lines with the due lines at the end (the usual case: the processor appends), and
# runs Kestrune on each, every run on a fresh copy of the query file, next to two floors of
# the machine: cp of the same query file followed by sync of the copy, and one read of the
# file (wc -l). Prints the medians, Kestrune's peak memory, the targets and whether each is
# met, and the steps that touch the query file timed one by one.
#
# Usage: bench/run.sh [REPETITIONS]   (default 5)
# SETS="10000 100000 1000000-end" chooses the working sets: a number of lines, with "-end"
# for the due lines at the end of the file.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-bench"
data="$build/bench-data"
reps=${1:-5}
sets=${SETS:-"10000 100000 1000000 2000000 1000000-end"}

if [ ! -x /usr/bin/time ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON \
  -DKESTRUNE_TESTS=OFF >/dev/null
cmake --build "$build" --target kestrune kestrune-generate kestrune-collect-bench >/dev/null
kestrune="$build/kestrune"

now_ns() { date +%s%N; }

seconds_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'; }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# One Kestrune run on a fresh copy of the working set in $1; prints "seconds peak_kib".
run_kestrune() {
  local set=$1 run=$1/run
  rm -rf "$run" && mkdir "$run"
  cp "$set"/kestrune.cfg "$set"/kestrune.tpl "$set"/header.txt "$set"/footer.txt "$run"/
  cp "$set/qiv.que" "$run/qiv.que"
  sync
  local start seconds status
  start=$(now_ns)
  status=0
  (cd "$run" && /usr/bin/time -v -o time.txt "$kestrune" kestrune.cfg >console.txt 2>&1) ||
    status=$?
  seconds=$(seconds_since "$start")
  if [ "$status" -ne 0 ] || [ ! -s "$run/kestrune.out" ]; then
    echo "kestrune failed on $set (status $status):" >&2
    cat "$run/console.txt" >&2
    exit 1
  fi
  echo "$seconds $(awk -F': ' '/Maximum resident set size/ {print $2}' "$run/time.txt")"
}

# The copy floor: cp of the query file and sync of the copy; prints seconds.
run_copy() {
  local set=$1 copy=$1/copy.que
  rm -f "$copy"
  sync
  local start
  start=$(now_ns)
  cp "$set/qiv.que" "$copy"
  sync "$copy"
  seconds_since "$start"
  rm -f "$copy"
}

# The one-read floor: wc -l over the query file; prints seconds.
run_read() {
  local start
  start=$(now_ns)
  wc -l <"$1/qiv.que" >/dev/null
  seconds_since "$start"
}

set_lines() { echo "${1%-end}"; }

mkdir -p "$data"
declare -A kestrune_s copy_s read_s peak_kib file_bytes
for set_name in $sets; do
  set="$data/$set_name"
  if [ ! -f "$set/qiv.que" ]; then
    mkdir -p "$set"
    placement=spread
    if [ "$set_name" != "$(set_lines "$set_name")" ]; then placement=end; fi
    "$build/kestrune-generate" "$set" "$(set_lines "$set_name")" "$placement" >/dev/null
  fi
  file_bytes[$set_name]=$(stat -c %s "$set/qiv.que")
  run_kestrune "$set" >/dev/null  # warm-up: brings the set into the page cache
  : >"$set/k.txt"
  : >"$set/c.txt"
  : >"$set/r.txt"
  for ((i = 0; i < reps; i++)); do
    run_kestrune "$set" >>"$set/k.txt"
    run_copy "$set" >>"$set/c.txt"
    run_read "$set" >>"$set/r.txt"
  done
  kestrune_s[$set_name]=$(awk '{print $1}' "$set/k.txt" | median)
  peak_kib[$set_name]=$(awk '{print $2}' "$set/k.txt" | sort -n | tail -1)
  copy_s[$set_name]=$(median <"$set/c.txt")
  read_s[$set_name]=$(median <"$set/r.txt")
  rm -rf "$set/run"
done

echo
echo "Kestrune benchmark: $(nproc) cores, median of $reps runs each"
printf '%-12s %8s %10s %10s %10s %6s %9s %6s %8s\n' set lines "file bytes" "kestrune s" \
  "cp+sync s" "x cp" "wc -l s" "x wc" "peak MiB"
for set_name in $sets; do
  awk -v n="$set_name" -v l="$(set_lines "$set_name")" -v b="${file_bytes[$set_name]}" \
    -v k="${kestrune_s[$set_name]}" -v c="${copy_s[$set_name]}" -v r="${read_s[$set_name]}" \
    -v p="${peak_kib[$set_name]}" 'BEGIN {
      printf "%-12s %8d %10d %10.4f %10.4f %6.2f %9.4f %6.2f %8.1f\n", n, l, b, k, c, k / c, r,
        k / r, p / 1024
    }'
done
echo "(spread: the 9,000 due lines spread evenly over the file; -end: they are its last lines)"

# Prints one target line: what, the measured value, the limit, and whether it is met.
target() {
  awk -v what="$1" -v value="$2" -v limit="$3" -v unit="$4" 'BEGIN {
    printf "  %-50s %9.2f%-4s limit %7.2f%-4s %s\n", what, value, unit, limit, unit,
      (value <= limit ? "met" : "NOT MET")
  }'
}

echo
echo "Targets (printed, not asserted):"
if [ -n "${kestrune_s[1000000]:-}" ]; then
  target "1,000,000 lines, spread: run / (cp + sync)" \
    "$(awk -v k="${kestrune_s[1000000]}" -v c="${copy_s[1000000]}" 'BEGIN {print k / c}')" 0.6 x
  target "1,000,000 lines, spread: run / one read (wc -l)" \
    "$(awk -v k="${kestrune_s[1000000]}" -v r="${read_s[1000000]}" 'BEGIN {print k / r}')" 6 x
fi
for set_name in $sets; do
  [ "$(set_lines "$set_name")" -ge 1000000 ] || continue
  target "$set_name lines: peak RSS" "$(awk -v p="${peak_kib[$set_name]}" 'BEGIN {print p / 1024}')" \
    64 MiB
done
# Linear cost: from each spread set to the next larger one, the run may grow at most 1.2 times
# as much as the number of lines (20% for noise and cache effects): 1M at most 12 x 100k,
# 2M at most 2.4 x 1M.
spread_sets=$(for s in $sets; do if [ "$s" = "$(set_lines "$s")" ]; then echo "$s"; fi; done |
  sort -n)
previous=
for set_name in $spread_sets; do
  if [ -n "$previous" ]; then
    target "run $set_name / run $previous ($(awk -v a="$previous" -v b="$set_name" \
      'BEGIN {printf "%g", b / a}') x lines)" \
      "$(awk -v a="${kestrune_s[$previous]}" -v b="${kestrune_s[$set_name]}" 'BEGIN {print b / a}')" \
      "$(awk -v a="$previous" -v b="$set_name" 'BEGIN {print 1.2 * b / a}')" x
  fi
  previous=$set_name
done
echo "  (linear: a run grows at most 1.2 x as much as the lines from one spread set to the next)"

collect_files=()
for set_name in $sets; do
  if [ "$(set_lines "$set_name")" -ge 100000 ]; then
    collect_files+=("$data/$set_name/qiv.que")
  fi
done
if [ ${#collect_files[@]} -gt 0 ]; then
  echo
  echo "Steps that touch the query file:"
  "$build/kestrune-collect-bench" -n "$reps" "${collect_files[@]}"
fi
