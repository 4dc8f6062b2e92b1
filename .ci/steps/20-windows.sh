#!/usr/bin/env bash
# The Win32 console program: cross-built in Release with MinGW-w64, every test run under Wine
# through CTest, the program's imports checked to be system DLLs only, the ZIP built and its
# contents checked, its Task Scheduler script run under Wine, and the example set run by both
# programs with the results compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$source_dir/build-win
jobs=$(nproc)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
need=()
for package in g++-mingw-w64-x86-64 wine64 wine ninja-build googletest groff-base; do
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
  -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_WERROR=ON \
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

# The ZIP: a stripped kestrune.exe, the user guide, the licence, both manual pages as plain
# text with CR LF line ends, the examples with the Task Scheduler script and without the cron
# and systemd files.
rm -f "$build"/kestrune-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$(ls "$build"/kestrune-*-win64.zip)
unzipped=$build/zip-contents
rm -rf "$unzipped"
mkdir -p "$unzipped"
(cd "$unzipped" && cmake -E tar xf "$zip_file")
echo "$(basename "$zip_file"):" $(cd "$unzipped" && find . -type f | sort)
for file in kestrune.exe guide.md LICENSE kestrune.1.txt kestrune.cfg.5.txt examples/kestrune.cfg \
  examples/schedule/kestrune-task.cmd; do
  [ -f "$unzipped/$file" ] || { echo "the ZIP has no $file" >&2; failed=1; }
done
[ ! -e "$unzipped/README.md" ] || { echo "the ZIP holds the README, not only the guide" >&2; failed=1; }
version=$(sed -n 's/^project(kestrune VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
for page in kestrune.1.txt:"EXIT STATUS" kestrune.cfg.5.txt:KEYWORDS; do
  file=$unzipped/${page%%:*}
  [ -f "$file" ] || continue
  # Text as Notepad shows it: every line ends with CR LF, no overstriking or escape sequences.
  if [ "$(grep -c $'\r$' "$file")" != "$(wc -l <"$file")" ] || grep -q $'[\b\e]' "$file" ||
    ! grep -q "^${page#*:}"$'\r$' "$file" || ! grep -qF "Kestrune $version" "$file"; then
    echo "${page%%:*} in the ZIP is no plain text of the manual page of version $version" >&2
    failed=1
  fi
done
if compgen -G "$unzipped/examples/schedule/kestrune.*" >/dev/null; then
  echo "the ZIP holds cron or systemd files" >&2
  failed=1
fi
if [ -f "$unzipped/kestrune.exe" ]; then
  echo "kestrune.exe in the ZIP: $(stat -c %s "$unzipped/kestrune.exe") bytes"
  if x86_64-w64-mingw32-objdump -h "$unzipped/kestrune.exe" | grep -q '\.debug_' ||
    [ -n "$(x86_64-w64-mingw32-nm "$unzipped/kestrune.exe" 2>/dev/null | head -1)" ]; then
    echo "kestrune.exe in the ZIP is not stripped" >&2
    failed=1
  fi
fi

# The Task Scheduler script as it would run there: the ZIP's program, a copy of the example
# set as the processor's directory, a log directory, the script's three paths set to them.
task=$build/task-run
rm -rf "$task"
mkdir -p "$task/log"
cp -r examples "$task/files"
KESTRUNE_EXE=$(winepath -w "$unzipped/kestrune.exe") TASK_DIR=$(winepath -w "$task/files") \
  TASK_LOG=$(winepath -w "$task/log")'\kestrune.log' awk '
  /^set "KESTRUNE=/ { printf "set \"KESTRUNE=%s\"\r\n", ENVIRON["KESTRUNE_EXE"]; next }
  /^set "PROCESSOR_DIR=/ { printf "set \"PROCESSOR_DIR=%s\"\r\n", ENVIRON["TASK_DIR"]; next }
  /^set "LOG=/ { printf "set \"LOG=%s\"\r\n", ENVIRON["TASK_LOG"]; next }
  { print }' examples/schedule/kestrune-task.cmd >"$task/kestrune-task.cmd"
[ "$(grep -c '^set "' "$task/kestrune-task.cmd")" -eq 3 ] || { echo "kestrune-task.cmd: no three set lines" >&2; failed=1; }
task_status=0
(cd / && wine cmd /c "$(winepath -w "$task/kestrune-task.cmd")") || task_status=$?
if [ "$task_status" != 0 ] || ! grep -q '^Kestrune end its not easy work' "$task/log/kestrune.log" ||
  [ ! -s "$task/files/kestrune.out" ]; then
  echo "kestrune-task.cmd did not run Kestrune in the processor's directory (status $task_status)" >&2
  cat "$task/log/kestrune.log" >&2 || true
  failed=1
else
  echo "kestrune-task.cmd ran Kestrune in the processor's directory"
fi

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
# The footer's "@D" would show the clock, which may pass midnight between the two runs; the
# date formatting itself is tested on both builds with a fixed clock.
for copy in linux windows; do
  printf 'DATEFORMAT (the date)\r\n' >>"$compare/$copy/kestrune.cfg"
done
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
