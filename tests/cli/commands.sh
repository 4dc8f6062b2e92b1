#!/usr/bin/env bash
# The command-line options of the real program on a real copy of the example set: what each
# command line writes on standard output and standard error, its status, and that nothing but
# a run's own files change. Arguments: the kestrune binary, the source directory.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cli_start "$@"
# Every run works in the example set's copy ./set.
run_dir=./set

# A fresh copy of the example set in ./set, with an announcement still waiting for the poster.
fresh_set() {
  rm -rf set
  cp -r "$source_dir/examples" set
  printf 'The last announcement, not yet posted.\r\n' >set/kestrune.out
}

# Every file of ./set with its checksum.
snapshot() { (cd set && find . -type f -exec sha256sum {} + | sort -k 2); }

# The announcement and query file of a real run, for comparison.
fresh_set
run
expect_status 0 "real run"
cp set/kestrune.out real.out
cp set/qiv.que real.que

# Help and version: standard output only, status 0, nothing touched.
for arguments in "-h" "--help" "-n --help" "-V" "--version" "-q -V" "my.cfg --help" "--bogus -V"; do
  fresh_set
  before=$(snapshot)
  # shellcheck disable=SC2086
  run $arguments
  expect_status 0 "$arguments"
  [ ! -s err.txt ] || fail "$arguments: standard error not empty"
  [ "$(snapshot)" = "$before" ] || fail "$arguments: files changed"
  case $arguments in
    *-h*) head -n 1 out.txt | grep -qxF 'Usage: kestrune [OPTION]... [CONFIGFILE]' ||
      fail "$arguments: no usage line" ;;
    *) [ "$(wc -l <out.txt)" -eq 1 ] && grep -q '^Kestrune .* (Linux Version)$' out.txt ||
      fail "$arguments: version line '$(cat out.txt)'" ;;
  esac
done

# Wrong command lines: a message naming the option, a hint, status 1, nothing touched.
while IFS='|' read -r arguments message; do
  fresh_set
  before=$(snapshot)
  # shellcheck disable=SC2086
  run $arguments
  expect_status 1 "$arguments"
  [ ! -s out.txt ] || fail "$arguments: standard output not empty"
  [ "$(head -n 1 err.txt)" = "kestrune: $message" ] || fail "$arguments: '$(head -n 1 err.txt)'"
  grep -qF 'Try "kestrune --help"' err.txt || fail "$arguments: no hint to --help"
  [ "$(snapshot)" = "$before" ] || fail "$arguments: files changed"
done <<'EOF'
-v|unknown option "-v"
--dryrun|unknown option "--dryrun"
-nx|unknown option "-x"
kestrune.cfg --dry-run|option "--dry-run" stands after the configuration file name; options go first
-o preview.txt|option "-o" works only with --dry-run
-n -o|option "-o" needs a file name
--check -n|--check and --dry-run do not go together
EOF

# The preview to standard output: exactly the real run's announcement, the log on standard
# error, and not one file changed.
fresh_set
before=$(snapshot)
run -n -o -
expect_status 0 "preview to standard output"
cmp -s out.txt real.out || fail "preview to standard output: not the bytes of a real run"
grep -qxF ' - Preview: nothing marked.' err.txt || fail "preview: no preview line"
! grep -qF 'Updating' err.txt || fail "preview: an updating line"
[ "$(snapshot)" = "$before" ] || fail "preview to standard output: files changed"

# The preview into a file, combined options in one group, quiet: only that file is new.
fresh_set
run -nqo preview.txt
expect_status 0 "quiet preview to a file"
[ ! -s out.txt ] && [ ! -s err.txt ] || fail "quiet preview: printed something"
cmp -s set/preview.txt real.out || fail "preview to a file: not the bytes of a real run"
rm set/preview.txt
[ "$(snapshot)" = "$before" ] || fail "preview to a file: other files changed"

# A reader that stops early leaves no busy flag: the flag goes back before the output. The
# announcement of 3,000 files is far larger than a pipe holds, so the writer meets the
# closed pipe.
fresh_set
awk 'BEGIN {
  for (n = 1; n <= 3000; n++)
    printf "Announce FILE%04d.ZIP AREA%02d + %d node 00 00 \"    File number %d.\"\r\n", n, n % 20, n, n
}' >set/qiv.que
cp set/qiv.que big.que
(cd set && "$program" -n -o - 2>/dev/null | head -c 10 >/dev/null) || true
[ ! -e set/qiv.bsy ] || fail "preview into a closed pipe: busy flag left behind"
cmp -s set/qiv.que big.que || fail "preview into a closed pipe: query file changed"

# A quiet run of the example set prints nothing, and marks as a run does.
fresh_set
run --quiet
expect_status 0 "quiet run"
[ ! -s out.txt ] && [ ! -s err.txt ] || fail "quiet run: printed '$(cat out.txt err.txt)'"
cmp -s set/qiv.que real.que || fail "quiet run: query file not marked as by a run"

# The check: silent on the example set, and each problem with its file and line.
fresh_set
before=$(snapshot)
run --check
expect_status 0 "check of the example set"
[ ! -s out.txt ] && [ ! -s err.txt ] || fail "check of the example set: '$(cat out.txt)'"
[ "$(snapshot)" = "$before" ] || fail "check: files changed"
printf '; typo\r\nOUTFILNAME typo.out\r\nTPLFILENAME kestrune.tpl\r\n' >set/broken.cfg
printf '@a\r\n@l(@f @d30)\r\n' >set/kestrune.tpl
run --check broken.cfg
expect_status 1 "check of a broken configuration"
[ "$(cat out.txt)" = 'broken.cfg:2: Unknown keyword "OUTFILNAME": did you mean OUTFILENAME?
kestrune.tpl:2: "@d30": options need a comma ("@d,30"); "30" is written as text' ] ||
  fail "check of a broken configuration: '$(cat out.txt)'"

# A pipe as the query file is reported at once, not waited on.
fresh_set
rm set/qiv.que
mkfifo set/qiv.que
runner=(timeout 20)
run --check
runner=()
expect_status 1 "check with a pipe as the query file"
grep -q '^kestrune.cfg:8: Cannot read the SRCFILENAME file qiv.que: ' out.txt ||
  fail "check with a pipe as the query file: '$(cat out.txt)'"

# Configuration names that begin with "-": after "--", or as "./--help".
fresh_set
cp set/kestrune.cfg set/-odd.cfg
printf 'OUTFILENAME odd.out\r\n' >>set/-odd.cfg
run -- -odd.cfg
expect_status 0 "-- -odd.cfg"
[ -e set/odd.out ] || fail "-- -odd.cfg: the configuration was not read"
fresh_set
cp set/kestrune.cfg set/--help
printf 'OUTFILENAME help.out\r\n' >>set/--help
run -n -o help.out ./--help
expect_status 0 "./--help"
[ -e set/help.out ] || fail "./--help: the configuration was not read"
! grep -qF 'Usage:' out.txt || fail "./--help: the usage text instead of a run"

cli_finish "commands: all checks passed"
