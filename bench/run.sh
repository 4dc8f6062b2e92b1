#!/usr/bin/env bash
# The Kestrune benchmark: a run against the floor, the least work that any correct run must do
# on the same working set.
#
# Builds Release into build-bench and generates the working sets once (kestrune-generate).
# Per set it makes a reference run on a copy of the query file (which also warms the page
# cache and gives the run's peak memory), and lists the bytes that the run changed with cmp -l.
# kestrune-floor then does only the I/O of a run: one read of the query file in large blocks,
# the announcement written and synced at the size of the run's, the changed bytes written at
# their offsets and the query file synced. "kestrune-floor --promises" does the same and also
# what the run's promises cost: it takes and releases the busy flag, writes the announcement
# into a temporary file that it renames into place (syncing the directory), and reads the
# marked lines back before it writes. Then, REPETITIONS times, the run, the floor and the
# floor with the promises are timed back to back, each on a fresh copy of the set synced to
# disk before them, taking turns at going first; after each round every query file must
# equal the reference run's, byte for byte. Each round also times two plain measures of the
# machine: cp of the query file followed by sync of the copy, and one read of it (wc -l).
#
# It prints per set the wall times of the run and of both floors (minimum and median), the
# medians of the pairwise ratios run / floor and run / floor with the promises, the run's
# median against cp+sync and wc -l, and the peak memory of the run and of the floor. Where
# valgrind is installed it counts the instructions of the run and of the floor on the sets
# 100000-end and 1000000-end (callgrind; INSTRUCTIONS=no leaves them out). It measures the
# peak memory of a run on a maximum table (60 areas of 150 files) whose descriptions are
# 2,880 characters long. Then come the targets with whether each is met (printed, never
# asserted), and the steps that touch the query file timed one by one (kestrune-collect-bench)
# on the sets with the due lines spread. The targets are against the plain floor.
#
# Usage: bench/run.sh [REPETITIONS]   (default 5)
# SETS="100000 1000000-end" chooses the working sets: a number of lines (at least 9000), alone
# for the 9,000 due lines spread evenly over CR LF lines, with "-end" for the due lines at the
# end of the file, "-lf" for the due lines spread over LF-only lines, "-noroom" for a file in
# which every line is due, in 1,000 areas, so that all but 9,000 find no room in the table.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-bench"
data="$build/bench-data"
reps=${1:-5}
sets=${SETS:-"100000 100000-end 1000000 1000000-end 2000000 2000000-end 1000000-lf 1000000-noroom"}

if ! [[ "$reps" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bench/run.sh [REPETITIONS]" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends time
fi

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON \
  -DKESTRUNE_TESTS=OFF >/dev/null
cmake --build "$build" --target kestrune kestrune-generate kestrune-floor \
  kestrune-collect-bench >/dev/null
kestrune="$build/kestrune"
floor="$build/kestrune-floor"
TIMEFORMAT=%R

set_lines() { echo "${1%%-*}"; }

set_kind() {
  case $1 in
    *-*) echo "${1#*-}" ;;
    *) echo spread ;;
  esac
}

# The arguments of kestrune-generate after the number of lines, for a kind of set.
generate_shape() {
  case $1 in
    spread) echo "spread crlf" ;;
    end) echo "end crlf" ;;
    lf) echo "spread lf" ;;
    noroom) echo "every crlf" ;;
    *)
      echo "unknown kind of set: $1 (spread, end, lf or noroom)" >&2
      exit 2
      ;;
  esac
}

fail() {
  echo "bench/run.sh: $*" >&2
  exit 1
}

# Makes $2 a fresh working directory holding a copy of the working set in $1.
fresh_copy() {
  rm -rf "$2" && mkdir "$2"
  cp "$1"/kestrune.cfg "$1"/kestrune.tpl "$1"/header.txt "$1"/footer.txt "$1"/qiv.que "$2"/
}

