#!/usr/bin/env bash
# Runs the command-line examples of README.md as written, in order, in one
# scratch folder, against the built quorvel-cli, and checks each command's
# exit status (0, or the N of a trailing "# exit status N") and, where the
# README shows what a command prints, that it prints exactly that (standard
# output and standard error together).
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

# Runs one command with its expected output (empty: not shown).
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
    if [ -n "$shown" ]; then
        local said
        said=$(cat "$scratch/out")
        [ "$said" = "$shown" ] ||
            fail "line $lineno: '$command' printed
$said
where the README shows
$shown"
    fi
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
