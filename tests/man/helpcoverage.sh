#!/usr/bin/env bash
# Every command and every option that quorvel-cli's help names is in its
# manual page, so that the two cannot drift apart: each command has its own
# subsection under COMMANDS, each option of the overview appears in the
# page, and where the program has a usage text for a command of its own
# (quorvel-cli help COMMAND), each option listed there appears in that
# command's subsection (in its short or its long spelling; --help aside).
# The README's table of commands, too, names every command of the help and
# none that the program lacks.
# Usage: helpcoverage.sh <path of quorvel-cli> <quorvel-cli.1> <README.md>
set -uo pipefail
usage="usage: helpcoverage.sh <quorvel-cli> <quorvel-cli.1> <README.md>"
cli=${1:?$usage}
page=${2:?$usage}
readme=${3:?$usage}

failures=0
fail() {
    echo "manual page: $*" >&2
    failures=$((failures + 1))
}
failreadme() {
    echo "README: $*" >&2
    failures=$((failures + 1))
}

# The page as text, one paragraph a line, no hyphenation, no emphasis.
text=$(groff -man -Tascii -P-cbou -rLL=5000n -rHY=0 "$page" 2>/dev/null)
[ -n "$text" ] || { echo "manual page: $page gives no text" >&2; exit 1; }

overview=$("$cli" --help) || { echo "manual page: '$cli --help' failed" >&2; exit 1; }

# The options named in a help text, one group of spellings a line: "-q
# --quiet" for a line "  -q, --quiet ...", "--key" for one mentioned in
# passing.
optiongroups() {
    grep -oE '(^|[][ ,(|/])--?[a-zA-Z][a-zA-Z0-9-]*' |
        sed -E 's/^[][ ,(|/]//' | grep -vE '^-[a-zA-Z][a-zA-Z0-9]' | sort -u
}
# Whether the text holds the option as a word of its own.
mentions() {
    grep -qE -- "(^|[^a-zA-Z0-9-])$2(\$|[^a-zA-Z0-9-])" <<< "$1"
}

# The commands: the overview's lines that begin with two blanks and a word.
commands=$(grep -oE '^  [a-z][a-z-]*( |$)' <<< "$overview" | tr -d ' ' | sort -u)
[ -n "$commands" ] || fail "no commands found in '$cli --help'"
count=0
for command in $commands; do
    count=$((count + 1))
    grep -qE "^   $command( |\$)" <<< "$text" || fail "the command '$command' has no subsection"
done

for option in $(optiongroups <<< "$overview"); do
    mentions "$text" "$option" || fail "the option '$option' of '$cli --help' is not mentioned"
done

# A command's own usage text, where the program has one.
for command in $commands; do
    usage=$("$cli" help "$command" 2>/dev/null) || continue
    [ "$usage" != "$overview" ] || continue
    section=$(awk -v c="$command" '
        $0 ~ "^   " c "( |$)" { inside = 1; print; next }
        inside && ($0 ~ /^   [^ ]/ || $0 ~ /^[A-Z]/) { exit }
        inside { print }' <<< "$text")
    # The option lines of the usage text: every spelling on one line is
    # one option.
    while IFS= read -r line; do
        spellings=$(grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' <<< "$line" | tr -d ' ,')
        [ -n "$spellings" ] || continue
        found=false
        for s in $spellings; do
            [ "$s" = -h ] || [ "$s" = --help ] && found=true
            mentions "$section" "$s" && found=true
        done
        $found || fail "'$command' takes $(tr '\n' ' ' <<< "$spellings")but its subsection does not say so"
    done < <(grep -E '^ +-' <<< "$usage")
    for option in $(optiongroups <<< "$usage"); do
        mentions "$text" "$option" || fail "the option '$option' of '$cli help $command' is not mentioned"
    done
done

# The README's commands: the words in backquotes that begin the first cells
# of the table under "## The command line" ("`hide` / `unhide`" gives two).
listed=$(awk '/^## / { inside = ($0 == "## The command line") } inside && /^\| `/' "$readme" |
    cut -d '|' -f 2 | grep -oE '`[a-z][a-z-]*' | tr -d '`' | sort -u)
[ -n "$listed" ] || failreadme "no table of commands under '## The command line' in $readme"
for command in $commands; do
    grep -qx -- "$command" <<< "$listed" || failreadme "the command '$command' of '$cli --help' is not in its table of commands"
done
for command in $listed; do
    grep -qx -- "$command" <<< "$commands" || failreadme "its table of commands names '$command', which '$cli --help' does not list"
done

[ "$failures" -eq 0 ] || exit 1
echo "manual page: all $count commands of '$cli --help' and their options are in it; README: all in its table of commands"