# Runs Kestrune in the working directory $1 and prints its wall seconds. Anything but a
# normal end stops the benchmark.
time_run() {
  local status=0
  (cd "$1" && { time "$kestrune" kestrune.cfg >console.txt 2>&1; } 2>time.txt) || status=$?
  if [ "$status" -ne 0 ] || [ ! -s "$1/kestrune.out" ]; then
    cat "$1/console.txt" >&2
    fail "Kestrune failed in $1 (status $status)"
  fi
  cat "$1/time.txt"
}

# Runs the floor in the working directory $1 with the changes $2 and an announcement of $3
# bytes, with the promises when $4 is "--promises", and prints its wall seconds.
time_floor() {
  local status=0
  # shellcheck disable=SC2086  # $4 is an option or nothing
  (cd "$1" && { time "$floor" ${4:-} qiv.que "$2" kestrune.out "$3" >console.txt 2>&1; } 2>time.txt) ||
    status=$?
  if [ "$status" -ne 0 ]; then
    cat "$1/console.txt" >&2
    fail "the floor failed in $1 (status $status)"
  fi
  cat "$1/time.txt"
}

# Prints the peak resident set size in KiB that /usr/bin/time -v wrote to $1.
peak_kib() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }

# Checks that the query file in the working directory $1 is the reference run's, byte for byte.
check_query_file() {
  cmp -s "$1/qiv.que" "$reference/qiv.que" ||
    fail "$2 left $1/qiv.que different from the reference run's $reference/qiv.que"
}

# The reference run on a copy of the set $1, under /usr/bin/time -v for its peak memory; then
# the list of the bytes it changed, for the floor, and one untimed floor run, checked.
prepare_reference() {
  local set=$1 status=0
  fresh_copy "$set" "$reference"
  (cd "$reference" && /usr/bin/time -v -o time-v.txt "$kestrune" kestrune.cfg >console.txt 2>&1) ||
    status=$?
  [ "$status" -eq 0 ] || fail "the reference run failed in $reference (status $status)"
  run_peak_kib=$(peak_kib "$reference/time-v.txt")
  announcement_bytes=$(stat -c %s "$reference/kestrune.out")
  [ "$(stat -c %s "$set/qiv.que")" = "$(stat -c %s "$reference/qiv.que")" ] ||
    fail "the run changed the size of the query file of $set; the floor only writes bytes in place"
  status=0
  cmp -l "$set/qiv.que" "$reference/qiv.que" >"$changes" || status=$?
  [ "$status" -le 1 ] || fail "cmp failed on $set"
  fresh_copy "$set" "$set/floor"
  (cd "$set/floor" && /usr/bin/time -v -o time-v.txt "$floor" qiv.que "$changes" kestrune.out \
    "$announcement_bytes" >console.txt 2>&1) || fail "the floor failed in $set/floor"
  floor_peak_kib=$(peak_kib "$set/floor/time-v.txt")
  check_query_file "$set/floor" "the floor"
}

# One round: the run, the floor and the floor with the promises back to back on fresh copies,
# in the order that $2 (0, 1 or 2) turns to; then cp+sync and wc -l. Appends "run floor
# promises cp wc" seconds to $3.
time_round() {
  local set=$1 turn=$2 run_s floor_s promises_s copy_s read_s i
  fresh_copy "$set" "$set/run"
  fresh_copy "$set" "$set/floor"
  fresh_copy "$set" "$set/promises"
  rm -f "$set/copy.que"
  sync
  for ((i = 0; i < 3; i++)); do
    case $(((turn + i) % 3)) in
      0) run_s=$(time_run "$set/run") ;;
      1) floor_s=$(time_floor "$set/floor" "$changes" "$announcement_bytes") ;;
      2) promises_s=$(time_floor "$set/promises" "$changes" "$announcement_bytes" --promises) ;;
    esac
  done
  check_query_file "$set/run" "the run"
  check_query_file "$set/floor" "the floor"
  check_query_file "$set/promises" "the floor with the promises"
  [ "$(stat -c %s "$set/floor/kestrune.out")" = "$announcement_bytes" ] ||
    fail "the floor's announcement in $set/floor differs in size from the run's"
  [ ! -e "$set/promises/qiv.bsy" ] || fail "the floor with the promises left its busy flag"
  sync
  copy_s=$( { time { cp "$set/qiv.que" "$set/copy.que"; sync "$set/copy.que"; }; } 2>&1)
  read_s=$( { time wc -l <"$set/qiv.que" >/dev/null; } 2>&1)
  rm -f "$set/copy.que"
  echo "$run_s $floor_s $promises_s $copy_s $read_s" >>"$3"
}

