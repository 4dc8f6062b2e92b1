#!/usr/bin/env bash
# Builds the Debian package, installs it as an operator would, checks that `kestrune` is on
# the PATH and that `man kestrune` finds its page, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

need=()
command -v man >/dev/null || need+=(man-db)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
if [ ${#need[@]} -gt 0 ]; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi

build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/kestrune_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kestrune_*.deb)
echo "Built $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# Slim images tell dpkg to leave out /usr/share/man; let our page in for this check.
include_file=/etc/dpkg/dpkg.cfg.d/zz-kestrune-ci
if grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo 'path-include=/usr/share/man/man1/kestrune.1*' | "${sudo[@]}" tee "$include_file" >/dev/null
fi

work=$(mktemp -d)
cleanup() {
  "${sudo[@]}" apt-get remove -y kestrune >/dev/null 2>&1 || true
  "${sudo[@]}" rm -f "$include_file"
  rm -rf "$work"
}
trap cleanup EXIT

"${sudo[@]}" apt-get install -y "$(realpath "$deb")"

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

program=$(command -v kestrune) || fail "kestrune is not on the PATH"
echo "kestrune is $program"

# A directory without a configuration file: status 1 and the fatal message.
status=0
output=$(cd "$work" && kestrune) || status=$?
echo "$output"
[ "$status" -eq 1 ] || fail "expected exit status 1 without a configuration, got $status"
grep -qxF ' ! Config not found.' <<<"$output" || fail "no ' ! Config not found.' line"
[ -z "$(ls -A "$work")" ] || fail "a run without configuration left files behind"

page=$(man -w kestrune) || fail "man -w kestrune finds no page"
echo "man page: $page"
man -P cat kestrune 2>/dev/null | grep -q 'EXIT STATUS' || fail "the man page does not render"

[ -d /usr/share/doc/kestrune/examples ] || fail "the example set is not installed"

"${sudo[@]}" apt-get remove -y kestrune
command -v kestrune >/dev/null && fail "kestrune is still installed after removal"
echo "package check passed"
