#!/usr/bin/env bash
# The scheduling examples, checked as far as this machine can without installing them:
# - the cron file holds one job line in the /etc/cron.d format (five times, the user, the
#   command); its command passes `sh -n` and then runs as cron would run it, on a copy of the
#   example set, with this build's program and a scratch directory in place of the paths;
# - the systemd service and timer pass `systemd-analyze verify` (when there is one), as
#   copies that name this build's program, an existing user and the scratch directory, with
#   the manual pages that Documentation= names on MANPATH; any complaint fails the check. The
#   service's command then runs in its WorkingDirectory=;
# - cron file and service run as the same user, in the same directory;
# - the Scheduling section of the user guide quotes the files as they are.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
schedule=$source_dir/examples/schedule

fail() {
  echo "schedule check failed: $*" >&2
  exit 1
}

[ -x build/kestrune ] && [ -f build/doc/kestrune.cfg.5 ] ||
  { cmake -S . -B build && cmake --build build -j"$(nproc)" --target kestrune; }
program=$source_dir/build/kestrune
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The paths the examples use, and what stands for them here.
example_program=/usr/bin/kestrune
example_dir=/srv/files
example_log_dir=/var/log/kestrune

# Puts this machine's paths in place of the examples' paths.
localise() {
  local text=$1
  text=${text//"$example_program"/"$program"}
  text=${text//"$example_dir"/"$work/files"}
  text=${text//"$example_log_dir"/"$work/log"}
  printf '%s\n' "$text"
}

# The ending that a complete run leaves in its console log.
check_run() {
  local what=$1 log=$2
  grep -qxF 'Kestrune end its not easy work.' "$log" || {
    cat "$log" >&2
    fail "$what: the run did not end normally"
  }
  [ -s "$work/files/kestrune.out" ] || fail "$what: no announcement in the working directory"
}

fresh_files() {
  rm -rf "$work/files"
  cp -r "$source_dir/examples" "$work/files"
}

# --- cron
job=$(grep -vE '^[[:space:]]*(#|$)|^[A-Za-z_]+=' "$schedule/kestrune.cron")
[ "$(wc -l <<<"$job")" -eq 1 ] || fail "kestrune.cron should hold exactly one job line"
read -r minute hour day month weekday cron_user command <<<"$job"
for field in "$minute" "$hour" "$day" "$month" "$weekday"; do
  [[ $field =~ ^[0-9*/,-]+$ ]] || fail "kestrune.cron: '$field' is no time field"
done
[[ $cron_user =~ ^[a-z_][a-z0-9_-]*$ ]] || fail "kestrune.cron: '$cron_user' is no user name"
[[ $command == "cd $example_dir && $example_program "* ]] ||
  fail "kestrune.cron: the command does not change into $example_dir and run $example_program"
sh -n -c "$command" || fail "kestrune.cron: the command is no valid sh"
echo "cron: as $cron_user, $command"

# The command as cron runs it (sh, a bare environment), after the log directory was created
# as the guide says.
fresh_files
install -d -m 755 "$work/log"
env -i HOME="$work" PATH=/usr/bin:/bin SHELL=/bin/sh /bin/sh -c "$(localise "$command")" ||
  fail "kestrune.cron: the command ended with status $?"
check_run kestrune.cron "$work/log/kestrune.log"

# --- systemd
unit_value() { sed -n "s/^$1=//p" "$schedule/kestrune.service"; }
service_user=$(unit_value User)
service_dir=$(unit_value WorkingDirectory)
service_command=$(unit_value ExecStart)
[ "$service_user" = "$cron_user" ] || fail "the service runs as '$service_user', cron as '$cron_user'"
[ "$service_dir" = "$example_dir" ] || fail "the service works in '$service_dir', not $example_dir"
[[ $service_command == "$example_program "* ]] || fail "the service does not run $example_program"

if command -v systemd-analyze >/dev/null; then
  units=$work/units
  mkdir -p "$units" "$work/man/man1" "$work/man/man5"
  # The pages as the build configured them from doc/*.in.
  cp "$source_dir/build/doc/kestrune.1" "$work/man/man1/"
  cp "$source_dir/build/doc/kestrune.cfg.5" "$work/man/man5/"
  localise "$(sed "s/^User=.*/User=$(id -un)/" "$schedule/kestrune.service")" >"$units/kestrune.service"
  cp "$schedule/kestrune.timer" "$units/"
  fresh_files
  verdict=$(MANPATH=$work/man systemd-analyze verify "$units/kestrune.service" "$units/kestrune.timer" 2>&1) ||
    fail "systemd-analyze verify: $verdict"
  [ -z "$verdict" ] || fail "systemd-analyze verify complains: $verdict"
  echo "systemd-analyze verify: kestrune.service and kestrune.timer pass"
else
  echo "no systemd-analyze here: the unit files go unverified"
fi
fresh_files
(cd "$(localise "$service_dir")" && $(localise "$service_command")) >"$work/service.log" 2>&1 ||
  fail "kestrune.service: the command ended with status $?"
check_run kestrune.service "$work/service.log"

# --- the guide's Scheduling section quotes the examples as they are
section=$work/scheduling.md
awk '/^## / { inside = ($0 == "## Scheduling") } inside' "$source_dir/doc/guide.md" >"$section"
[ -s "$section" ] || fail "the guide has no Scheduling section"
grep -qxF "    $job" "$section" || fail "the guide's cron line differs from kestrune.cron"
# The log directory is made by one command: the cron file's, which the guide (as root, with
# sudo) and kestrune(1) give word for word.
log_command=$(sed -n "s|^#   \(install -d .* $example_log_dir\)\$|\1|p" "$schedule/kestrune.cron")
[ -n "$log_command" ] || fail "kestrune.cron gives no command that makes $example_log_dir"
grep -qxF "    sudo $log_command" "$section" || fail "the guide's log directory command differs from kestrune.cron's: $log_command"
grep -qF ".BR \"${log_command//-/\\-}\"" "$source_dir/doc/kestrune.1.in" ||
  fail "kestrune(1)'s log directory command differs from kestrune.cron's: $log_command"
# Every line of the guide's unit excerpt stands in the service or the timer.
excerpt=$(awk '/^    \[Service\]$/ { quoting = 1 } quoting && /^$/ && ++blank == 2 { exit }
     quoting && /^    / { print substr($0, 5) }' "$section")
[ -n "$excerpt" ] || fail "the guide's Scheduling section quotes no unit file"
while IFS= read -r line; do
  grep -qxF "$line" "$schedule/kestrune.service" "$schedule/kestrune.timer" ||
    fail "the guide's unit line '$line' is in neither unit file"
done <<<"$excerpt"
echo "schedule check passed"