# Reads the rounds "run floor promises cp wc" and prints "runMin runMedian floorMin
# floorMedian ratioMedian ratioMin ratioMax cpMedian wcMedian promisesMedian
# promisesRatioMedian".
summarise_rounds() {
  awk '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) {
        t = v[i]
        for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]
        v[j + 1] = t
      }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    {
      n++; run[n] = $1; flo[n] = $2; pro[n] = $3; cp[n] = $4; wc[n] = $5
      ratio[n] = $1 / $2; pratio[n] = $1 / $3
      if (n == 1 || $1 < runMin) runMin = $1
      if (n == 1 || $2 < floorMin) floorMin = $2
      if (n == 1 || ratio[n] < ratioMin) ratioMin = ratio[n]
      if (n == 1 || ratio[n] > ratioMax) ratioMax = ratio[n]
    }
    END {
      print runMin, median(run, n), floorMin, median(flo, n), median(ratio, n), ratioMin,
        ratioMax, median(cp, n), median(wc, n), median(pro, n), median(pratio, n)
    }'
}

# Counts with callgrind the instructions of the run and of the floor on fresh copies of the
# set in $1, and prints "run floor".
count_instructions() {
  local set=$1 dir="$1/instructions"
  mkdir -p "$dir"
  fresh_copy "$set" "$dir/run"
  fresh_copy "$set" "$dir/floor"
  (cd "$dir/run" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$kestrune" kestrune.cfg >console.txt 2>valgrind.txt) || fail "callgrind failed in $dir/run"
  (cd "$dir/floor" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$floor" qiv.que "$changes" kestrune.out "$announcement_bytes" >console.txt \
    2>valgrind.txt) || fail "callgrind failed in $dir/floor"
  echo "$(awk '/Collected :/ {print $NF}' "$dir/run/valgrind.txt")" \
    "$(awk '/Collected :/ {print $NF}' "$dir/floor/valgrind.txt")"
  rm -rf "$dir"
}

# Whether the instructions of set $1 are counted.
counts_instructions() {
  [ "${INSTRUCTIONS:-yes}" != no ] && command -v valgrind >/dev/null &&
    { [ "$1" = 100000-end ] || [ "$1" = 1000000-end ]; }
}

mkdir -p "$data"
declare -A summary run_peak floor_peak file_bytes instructions
started=$(date +%s)
for set_name in $sets; do
  lines=$(set_lines "$set_name")
  kind=$(set_kind "$set_name")
  shape=$(generate_shape "$kind")
  [[ "$lines" =~ ^[0-9]+$ ]] || fail "unknown set $set_name"
  set="$data/$set_name"
  if [ ! -f "$set/qiv.que" ]; then
    mkdir -p "$set"
    # shellcheck disable=SC2086  # the shape is two words
    "$build/kestrune-generate" "$set" "$lines" $shape >/dev/null
  fi
  reference="$set/reference"
  changes="$set/changes.txt"
  echo "set $set_name: reference run, then $reps rounds" >&2
  prepare_reference "$set"
  file_bytes[$set_name]=$(stat -c %s "$set/qiv.que")
  run_peak[$set_name]=$run_peak_kib
  floor_peak[$set_name]=$floor_peak_kib
  rounds="$set/rounds.txt"
  : >"$rounds"
  for ((i = 0; i < reps; i++)); do
    time_round "$set" $((i % 3)) "$rounds"
  done
  summary[$set_name]=$(summarise_rounds <"$rounds")
  if counts_instructions "$set_name"; then
    echo "set $set_name: instructions of the run and of the floor" >&2
    instructions[$set_name]=$(count_instructions "$set")
  fi
  rm -rf "$set/run" "$set/floor" "$set/promises" "$reference"
done

# The maximum table with long descriptions: 9,000 due lines whose descriptions hold 2,880
# characters each, at the end of 100,000 lines; the peak memory of one run.
long="$data/100000-long"
if [ ! -f "$long/qiv.que" ]; then
  mkdir -p "$long"
  "$build/kestrune-generate" "$long" 100000 end crlf long >/dev/null
fi
echo "set 100000-long: one run for its peak memory" >&2
fresh_copy "$long" "$long/run"
(cd "$long/run" && /usr/bin/time -v -o time-v.txt "$kestrune" kestrune.cfg >console.txt 2>&1) ||
  fail "the run on the maximum table failed in $long/run"
long_peak_kib=$(peak_kib "$long/run/time-v.txt")
rm -rf "$long/run"
finished=$(date +%s)

commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  commit="$commit with changes"
fi
echo
echo "Kestrune benchmark: commit $commit, Release, $(nproc) cores, $(uname -sr)," \
  "$reps rounds per set, $((finished - started)) s"
printf '%-15s %8s %7s | %7s %7s | %7s %7s | %7s | %9s %13s | %9s | %6s %6s | %7s %7s\n' "" "" "" \
  run run floor floor "floor+p" "run /" "pairwise" "run /" "run /" "run /" "run" floor
printf '%-15s %8s %7s | %7s %7s | %7s %7s | %7s | %9s %13s | %9s | %6s %6s | %7s %7s\n' set \
  lines MB "min s" "med s" "min s" "med s" "med s" floor "min-max" "floor+p" "cp+sy" "wc -l" \
  "MiB" "MiB"
for set_name in $sets; do
  read -r run_min run_med floor_min floor_med ratio ratio_min ratio_max copy_med read_med \
    promises_med promises_ratio <<<"${summary[$set_name]}"
  awk -v n="$set_name" -v l="$(set_lines "$set_name")" -v b="${file_bytes[$set_name]}" \
    -v rmin="$run_min" -v rmed="$run_med" -v fmin="$floor_min" -v fmed="$floor_med" \
    -v pmed="$promises_med" -v pratio="$promises_ratio" \
    -v ratio="$ratio" -v lo="$ratio_min" -v hi="$ratio_max" -v c="$copy_med" -v w="$read_med" \
    -v rp="${run_peak[$set_name]}" -v fp="${floor_peak[$set_name]}" 'BEGIN {
      printf "%-15s %8d %7.1f | %7.3f %7.3f | %7.3f %7.3f | %7.3f | %9.2f %6.2f-%-6.2f | %9.2f |" \
        " %6.2f %6.2f | %7.2f %7.2f\n", n, l, b / 1e6, rmin, rmed, fmin, fmed, pmed, ratio, lo, hi,
        pratio, rmed / c, rmed / w, rp / 1024, fp / 1024
    }'
done
cat <<'EOF'
  wall seconds of whole processes, warm page cache; floor+p is the floor with the run's
  promises (busy flag, announcement renamed into place, marked lines read back); run / floor
  and run / floor+p are the medians of the pairwise ratios of the rounds; run / cp+sy and
  run / wc -l divide the medians; MiB is the peak resident set size of the reference run and
  of the first floor run.
  sets: N lines with the 9,000 due lines (60 areas of 150 files) spread evenly, -end: as the
  file's last lines, -lf: spread over LF-only lines, -noroom: every line due, in 1,000 areas.
EOF
for set_name in $sets; do
  [ -n "${instructions[$set_name]:-}" ] || continue
  read -r run_ir floor_ir <<<"${instructions[$set_name]}"
  awk -v n="$set_name" -v r="$run_ir" -v f="$floor_ir" 'BEGIN {
    printf "  instructions, %s: run %.1f M, floor %.1f M, run / floor %.2f\n", n, r / 1e6,
      f / 1e6, r / f
  }'
