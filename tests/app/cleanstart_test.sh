#!/usr/bin/env bash
# Starts the real window program under a window manager on a display of its
# own, checks that it hands its icon to the window manager, opens each of its
# menus and the About box, ends it with Alt-F4, and fails when the program
# wrote anything at all on standard error: a toolkit warning or critical
# (Gtk-CRITICAL, GLib-WARNING, ...) or a report of the sanitizers. The
# window manager matters: wxGTK lays a frame out differently when one
# reports the window decorations.
# Usage: cleanstart_test.sh <path of quorvel> [<path of quorvel-cli>]
set -uo pipefail

app=${1:?usage: cleanstart_test.sh <path of quorvel>}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/display.sh"
limit=60

fail() {
    echo "clean start test: $*" >&2
    exit 1
}

command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/deps installs it)"
command -v openbox >/dev/null || fail "openbox is missing (scripts/deps installs it)"

scratch=$(mktemp -d)
xvfbpid=
wmpid=
apppid=
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
    enddisplay
    rm -rf "$scratch"
}
trap cleanup EXIT

# A display of our own, so that the window manager disturbs no other test.
owndisplay 150 250

# openbox's own configuration, not the user's, and wait until it manages.
HOME=$scratch XDG_CONFIG_HOME=$scratch openbox >/dev/null 2>&1 &
wmpid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

"$app" 2>"$scratch/stderr" &
apppid=$!

win=$(timeout "$limit" xdotool search --sync --onlyvisible --pid "$apppid" 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window of quorvel appeared within ${limit}s"

# The window manager gets the application icon in all its sizes.
sizes=$(xprop -len 1000000 -id "$win" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$sizes" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) " ] ||
    fail "the window's icons are [$sizes], not the six sizes of the application icon"

visible() {
    xdotool search --onlyvisible --pid "$apppid" 2>/dev/null | wc -l
}
# Waits until the program shows more (or, with "closed", no more) windows
# than the main window alone.
waitmenu() {
    for _ in $(seq $((limit * 10))); do
        if [ "$1" = open ] && [ "$(visible)" -gt 1 ]; then return 0; fi
        if [ "$1" = closed ] && [ "$(visible)" -le 1 ]; then return 0; fi
        sleep 0.1
    done
    return 1
}

# F10 opens the first menu; Right moves to the next one and highlights its
# items in turn with Down (their help texts go to the status bar).
xdotool windowfocus --sync "$win" key --clearmodifiers F10 || fail "could not send F10"
waitmenu open || fail "F10 opened no menu"
for step in Down Right Down Down Down Right Down; do
    xdotool key --clearmodifiers "$step" || fail "could not send $step"
    sleep 0.2
    waitmenu open || fail "the menus closed on $step"
done
xdotool key --clearmodifiers Escape Escape Escape
waitmenu closed || fail "Escape left a menu open"

xdotool windowfocus --sync "$win" key --clearmodifiers F1 || fail "could not send F1"
about=$(timeout "$limit" xdotool search --sync --onlyvisible --name '^about program:$' 2>/dev/null | head -n 1)
[ -n "$about" ] || fail "F1 opened no About box within ${limit}s"
xdotool windowfocus --sync "$about" key --clearmodifiers Return || fail "could not close the About box"
waitmenu closed || fail "the About box did not close"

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

if [ -s "$scratch/stderr" ]; then
    echo "clean start test: quorvel wrote on standard error:" >&2
    cat "$scratch/stderr" >&2
    exit 1
fi
echo "clean start test: quorvel opened its menus and About box under a window manager and wrote nothing on standard error"
