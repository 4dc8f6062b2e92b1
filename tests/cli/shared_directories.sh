#!/usr/bin/env bash
# What runs can rely on in directories that other users share, through real runs as root
# and as the user nobody (skipped unless the tests run as root and nobody exists).
# - Root runs a few hundred times in a directory that nobody may write, while nobody swaps
#   names there as fast as it can, each pair in one atomic exchange: the completion flag's
#   name against a link to a root-only file, and the directory that holds the announcement
#   against a link to a root-only directory. Whatever the interleaving, the root-only file
#   and directory are never touched and nothing of the runs is left in them; every run ends
#   normally or refuses the other user's link.
# - A run as nobody in a directory whose parent nobody may not search works, on both ways of
#   marking: the walk to a file starts from the directory the run stands in.
# Arguments: the kestrune binary, the source directory, the name swapper (kestrune-swap-names).
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
swapper=$(realpath "$3")
cli_start "$1" "$2"
root_with_nobody || skip_script "root and the user nobody"
command -v setpriv >/dev/null || skip_script "setpriv"
as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
runs=${RUNS:-300}
# The program where nobody may run it: the scratch directory is passable, not readable.
chmod 0711 "$work"
mkdir -m 0755 bin
cp "$program" bin/kestrune
program=$work/bin/kestrune

due='Announce FILE.ZIP AREA + 100 2:240/1 00 00 "    A file."'
new_area='Announce NEW.ZIP <NEW> + 10 2:240/1 00 00 "    A new area."'
query=$(printf '%s\r\n%s\r\n' "$due" "$new_area")

# --- The swaps.
mkdir -m 0700 secret
printf 'root only\n' >secret/file.txt
chmod 0600 secret/file.txt
# The secret directory and its file: names, sizes, times of change, modes, link counts.
secret_state() { find secret -exec stat -c '%n %s %Y %Z %a %h' {} + | sort; }
secret_before=$(secret_state)
mkdir -m 0777 shared
printf 'TPLFILENAME kestrune.tpl\r\nOUTFILENAME pub/ann.txt\r\nCREATEFLAGIFNEW done.flg\r\n' \
  >shared/kestrune.cfg
printf '@a\r\n@l( @f)\r\n' >shared/kestrune.tpl
# What nobody owns and swaps: a flag and a link to the secret file, a directory and a link to
# the secret directory.
"${as_nobody[@]}" sh -c 'cd shared && : >done.flg && ln -s ../secret/file.txt done.flg.swap &&
  mkdir pub && ln -s ../secret pub.swap'
# Half the runs meet names swapped as fast as they can be, half names that stay 20 ms, a few
# times as long as a run, so that runs also get past the first looks before a swap.
start_swapper() {
  : >swapper.out
  (cd shared && exec "${as_nobody[@]}" "$swapper" "$1" done.flg done.flg.swap pub pub.swap) \
    >swapper.out 2>swapper.err &
  swapper_pid=$!
  await_line swapping swapper.out || fail_now "the swapper never started: $(cat swapper.err)"
}
# Stops the swapper and puts each pair back as it began (no run is under way), so that the
# next swapper swaps both pairs in step: the flag and the directory, or both links.
stop_swapper() {
  kill "$swapper_pid"
  wait "$swapper_pid" 2>/dev/null || true
  [ ! -s swapper.err ] || fail "the swapper failed: $(cat swapper.err)"
  local name
  for name in done.flg pub; do
    [ ! -L "shared/$name" ] ||
      "${as_nobody[@]}" sh -c "cd shared && mv $name x && mv $name.swap $name && mv x $name.swap"
  done
}
statuses=()
for ((i = 0; i < runs; i++)); do
  [ "$i" -ne 0 ] || start_swapper 0
  [ "$i" -ne $((runs / 2)) ] || { stop_swapper; start_swapper 20000; }
  printf '%s' "$query" >shared/qiv.que
  status=0
  (cd shared && exec "$program") >out.txt 2>err.txt || status=$?
  case $status in
    0) ;;
    1) grep -q "goes through the link .* of user $(id -u nobody): run Kestrune as the link's owner.$" out.txt ||
      fail "run $i: status 1 without the other user's link: $(cat out.txt)" ;;
    *) fail "run $i: status $status: $(cat out.txt err.txt)" ;;
  esac
  statuses+=("$status")
  [ ! -e shared/qiv.bsy ] || fail "run $i: the busy flag was left"
done
stop_swapper
[ "$(cat secret/file.txt)" = "root only" ] || fail "the root-only file was written"
[ "$(secret_state)" = "$secret_before" ] || fail "the root-only directory changed: $(ls -la secret)"
[ -z "$(find shared -name '*.kestrune-*')" ] || fail "a new file of a run was left: $(ls -la shared)"
echo "swapped names: $runs runs, $(printf '%s\n' "${statuses[@]}" | sort | uniq -c | tr '\n' ' ')"

# --- A run as nobody where nobody may not search the parent of the run's directory: the
# query file marked in place, and rewritten when nobody may not write into it.
mkdir -m 0700 locked
mkdir -m 0777 locked/set
printf 'TPLFILENAME kestrune.tpl\r\n' >locked/set/kestrune.cfg
printf '@a\r\n@l( @f)\r\n' >locked/set/kestrune.tpl
for way in "in place" rewrite; do
  printf '%s' "$query" >locked/set/qiv.que
  if [ "$way" = rewrite ]; then chmod 0444 locked/set/qiv.que; else chmod 0666 locked/set/qiv.que; fi
  status=0
  (cd locked/set && exec "${as_nobody[@]}" "$program") >out.txt 2>err.txt || status=$?
  expect_status 0 "a run below a directory it may not search, $way"
  [ ! -s err.txt ] || fail "a run below a directory it may not search, $way: $(cat err.txt)"
  grep -q ' 01 00 ' locked/set/qiv.que || fail "a run below a directory it may not search, $way: not marked"
  grep -q 'FILE.ZIP' locked/set/kestrune.out ||
    fail "a run below a directory it may not search, $way: no announcement"
  [ -z "$(find locked/set -name '*.kestrune-*' -o -name qiv.bsy)" ] ||
    fail "a run below a directory it may not search, $way: left $(ls locked/set)"
  rm -f locked/set/kestrune.out
done

cli_finish "shared directories test: all checks passed"
