#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its seed corpus for SECONDS seconds
# (default 45). New inputs go to build-fuzz/corpus/<target>, crashes to build-fuzz/.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-fuzz"
seconds=${1:-45}
shift || true
targets=${*:-"config query codec template description"}

CXX=clang++ cmake -S "$src" -B "$build" -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

for target in $targets; do
  mkdir -p "$build/corpus/$target"
  echo "== fuzz-$target for ${seconds} s"
  "$build/fuzz-$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" "$build/corpus/$target" "$src/fuzz/corpus/$target" \
    2>&1 | grep -E '^stat::number_of_executed_units|ERROR|property failed|SUMMARY' || true
  # libFuzzer exits non-zero on a fault; the pipeline above hides that, so look for artifacts.
  if compgen -G "$build/$target-*" >/dev/null; then
    echo "fuzz-$target found a fault: $(ls "$build/$target"-*)" >&2
    exit 1
  fi
done
