#!/usr/bin/env bash
# Starts the real window program as a German user would (LANG=de_DE.UTF-8,
# LANGUAGE=de), opens the About box with F1 and expects its German caption,
# closes it, and ends the program with Alt-F4, which the German Quit item
# keeps. The program finds its catalogue in the build folder beside itself.
# Usage: german_test.sh <path of quorvel> [<path of quorvel-cli>]
set -uo pipefail

app=${1:?usage: german_test.sh <path of quorvel>}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/display.sh"
limit=60

fail() {
    echo "German window test: $*" >&2
    exit 1
}

locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' ||
    fail "the locale de_DE.UTF-8 is not generated (scripts/deps generates it)"
[ -f "$(dirname "$app")/locale/de/LC_MESSAGES/quorvel.mo" ] ||
    fail "no German catalogue beside $app"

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

env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 LANGUAGE=de "$app" &
apppid=$!

win=$(timeout "$limit" xdotool search --sync --onlyvisible --pid "$apppid" 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window of quorvel appeared within ${limit}s"

caption='^Über das Programm:$'
xdotool windowfocus --sync "$win" key --clearmodifiers F1 || fail "could not send F1"
about=$(timeout "$limit" xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -n 1)
if [ -z "$about" ]; then
    shown=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')
    fail "F1 opened no box captioned 'Über das Programm:' within ${limit}s (windows: $shown)"
fi
xdotool windowfocus --sync "$about" key --clearmodifiers Return || fail "could not close the About box"
for _ in $(seq $((limit * 10))); do
    xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 && fail "the About box did not close"

xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || fail "could not send Alt-F4"
for _ in $(seq $((limit * 10))); do
    kill -0 "$apppid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$apppid" 2>/dev/null && fail "quorvel was still running ${limit}s after Alt-F4"
wait "$apppid"
status=$?
apppid=
[ "$status" -eq 0 ] || fail "quorvel ended with status $status"
echo "German window test: the About box came up as 'Über das Programm:', and Alt-F4 ended quorvel with status 0"
