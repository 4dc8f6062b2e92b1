#!/usr/bin/env bash
# Builds the Debian package from a Release build, checks what it holds (a stripped program
# without a .comment section, hardened as the distributions build theirs, both manual pages
# compressed and naming the package's version, the user guide, the licence, a Maintainer
# with an address, no placeholder fields), requires lintian to find neither an error nor a
# warning (when lintian can be installed), and checks the package as an operator gets it:
# that `kestrune` runs and that `man kestrune` and `man 5 kestrune.cfg` find their pages.
# An installed kestrune is left as it was found: where no kestrune package is installed, the
# package is installed for the check and removed again; where one is, that one is left alone
# and the new package is checked unpacked into a scratch root instead. The tools the check
# needs (man-db, dpkg-dev, lintian) are installed where they are missing, and stay.
set -euo pipefail
cd "$(dirname "$0")/../.."
shell_pid=$BASHPID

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
# The Maintainer field as the source gives it, not as an older configuration cached it.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF -DKESTRUNE_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -UKESTRUNE_PACKAGE_MAINTAINER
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

# Scratch space, and what is undone on every way out.
work=$(mktemp -d)
include_file=/etc/dpkg/dpkg.cfg.d/zz-kestrune-ci
installed_here=no
cleanup() {
  [ "$BASHPID" = "$shell_pid" ] || return 0
  if [ "$installed_here" = yes ]; then
    "${sudo[@]}" apt-get purge -y kestrune >/dev/null 2>&1 || true
    "${sudo[@]}" rm -f "$include_file"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, before anything is installed.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
readelf -S "$unpacked/usr/bin/kestrune" | grep -qE '\.symtab|\.debug_' &&
  fail "usr/bin/kestrune is not stripped"
readelf -S "$unpacked/usr/bin/kestrune" | grep -qF '.comment' &&
  fail "usr/bin/kestrune keeps its .comment section"
# The hardening, as far as hardening-check (devscripts) sees it. It finds _FORTIFY_SOURCE only
# by the checked variants of the C library's functions that a program imports, and this one
# needs none (cmake/lintian-overrides says why): the build's compile lines show the flag
# instead. Control-flow protection needs a C library built for it, which not every system has.
if command -v hardening-check >/dev/null; then
  hardening-check --nofortify --nocfprotection "$unpacked/usr/bin/kestrune" ||
    fail "usr/bin/kestrune lacks the hardening"
else
  echo "no hardening-check here (devscripts): the program's hardening goes unchecked by it"
fi
grep -q -- '-D_FORTIFY_SOURCE=[23] .*src/run/main\.cc' "$build/compile_commands.json" ||
  fail "the program is compiled without _FORTIFY_SOURCE"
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
dpkg-deb --field "$deb" Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
  fail "the Maintainer has no mail address: $(dpkg-deb --field "$deb" Maintainer)"

# lintian: no error and no warning. Its notes (I:) are shown and fail nothing.
if ! command -v lintian >/dev/null; then
  { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends lintian; } \
    >/dev/null 2>&1 || true
fi
if command -v lintian >/dev/null; then
  echo "lintian $(realpath "$deb"):"
  lintian_status=0
  verdict=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || lintian_status=$?
  grep -v 'root privileges' <<<"$verdict" || true
  [ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (status $lintian_status)"
else
  echo "lintian cannot be installed here: the package goes unchecked by it"
fi

# Where the operator's files are: the system for a package installed here, the scratch root
# for one unpacked beside an installed kestrune.
# Any state but "not installed" (held, half installed, its configuration files left) counts
# as installed: purging the package afterwards would take it away.
state=$(dpkg-query --show --showformat='${db:Status-Status}' kestrune 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  echo "kestrune ($state) is on this machine and is left as it is:" \
    "the new package is checked unpacked into a scratch root"
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  program=$root/usr/bin/kestrune
  man_path=(-M "$root/usr/share/man")
else
  echo "kestrune is not installed on this machine: the package is installed for the check" \
    "and removed again"
  # Slim images tell dpkg to leave out /usr/share/man; let our pages in for this check.
  if grep -qs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    printf 'path-include=/usr/share/man/man1/kestrune.1*\npath-include=/usr/share/man/man5/kestrune.cfg.5*\n' |
      "${sudo[@]}" tee "$include_file" >/dev/null
  fi
  installed_here=yes
  "${sudo[@]}" apt-get install -y "$(realpath "$deb")"
  root=
  program=$(command -v kestrune) || fail "kestrune is not on the PATH"
  [ "$program" = /usr/bin/kestrune ] || fail "kestrune on the PATH is $program, not /usr/bin/kestrune"
  man_path=()
fi
echo "kestrune is $program"

# A directory without a configuration file: status 1 and the fatal message.
status=0
output=$(cd "$work" && mkdir empty && cd empty && "$program") || status=$?
echo "$output"
[ "$status" -eq 1 ] || fail "expected exit status 1 without a configuration, got $status"
grep -qxF ' ! Config not found.' <<<"$output" || fail "no ' ! Config not found.' line"
[ -z "$(ls -A "$work/empty")" ] || fail "a run without configuration left files behind"

for page in 1:kestrune:EXIT\ STATUS 5:kestrune.cfg:KEYWORDS; do
  IFS=: read -r section name heading <<<"$page"
  found=$(man "${man_path[@]}" -w "$section" "$name") || fail "man -w $section $name finds no page"
  echo "man page: $found"
  [ "$found" = "$root/usr/share/man/man$section/$name.$section.gz" ] ||
    fail "the man page is not $root/usr/share/man/man$section/$name.$section.gz"
  man "${man_path[@]}" -P cat "$section" "$name" 2>/dev/null | grep -q "$heading" ||
    fail "$name($section) does not render"
done

[ -d "$root/usr/share/doc/kestrune/examples" ] || fail "the example set is not installed"

if [ "$installed_here" = yes ]; then
  "${sudo[@]}" apt-get purge -y kestrune
  installed_here=no
  "${sudo[@]}" rm -f "$include_file"
  command -v kestrune >/dev/null && fail "kestrune is still installed after removal"
fi
echo "package check passed"
