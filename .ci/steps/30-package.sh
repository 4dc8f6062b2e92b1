#!/usr/bin/env bash
# Builds the Debian package from a Release build, checks what it holds (a stripped program,
# both manual pages compressed and naming the package's version, the user guide, the licence,
# no placeholder fields), runs lintian on it when lintian can be installed, installs it as an
# operator would, checks that `kestrune` is on the PATH and that `man kestrune` and
# `man 5 kestrune.cfg` find their pages, and removes the package again.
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
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF -DKESTRUNE_WERROR=ON
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/kestrune_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/kestrune_*.deb)
echo "Built $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

fail() {
  echo "package check failed: $*" >&2
  exit 1
}

# What the package holds, before anything is installed.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
readelf -S "$unpacked/usr/bin/kestrune" | grep -qE '\.symtab|\.debug_' &&
  fail "usr/bin/kestrune is not stripped"
pages="usr/share/man/man1/kestrune.1.gz usr/share/man/man5/kestrune.cfg.5.gz"
for file in $pages usr/share/doc/kestrune/guide.md usr/share/doc/kestrune/copyright \
  usr/share/doc/kestrune/changelog.gz; do
  [ -f "$unpacked/$file" ] || fail "the package has no $file"
done
[ ! -e "$unpacked/usr/share/doc/kestrune/README.md" ] || fail "the package holds the README, not only the guide"
version=$(dpkg-deb --field "$deb" Version)
for page in $pages; do
  gzip -t "$unpacked/$page" || fail "$page is no gzip file"
  text=$(zcat "$unpacked/$page")
  heading=$(grep '^\.TH ' <<<"$text")
  grep -qF "\"Kestrune $version\"" <<<"$heading" || fail "$page does not name version $version: $heading"
  if grep -q '@[A-Z_][A-Z_]*@' <<<"$text"; then
    fail "$page holds a placeholder that the build did not fill in"
  fi
done
grep -q '^License: Expat$' "$unpacked/usr/share/doc/kestrune/copyright" ||
  fail "the copyright file names no licence"
rm -rf "$unpacked"
dpkg-deb --field "$deb" Homepage | grep -q . && fail "the package names a Homepage"
dpkg-deb --field "$deb" Maintainer Homepage | grep -qi 'example\.' && fail "a placeholder field"

# lintian's verdict, for the log: its tags do not fail the step (the Maintainer field has no
# mail address, and lintian reads the change log of a native package as a Debian one).
if ! command -v lintian >/dev/null; then
  { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends lintian; } \
    >/dev/null 2>&1 || true
fi
if command -v lintian >/dev/null; then
  echo "lintian $(realpath "$deb"):"
  lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'root privileges' || true
else
  echo "lintian cannot be installed here: the package goes unchecked by it"
fi

# Slim images tell dpkg to leave out /usr/share/man; let our page in for this check.
include_file=/etc/dpkg/dpkg.cfg.d/zz-kestrune-ci
if grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  printf 'path-include=/usr/share/man/man1/kestrune.1*\npath-include=/usr/share/man/man5/kestrune.cfg.5*\n' |
    "${sudo[@]}" tee "$include_file" >/dev/null
fi

work=$(mktemp -d)
cleanup() {
  "${sudo[@]}" apt-get remove -y kestrune >/dev/null 2>&1 || true
  "${sudo[@]}" rm -f "$include_file"
  rm -rf "$work"
}
trap cleanup EXIT

"${sudo[@]}" apt-get install -y "$(realpath "$deb")"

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
[ "$page" = /usr/share/man/man1/kestrune.1.gz ] || fail "the man page is not /usr/share/man/man1/kestrune.1.gz"
man -P cat kestrune 2>/dev/null | grep -q 'EXIT STATUS' || fail "the man page does not render"
page=$(man -w 5 kestrune.cfg) || fail "man -w 5 kestrune.cfg finds no page"
echo "man page: $page"
[ "$page" = /usr/share/man/man5/kestrune.cfg.5.gz ] || fail "the man page is not /usr/share/man/man5/kestrune.cfg.5.gz"
man -P cat 5 kestrune.cfg 2>/dev/null | grep -q 'KEYWORDS' || fail "kestrune.cfg(5) does not render"

[ -d /usr/share/doc/kestrune/examples ] || fail "the example set is not installed"

"${sudo[@]}" apt-get remove -y kestrune
command -v kestrune >/dev/null && fail "kestrune is still installed after removal"
echo "package check passed"
