#!/usr/bin/env bash
# The manual pages format without a single warning: groff with every warning
# on, and man as lintian runs it.
# Usage: lint.sh PAGE...
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: lint.sh PAGE..." >&2; exit 2; }

failures=0
for page in "$@"; do
    if [ ! -s "$page" ]; then
        echo "manual page: $page is missing or empty" >&2
        failures=$((failures + 1))
        continue
    fi
    out=$(groff -ww -man -z "$page" 2>&1)
    if [ $? -ne 0 ] || [ -n "$out" ]; then
        echo "groff -ww -man on $page:" >&2
        printf '%s\n' "$out" >&2
        failures=$((failures + 1))
    fi
    out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ $? -ne 0 ] || [ -n "$out" ]; then
        echo "man --warnings on $page:" >&2
        printf '%s\n' "$out" >&2
        failures=$((failures + 1))
    fi
    # Each page says what it is and where to look further.
    for section in NAME SYNOPSIS DESCRIPTION 'SEE ALSO'; do
        grep -q "^\.SH \"\?$section\"\?\$" "$page" || {
            echo "manual page $page has no section $section" >&2
            failures=$((failures + 1))
        }
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages: $# formatted without warnings"
