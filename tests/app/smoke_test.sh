#!/usr/bin/env bash
# Starts the real window program, opens the About box with F1 and closes it,
# then ends the program with Alt-F4 as a user would, and expects exit status 0.
# Usage: smoke_test.sh <path of quorvel> [<path of quorvel-cli>]
set -uo pipefail

app=${1:?usage: smoke_test.sh <path of quorvel>}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/display.sh"
limit=60

fail() {
    echo "smoke test: $*" >&2
    exit 1
}

xvfbpid=
apppid=
cleanup() {
    enddisplay
}
trap cleanup EXIT

# Without a display (a run outside the test command), bring up our own.
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || fail "no DISPLAY and no Xvfb"
    owndisplay 90 140
fi

"$app" &
apppid=$!

# The main window, once it is mapped.
win=$(timeout "$limit" xdotool search --sync --onlyvisible --pid "$apppid" 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window of quorvel appeared within ${limit}s"

# F1 opens the About box; Return closes it again.
xdotool windowfocus --sync "$win" key --clearmodifiers F1 ||
    fail "could not send F1"
about=$(timeout "$limit" xdotool search --sync --onlyvisible --name '^about program:$' 2>/dev/null | head -n 1)
[ -n "$about" ] || fail "F1 opened no About box within ${limit}s"
xdotool windowfocus --sync "$about" key --clearmodifiers Return || fail "could not close the About box"
for _ in $(seq $((limit * 10))); do
    xdotool search --onlyvisible --name '^about program:$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^about program:$' >/dev/null 2>&1 && fail "the About box did not close"

xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || fail "could not send Alt-F4"

# The program ends by itself; give it the time limit, then give up on it.
for _ in $(seq $((limit * 10))); do
    kill -0 "$apppid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$apppid" 2>/dev/null; then
    fail "quorvel was still running ${limit}s after Alt-F4"
fi
wait "$apppid"
status=$?
apppid=
[ "$status" -eq 0 ] || fail "quorvel ended with status $status"
echo "smoke test: quorvel started, showed its About box and ended on Alt-F4 with status 0"
