# Sourced by the window's shell tests. owndisplay FIRST LAST brings up an
# Xvfb display on the first free number from FIRST to LAST and exports
# DISPLAY; its process is $xvfbpid. enddisplay, for the caller's cleanup,
# ends the program under test ($apppid, if it still runs) and that Xvfb. A
# failure goes to the caller's `fail`. Sourcing it also sets up what every
# run of the window needs under the tests: the leak checker's suppressions
# and no accessibility bus.

: "${LSAN_OPTIONS:=suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../lsan.supp:print_suppressions=0}"
export LSAN_OPTIONS GTK_A11Y=none NO_AT_BRIDGE=1

owndisplay() {
    local n
    unset DISPLAY
    for n in $(seq "$1" "$2"); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        # -noreset: the server would otherwise reset, refusing clients for a
        # moment, whenever its last client leaves, such as the probe below.
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfbpid=$!
        # The socket appears before the server listens on it: wait until a
        # client gets an answer (on a busy machine that can take a while).
        for _ in $(seq 100); do
            xdpyinfo -display ":$n" >/dev/null 2>&1 && break
            kill -0 "$xvfbpid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$xvfbpid" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$xvfbpid" 2>/dev/null
        wait "$xvfbpid" 2>/dev/null
        xvfbpid=
    done
    fail "could not start Xvfb"
}

enddisplay() {
    if [ -n "${apppid:-}" ] && kill -0 "$apppid" 2>/dev/null; then
        kill "$apppid" 2>/dev/null
    fi
    if [ -n "${xvfbpid:-}" ]; then
        kill "$xvfbpid" 2>/dev/null
        wait "$xvfbpid" 2>/dev/null
    fi
    return 0
}
