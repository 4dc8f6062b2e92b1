#!/usr/bin/env bash
# Short fuzzing run: each libFuzzer target for 45 seconds under ASan and UBSan (under four
# minutes in all). Needs clang with its fuzzer runtime.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v clang++ >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang
fi
bash fuzz/run.sh 45
