#!/usr/bin/env bash
# The window program's command line. Without any display: --help and
# --version answer on standard output with status 0, an unknown option is a
# usage error on standard error with status 2, and a failed write of the
# answer is no success. On a display: a FILE_c3 named on the command line
# brings up the key dialog at once, and with the key typed it is deciphered;
# a plain file brings up the question what to do with it, and its hash is
# written (quorvel-cli checks it). Neither writes a word on standard error.
# Usage: commandline_test.sh <path of quorvel> <path of quorvel-cli>
set -uo pipefail

app=${1:?usage: commandline_test.sh <path of quorvel> <path of quorvel-cli>}
cli=${2:?usage: commandline_test.sh <path of quorvel> <path of quorvel-cli>}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/display.sh"
limit=60

fail() {
    echo "command line test: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
xvfbpid=
apppid=
cleanup() {
    enddisplay
    rm -rf "$scratch"
}
trap cleanup EXIT

# Runs the program with no display at all; sets status, out and err.
nodisplay() {
    env -u DISPLAY -u WAYLAND_DISPLAY "$app" "$@" >"$scratch/out" 2>"$scratch/err"
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

nodisplay --help
[ "$status" -eq 0 ] || fail "--help ended with status $status: $err"
[ -z "$err" ] || fail "--help wrote on standard error: $err"
case $out in "Usage: quorvel [OPTION]... [FILE]..."$'\n'*) ;; *) fail "--help printed: $out" ;; esac
for word in --help --version FILE_c3 FILE.sig; do
    grep -q -e "$word" "$scratch/out" || fail "--help does not mention $word"
done

nodisplay --version
[ "$status" -eq 0 ] || fail "--version ended with status $status: $err"
[[ $out =~ ^quorvel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
[ -z "$err" ] || fail "--version wrote on standard error: $err"

# The first option decides; files before it change nothing.
nodisplay some_c3 --version --bogus
[ "$status" -eq 0 ] && [[ $out =~ ^quorvel\  ]] || fail "'some_c3 --version --bogus': status $status, '$out'"

for bad in --bogus -x --help=yes --versio; do
    nodisplay "$bad" --help
    [ "$status" -eq 2 ] || fail "$bad ended with status $status, not 2"
    [ -z "$out" ] || fail "$bad printed on standard output: $out"
    [ "$err" = "quorvel: unknown option '$bad'"$'\n'"Try 'quorvel --help'." ] || fail "$bad said: $err"
done

if [ -w /dev/full ]; then
    env -u DISPLAY "$app" --help >/dev/full 2>"$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "--help into a full disk ended with status $status"
    grep -q "write error" "$scratch/err" || fail "--help into a full disk said: $(cat "$scratch/err")"
fi

# From here on the window: a display of our own (Xvfb has no window manager).
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/deps installs it)"
owndisplay 260 320

mkdir "$scratch/files"
# More than one 65-byte block, so that hashing it has nothing to warn about.
for _ in 1 2 3 4; do printf 'the letter, to be read again and again\n'; done >"$scratch/files/letter.txt"
printf 'opensesame' >"$scratch/pass"
"$cli" encipher -q --passphrase-file "$scratch/pass" "$scratch/files/letter.txt" ||
    fail "quorvel-cli could not encipher the test file"
mv "$scratch/files/letter.txt" "$scratch/letter.txt"

visible() {
    xdotool search --onlyvisible --pid "$apppid" 2>/dev/null
}
# The program's windows that are up besides `$win`; waits for one.
otherwindow() {
    local w
    for _ in $(seq $((limit * 10))); do
        for w in $(visible); do
            [ "$w" != "$win" ] && { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# Waits until the box named $1 is up; prints its window.
box() {
    timeout "$limit" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
# Waits until only the main window is left.
onlymain() {
    for _ in $(seq $((limit * 10))); do
        [ "$(visible | wc -l)" -le 1 ] && return 0
        sleep 0.1
    done
    return 1
}
start() {
    "$app" "$@" 2>"$scratch/stderr" &
    apppid=$!
    win=$(timeout "$limit" xdotool search --sync --onlyvisible --pid "$apppid" 2>/dev/null | head -n 1)
    [ -n "$win" ] || fail "no window of quorvel appeared within ${limit}s"
}
quit() {
    onlymain || fail "a dialog was still up at the end"
    win=$(visible | head -n 1)
    xdotool windowfocus --sync "$win" key --clearmodifiers alt+F4 || fail "could not send Alt-F4"
    for _ in $(seq $((limit * 10))); do
        kill -0 "$apppid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$apppid" 2>/dev/null && fail "quorvel was still running ${limit}s after Alt-F4"
    wait "$apppid"
    local status=$?
    apppid=
    [ "$status" -eq 0 ] || fail "quorvel ended with status $status"
    # No toolkit warning either (a dialog laid out too small gives one).
    [ -s "$scratch/stderr" ] && fail "quorvel wrote on standard error: $(cat "$scratch/stderr")"
    return 0
}

# FILE_c3: the key dialog comes by itself (the main window first: the
# first window found is the main one, with its menu bar), then the result.
start -- "$scratch/files/letter.txt_c3"
dialog=$(otherwindow) || fail "no key dialog came up for the _c3 file"
xdotool windowfocus --sync "$dialog" type --delay 20 opensesame || fail "could not type the key"
xdotool windowfocus --sync "$dialog" key --clearmodifiers Return || fail "could not press Return"
message=$(box '^Message:$')
[ -n "$message" ] || fail "no message came after the key"
cmp -s "$scratch/files/letter.txt" "$scratch/letter.txt" || fail "the _c3 file was not deciphered into its file"
xdotool windowfocus --sync "$message" key --clearmodifiers Return || fail "could not close the message"
quit

# A plain file: what shall be done with it; the second choice hashes it.
rm "$scratch/files/letter.txt_c3"
start "$scratch/files/letter.txt"
question=$(box '^Open file$')
[ -n "$question" ] || fail "no question came up for the plain file"
xdotool windowfocus --sync "$question" key --clearmodifiers Down Return || fail "could not choose"
for _ in $(seq $((limit * 10))); do
    [ -s "$scratch/files/letter.txt.sig" ] && break
    sleep 0.1
done
"$cli" check -q "$scratch/files/letter.txt.sig" || fail "the signature file written does not check"
quit

echo "command line test: --help, --version and unknown options answer without a display; FILE_c3 and a plain FILE open their commands"