done
awk -v p="$long_peak_kib" 'BEGIN {
  printf "  maximum table with descriptions of 2,880 characters: peak %.2f MiB\n", p / 1024
}'

# Prints one target line: what, the measured value, the limit, and whether it is met.
target() {
  awk -v what="$1" -v value="$2" -v limit="$3" -v unit="$4" 'BEGIN {
    printf "  %-46s %8.2f%-4s at most %6.2f%-4s %s\n", what, value, unit, limit, unit,
      (value <= limit ? "met" : "NOT MET")
  }'
}

# The limit of run / floor for a set, or nothing when the set has none.
ratio_limit() {
  local lines kind
  lines=$(set_lines "$1")
  kind=$(set_kind "$1")
  if [ "$kind" = noroom ]; then
    echo 1.5
  elif [ "$lines" -ge 1000000 ]; then
    echo 1.15
  elif [ "$lines" -eq 100000 ]; then
    echo 1.3
  fi
}

echo
echo "Targets (printed, not asserted):"
for set_name in $sets; do
  limit=$(ratio_limit "$set_name")
  [ -n "$limit" ] || continue
  read -r _ _ _ _ ratio _ <<<"${summary[$set_name]}"
  target "$set_name: run / floor" "$ratio" "$limit" x
done
for set_name in $sets; do
  target "$set_name: peak RSS of the run" \
    "$(awk -v p="${run_peak[$set_name]}" 'BEGIN {print p / 1024}')" 8 MiB
