#!/usr/bin/env bash
# Short fuzzing run: each libFuzzer target for 45 seconds under ASan and UBSan (under four
# minutes in all). Needs clang with its fuzzer runtime.
set -euo pipefail
cd "$(dirname "$0")/../.."
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
need=()
for package in clang libclang-rt-dev; do
  installed "$package" || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
bash fuzz/run.sh 45
