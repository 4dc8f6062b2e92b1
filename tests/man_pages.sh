#!/usr/bin/env bash
# The manual pages as the build configured them: groff reads each without a single warning
# (-ww: every warning on), and man renders each with its SEE ALSO section, also where the
# installed man asks groff for its own warnings.
# Arguments: the configured pages.
set -euo pipefail
failed=0
man_warnings=$(mktemp)
trap 'rm -f "$man_warnings"' EXIT
for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "groff warns about $page:" >&2
    echo "$warnings" >&2
    failed=1
  fi
  if command -v man >/dev/null; then
    rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$man_warnings")
    if [ -s "$man_warnings" ]; then
      echo "man warns about $page:" >&2
      cat "$man_warnings" >&2
      failed=1
    fi
    grep -q '^SEE ALSO' <<<"$rendered" || { echo "man -l $page shows no SEE ALSO" >&2; failed=1; }
  fi
done
[ "$failed" = 0 ] && echo "the manual pages render without warnings: $*"
exit "$failed"
