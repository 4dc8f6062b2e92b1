#!/usr/bin/env bash
# The Win32 console program: cross-built with MinGW-w64, every test run under Wine through
# CTest, the example set run by both programs with the results compared byte for byte, and
# the program's imports checked to be system DLLs only.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$source_dir/build-win
jobs=$(nproc)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
need=()
for package in g++-mingw-w64-x86-64 wine64 wine ninja-build googletest; do
  installed "$package" || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# One Wine prefix and one server for every wine call of this step, the test runs included
# (the toolchain file gives CTest the same WINEPREFIX and TMPDIR). The persistent server
# spares each test the server's linger time; an initialised prefix keeps its helpers from
# holding CTest's output pipe.
export WINEPREFIX=$build/wine-prefix
export TMPDIR=$build/wine-tmp
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe="
unset DISPLAY
mkdir -p "$WINEPREFIX" "$TMPDIR"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p 2>/dev/null || true  # a server of this prefix may run already
wineboot -i >"$build/wineboot.log" 2>&1

generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  -DKESTRUNE_WINEPREFIX="$WINEPREFIX" -DKESTRUNE_WINE_TMPDIR="$TMPDIR"
cmake --build "$build" -j"$jobs"
# A failing test does not hide the checks below; the step fails at its end.
failed=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$jobs" || failed=1

# A static program imports only what every Windows system has.
imports=$(x86_64-w64-mingw32-objdump -p "$build/kestrune.exe" | sed -n 's/^\s*DLL Name: //p')
echo "kestrune.exe imports:" $imports
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | ntdll.dll | advapi32.dll | user32.dll) ;;
    *)
      echo "kestrune.exe needs a DLL that is not part of the system: $dll" >&2
      failed=1
      ;;
  esac
done

# The example set through both programs, each on its own copy.
if [ ! -f examples/kestrune.cfg ]; then
  echo "examples/ has no kestrune.cfg yet: the comparison of the two programs is skipped"
  exit "$failed"
fi
[ -x build/kestrune ] || { cmake -S . -B build && cmake --build build -j"$jobs"; }
compare=$build/example-compare
rm -rf "$compare"
mkdir -p "$compare"
cp -r examples "$compare/linux"
cp -r examples "$compare/windows"
linux_status=0
windows_status=0
(cd "$compare/linux" && "$source_dir/build/kestrune" kestrune.cfg >../linux.console 2>../linux.stderr) ||
  linux_status=$?
(cd "$compare/windows" && wine "$build/kestrune.exe" kestrune.cfg >../windows.console 2>../windows.stderr) ||
  windows_status=$?

same=1
if [ "$linux_status" != "$windows_status" ]; then
  echo "exit status: Linux $linux_status, Windows $windows_status" >&2
  same=0
fi
for name in kestrune.out qiv.que; do
  if ! cmp "$compare/linux/$name" "$compare/windows/$name"; then
    echo "$name differs between the Linux and the Windows program" >&2
    same=0
  fi
done
# Every other file the runs left must match too (a busy flag left behind, a stray temporary).
diff -r "$compare/linux" "$compare/windows" >&2 || same=0
# The console differs only in the start-up suffix and the line ends.
if ! diff <(sed 's/ (Linux Version)$//' "$compare/linux.console") \
  <(sed 's/\r$//; s/ (W32 Version)$//' "$compare/windows.console") >&2; then
  echo "the console lines differ" >&2
  same=0
fi
if [ "$same" = 1 ]; then
  echo "The example set gives the same results with kestrune.exe and the Linux build."
else
  echo "Linux console and standard error:" >&2
  cat "$compare/linux.console" "$compare/linux.stderr" >&2
  failed=1
fi
exit "$failed"
