#!/usr/bin/env bash
# Runs the command-line examples of README.md as written, in order, in one
# scratch folder, against the built quorvel-cli, and checks each command's
# exit status (0, or the N of a trailing "# exit status N") and that it
# prints exactly what the README shows below it: standard output and
# standard error together, as a terminal shows them, every line whole and
# nothing more (a command shown without lines prints nothing). Output that
# does not end in a line end cannot be shown, so such a command ends in
# "; echo" in the README.
#
# What differs from run to run (a time, a new key's numbers) is shown as
# "<...>": it stands for one or more characters within its line.
#
# An example is a ```console block right after a line "<!-- example -->":
# "$ " begins a command (a line ending in a backslash goes on in the next
# line), the lines after it up to the next command are its output. A block
# after "<!-- example pending -->" shows options that quorvel-cli does not
# have yet: it is skipped unless QUORVEL_README_PENDING=1 is set. Every
# console block must carry one of the two marks.
# Usage: examples_test.sh [<path of quorvel>] <path of quorvel-cli>
set -uo pipefail
cli=${!#}
[ -x "$cli" ] || { echo "readme: usage: examples_test.sh [<quorvel>] <quorvel-cli>" >&2; exit 2; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
here=$(cd "$(dirname "$0")" && pwd)
readme=${QUORVEL_README:-$here/../../README.md}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work"
ln -s "$cli" "$scratch/bin/quorvel-cli"

failures=0
commands=0
blocks=0
skipped=0
fail() {
    echo "readme: $*" >&2
    failures=$((failures + 1))
}

# Whether the file $1 holds exactly the lines $2 (none when empty), each
# ending in a line end, "<...>" in a line standing for one or more
# characters.
fits() {
    [ -z "$(tail -c 1 "$1")" ] || return 1
    WANT=$2 awk '
        function fitsline(got, want,    parts, k, i, at, j) {
            k = split(want, parts, /<[.][.][.]>/)
            if (k == 1)
                return got == want
            if (substr(got, 1, length(parts[1])) != parts[1])
                return 0
            at = length(parts[1])
            for (i = 2; i < k; i++) {
                if (parts[i] == "") { at++; continue }
                j = index(substr(got, at + 2), parts[i])
                if (j == 0)
                    return 0
                at += j + length(parts[i])
            }
            return length(got) - at > length(parts[k]) &&
                   substr(got, length(got) - length(parts[k]) + 1) == parts[k]
        }
        { got[NR] = $0 }
        END {
            n = ENVIRON["WANT"] == "" ? 0 : split(ENVIRON["WANT"], want, "\n")
            if (NR != n)
                exit 1
            for (i = 1; i <= n; i++)
                if (!fitsline(got[i], want[i]))
                    exit 1
        }' "$1"
}

# The matcher itself, on cases where a lax one would pass anything.
selfcheck() {
    local said=$1 shown=$2 want=$3
    printf '%b' "$said" > "$scratch/out"
    local got=no
    fits "$scratch/out" "$shown" && got=yes
    [ "$got" = "$want" ] || fail "the output matcher says $got to '$said' against '$shown'"
}
selfcheck '' '' yes
selfcheck 'a\n' '' no
selfcheck '' 'a' no
selfcheck 'a\nb\n' 'a\nb' no
selfcheck 'a\nb\n' $'a\nb' yes
selfcheck 'a\nb\n' 'a' no
selfcheck 'a' 'a' no
selfcheck 'n: 12345\n' 'n: <...>' yes
selfcheck 'n: \n' 'n: <...>' no
selfcheck 'e: 3  n: 17 s\n' 'e: <...>  n: <...> s' yes
selfcheck 'e: 3  n: 17\n' 'e: <...>  n: <...> s' no
selfcheck 'x <...> y\n' 'x <...> y' yes
selfcheck 'xy\n' 'x<...>y' no
selfcheck 'a\\nb\n' 'a\nb' yes
selfcheck 'a*b\n' 'a?b' no

# Runs one command and compares what it printed with what is shown.
run() {
    local command=$1 shown=$2 lineno=$3
    local want=0
    if [[ $command =~ \#\ exit\ status\ ([0-9]+)[[:space:]]*$ ]]; then
        want=${BASH_REMATCH[1]}
    fi
    commands=$((commands + 1))
    # Without a terminal (setsid), nothing can wait for a typed passphrase.
    (cd "$scratch/work" && PATH="$scratch/bin:$PATH" setsid -w timeout 120 bash -o pipefail -c "$command" \
        < /dev/null > "$scratch/out" 2>&1)
    local status=$?
    [ "$status" -eq "$want" ] ||
        fail "line $lineno: '$command' exited with $status, not $want; it said: $(cat "$scratch/out")"
    fits "$scratch/out" "$shown" ||
        fail "line $lineno: '$command' printed
$(cat -A "$scratch/out")
where the README shows
$shown"
}

mark=
inblock=false
pendingblock=false
command=
shown=
started=0
lineno=0
continued=false
while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    if ! $inblock; then
        case $line in
            '<!-- example -->') mark=run ;;
            '<!-- example pending -->') mark=pending ;;
            '```console')
                [ -n "$mark" ] || fail "line $lineno: a console block without '<!-- example -->'"
                inblock=true
                pendingblock=false
                [ "$mark" = pending ] && [ "${QUORVEL_README_PENDING:-0}" != 1 ] && pendingblock=true
                if $pendingblock; then skipped=$((skipped + 1)); else blocks=$((blocks + 1)); fi
                mark=
                ;;
            '') ;;
            *)
                mark=
                [[ $line == *'$ quorvel-cli'* ]] && fail "line $lineno: a quorvel-cli example outside the examples"
                ;;
        esac
        continue
    fi
    if [ "$line" = '```' ] || [[ $line == '$ '* && $continued == false ]]; then
        if [ -n "$command" ] && ! $pendingblock; then
            run "$command" "$shown" "$started"
        fi
        command=
        shown=
        if [ "$line" = '```' ]; then
            inblock=false
            continue
        fi
        command=${line#'$ '}
        started=$lineno
    elif $continued; then
        command+=$'\n'$line
    elif [ -n "$command" ]; then
        shown+=${shown:+$'\n'}$line
    else
        fail "line $lineno: output before any command"
    fi
    continued=false
    [[ -z $shown && $line == *\\ ]] && continued=true
done < "$readme"
$inblock && fail "the last console block is not closed"

[ "$blocks" -gt 0 ] || fail "no examples found in $readme"
[ "$failures" -eq 0 ] || exit 1
echo "readme: $commands commands of $blocks examples ran as shown; $skipped pending example(s) skipped" \
     "(QUORVEL_README_PENDING=1 runs them)"
