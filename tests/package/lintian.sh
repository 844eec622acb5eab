#!/usr/bin/env bash
# Runs lintian on the Debian package and fails on any error or warning it
# reports, its notice about running as root aside.
# Usage: lintian.sh <deb>
set -uo pipefail
deb=${1:?usage: lintian.sh <deb>}

out=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
out=$(printf '%s\n' "$out" | grep -v '^running with root privileges is not recommended!$')
if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "lintian (status $status):" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi
echo "lintian: nothing to report on $(basename "$deb")"
