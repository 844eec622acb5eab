#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators without
# a single remark (pedantic ones included; no network is used).
# Usage: validate.sh <desktop file> <metainfo file>
set -uo pipefail
desktop=${1:?usage: validate.sh <desktop file> <metainfo file>}
metainfo=${2:?usage: validate.sh <desktop file> <metainfo file>}
failures=0

out=$(desktop-file-validate "$desktop" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "desktop-file-validate (status $status):" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
fi

# appstreamcli says "Validation was successful." even with remarks, each on
# a line of its own starting with E:, W:, I: or P:.
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1)
status=$?
remarks=$(printf '%s\n' "$out" | grep -E '^[EWIP]: ')
if [ "$status" -ne 0 ] || [ -n "$remarks" ]; then
    echo "appstreamcli validate --pedantic (status $status):" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "desktop entry and metainfo: valid, no remarks"