done
target "maximum table, long descriptions: peak RSS" \
  "$(awk -v p="$long_peak_kib" 'BEGIN {print p / 1024}')" 16 MiB
# The limit of the run's instructions against the floor's, for the sets that have one.
instruction_limit() {
  case $1 in
    100000-end) echo 2.5 ;;
    1000000-end) echo 1.75 ;;
  esac
}
for set_name in $sets; do
  [ -n "${instructions[$set_name]:-}" ] || continue
  read -r run_ir floor_ir <<<"${instructions[$set_name]}"
  target "$set_name: instructions run / floor" \
    "$(awk -v r="$run_ir" -v f="$floor_ir" 'BEGIN {print r / f}')" \
    "$(instruction_limit "$set_name")" x
done
# Linear cost: from each set to the next larger one of the same kind, the run's median may
# grow at most 1.2 times as much as the number of lines (20% for noise and cache effects).
for kind in spread end lf noroom; do
  previous=
  for set_name in $(for s in $sets; do
    if [ "$(set_kind "$s")" = "$kind" ]; then echo "$s"; fi
  done | sort -n); do
    if [ -n "$previous" ]; then
      read -r _ run_a _ <<<"${summary[$previous]}"
      read -r _ run_b _ <<<"${summary[$set_name]}"
      growth=$(awk -v a="$(set_lines "$previous")" -v b="$(set_lines "$set_name")" \
        'BEGIN {printf "%g", b / a}')
      target "run $set_name / run $previous (${growth} x lines)" \
        "$(awk -v a="$run_a" -v b="$run_b" 'BEGIN {print b / a}')" \
        "$(awk -v g="$growth" 'BEGIN {print 1.2 * g}')" x
    fi
    previous=$set_name
  done
done
echo "  (linear: from one set to the next larger one of its kind, a run grows at most 1.2 x"
echo "  as much as the lines)"

collect_files=()
for set_name in $sets; do
  if [ "$(set_kind "$set_name")" = spread ] && [ "$(set_lines "$set_name")" -ge 100000 ]; then
    collect_files+=("$data/$set_name/qiv.que")
  fi
done
if [ ${#collect_files[@]} -gt 0 ]; then
  echo
  echo "Steps that touch the query file:"
  "$build/kestrune-collect-bench" -n "$reps" "${collect_files[@]}"
fi
