#!/usr/bin/env bash
# A machine without GoogleTest: with no installed package found and the sources looked for in
# a directory that does not exist, configuring must say so in one line and go on, and the
# README's quick-start command must still build the program and run the example set.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-no-googletest
log=$(mktemp)
trap 'rm -f "$log"' EXIT
rm -rf "$build"
cmake -S . -B "$build" -DKESTRUNE_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DKESTRUNE_GOOGLETEST_SOURCE_DIR="$PWD/$build/no-googletest-here" | tee "$log"
[ "$(grep -c 'GoogleTest' "$log")" -eq 1 ] || {
  echo "configuring without GoogleTest should say so in exactly one line" >&2
  exit 1
}
grep -q 'without its tests' "$log" || { echo "no word that the tests are left out" >&2; exit 1; }
cmake --build "$build" --target run-example -j"$(nproc)" | tail -3
[ -s "$build/example-run/kestrune.out" ] || { echo "run-example wrote no announcement" >&2; exit 1; }
[ ! -e "$build/kestrune_tests" ] || { echo "a test program was built without GoogleTest" >&2; exit 1; }
echo "the program builds and runs the example without GoogleTest"
