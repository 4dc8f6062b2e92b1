#!/usr/bin/env bash
# The Kestrune benchmark. Builds Release into build-bench, generates working sets of 10,000,
# 100,000 and 1,000,000 query lines, and runs Kestrune on each, every run on a fresh copy of
# the query file, next to the floor of the machine: cp of the same query file followed by
# sync of the copy. Prints the medians, Kestrune's peak memory against the file size, the
# issue's targets, and the collect steps timed one by one.
#
# Usage: bench/run.sh [REPETITIONS]   (default 5; SIZES="10000 100000" to choose sizes)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-bench"
data="$build/bench-data"
reps=${1:-5}
sizes=${SIZES:-"10000 100000 1000000"}

if [ ! -x /usr/bin/time ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON \
  -DKESTRUNE_TESTS=OFF >/dev/null
cmake --build "$build" --target kestrune kestrune-generate kestrune-collect-bench >/dev/null
kestrune="$build/kestrune"

now_ns() { date +%s%N; }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# One Kestrune run on a fresh copy of the working set in $1; prints "seconds peak_kib".
run_kestrune() {
  local set=$1 run=$1/run
  rm -rf "$run" && mkdir "$run"
  cp "$set"/kestrune.cfg "$set"/kestrune.tpl "$set"/header.txt "$set"/footer.txt "$run"/
  cp "$set/qiv.que" "$run/qiv.que"
  sync
  local start end status
  start=$(now_ns)
  status=0
  (cd "$run" && /usr/bin/time -v -o time.txt "$kestrune" kestrune.cfg >console.txt 2>&1) ||
    status=$?
  end=$(now_ns)
  if [ "$status" -ne 0 ] || [ ! -s "$run/kestrune.out" ]; then
    echo "kestrune failed on $set (status $status):" >&2
    cat "$run/console.txt" >&2
    exit 1
  fi
  local peak
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$run/time.txt")
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}') $peak"
}

# The floor: cp of the query file and sync of the copy; prints seconds.
run_copy() {
  local set=$1 copy=$1/copy.que
  rm -f "$copy"
  sync
  local start end
  start=$(now_ns)
  cp "$set/qiv.que" "$copy"
  sync "$copy"
  end=$(now_ns)
  rm -f "$copy"
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'
}

mkdir -p "$data"
declare -A kestrune_s copy_s peak_kib file_bytes
for lines in $sizes; do
  set="$data/$lines"
  if [ ! -f "$set/qiv.que" ]; then
    mkdir -p "$set"
    "$build/kestrune-generate" "$set" "$lines" >/dev/null
  fi
  file_bytes[$lines]=$(stat -c %s "$set/qiv.que")
  run_kestrune "$set" >/dev/null  # warm-up: brings the set into the page cache
  : >"$set/k.txt"
  : >"$set/c.txt"
  for ((i = 0; i < reps; i++)); do
    run_kestrune "$set" >>"$set/k.txt"
    run_copy "$set" >>"$set/c.txt"
  done
  kestrune_s[$lines]=$(awk '{print $1}' "$set/k.txt" | median)
  peak_kib[$lines]=$(awk '{print $2}' "$set/k.txt" | sort -n | tail -1)
  copy_s[$lines]=$(median <"$set/c.txt")
  rm -rf "$set/run"
done

echo
echo "Kestrune benchmark: $(nproc) cores, median of $reps runs each"
printf '%10s %12s %12s %12s %7s %12s %9s\n' lines "file bytes" "kestrune s" "cp+sync s" ratio \
  "peak RSS KiB" "peak/file"
for lines in $sizes; do
  awk -v l="$lines" -v b="${file_bytes[$lines]}" -v k="${kestrune_s[$lines]}" \
    -v c="${copy_s[$lines]}" -v p="${peak_kib[$lines]}" 'BEGIN {
      printf "%10d %12d %12.4f %12.4f %7.2f %12d %9.2f\n", l, b, k, c, k / c, p, p * 1024 / b
    }'
done

if [ -n "${kestrune_s[1000000]:-}" ]; then
  echo
  echo "Targets on the 1,000,000-line set:"
  awk -v k="${kestrune_s[1000000]}" -v c="${copy_s[1000000]}" -v p="${peak_kib[1000000]}" \
    -v b="${file_bytes[1000000]}" -v s="${kestrune_s[100000]:-0}" 'BEGIN {
      r = k / c
      printf "  run <= 2 x cp+sync:          %.2f x        %s\n", r, (r <= 2 ? "met" : "NOT MET")
      limit = b / 1024 + 32 * 1024
      printf "  peak <= file + 32 MiB:       %d KiB of %d KiB  %s\n", p, limit,
        (p <= limit ? "met" : "NOT MET")
      if (s > 0) {
        g = k / s
        printf "  1M run <= 12 x 100k run:     %.2f x        %s\n", g, (g <= 12 ? "met" : "NOT MET")
      }
    }'
fi

collect_files=()
for lines in 100000 1000000; do
  [ -f "$data/$lines/qiv.que" ] && collect_files+=("$data/$lines/qiv.que")
done
if [ ${#collect_files[@]} -gt 0 ]; then
  echo
  echo "Collect steps:"
  "$build/kestrune-collect-bench" "${collect_files[@]}"
fi
