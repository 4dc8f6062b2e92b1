#!/usr/bin/env bash
# A long fuzzing campaign: builds the fuzz targets as fuzz/run.sh does and runs each target for
# SECONDS seconds in WORKERS processes at once (default 6) on one shared corpus, which starts
# from fuzz/corpus/<target> and grows in build-fuzz/campaign/<target>. Prints the inputs each
# target ran and the crashes found (build-fuzz/campaign/<target>-crash-*; the script then ends
# with status 1). A target that found none is then minimised (-merge=1 into a fresh directory)
# into fuzz/corpus/<target>, to commit; the hand-written seeds there are kept beside it.
# Usage: fuzz/campaign.sh SECONDS [TARGET...]      (WORKERS=N to run N processes a target)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-fuzz"
seconds=${1:?usage: fuzz/campaign.sh SECONDS [TARGET...]}
shift
targets=${*:-"config query codec template description"}
workers=${WORKERS:-6}

CXX=clang++ cmake -S "$src" -B "$build" -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$workers" >/dev/null

faults=0
for target in $targets; do
  work="$build/campaign/$target"
  mkdir -p "$work" "$work-logs" "$build/campaign/earlier-crashes"
  rm -f "$work-logs"/*
  # Crashes of an earlier campaign are kept aside, so that this one reports only its own.
  if compgen -G "$work-crash-*" >/dev/null; then
    mv "$work-crash-"* "$build/campaign/earlier-crashes/"
    echo "earlier crashes of fuzz-$target moved to $build/campaign/earlier-crashes"
  fi
  echo "== fuzz-$target: $workers processes for $seconds s"
  # Each process writes its log to fuzz-N.log in the current directory.
  (cd "$work-logs" && "$build/fuzz-$target" -jobs="$workers" -workers="$workers" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work-crash-" "$work" "$src/fuzz/corpus/$target" >/dev/null 2>&1) || true
  inputs=$(cat "$work-logs"/fuzz-*.log | awk '/^stat::number_of_executed_units/ {n += $2}
                                             END {print n + 0}')
  echo "inputs: $inputs"
  if compgen -G "$work-crash-*" >/dev/null; then
    echo "fuzz-$target found faults: $(ls "$work-crash-"*)" >&2
    faults=1
    continue
  fi
  fresh="$build/campaign/$target-minimised"
  rm -rf "$fresh" && mkdir -p "$fresh"
  "$build/fuzz-$target" -merge=1 -max_len=4096 "$fresh" "$src/fuzz/corpus/$target" "$work" \
    >"$work-logs/merge.log" 2>&1
  # The hand-written seeds (the files not named by their hash) stay, to be read and edited.
  find "$src/fuzz/corpus/$target" -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$fresh" \;
  rm -rf "${src:?}/fuzz/corpus/$target" && mv "$fresh" "$src/fuzz/corpus/$target"
  echo "corpus: $(find "$src/fuzz/corpus/$target" -type f | wc -l) files," \
    "$(cat "$src/fuzz/corpus/$target"/* | wc -c) bytes"
done
exit "$faults"
