#!/usr/bin/env bash
# quorvel-cli's bash completion, loaded into bash with bash-completion: the
# commands, each command's options, and the files each command reads, in a
# scratch folder.
# Usage: completion_test.sh [<path of quorvel>] <path of quorvel-cli>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../completion/quorvel-cli
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "completion: $library is missing (bash-completion)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir folder
touch notes.txt notes.txt_c3 notes.txt.sig notes.txt.rsg report_rsa alice.r_exp alice.r_key_c3 'two words_c3'

# shellcheck source=/dev/null
source "$library"
# shellcheck source=../../completion/quorvel-cli
source "$script"
# compopt only works while readline completes; here it has nothing to do.
compopt() { :; }

failures=0
# The words, sorted, on one line between bars.
sorted() {
    (($#)) || return 0
    printf '%s\n' "$@" | sort | tr '\n' '|'
}
# check 'LINE' EXPECTED...: the completions of LINE (the cursor at its end,
# the words split as readline splits them) must be exactly the EXPECTED
# words, in any order.
check() {
    local line=$1
    shift
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Readline splits at blanks and at the word breaks, '=' among them.
    local spaced=${line//=/ = }
    read -r -a COMP_WORDS <<< "$spaced"
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvel_cli quorvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got want
    got=$(sorted "${COMPREPLY[@]}")
    want=$(sorted "$@")
    if [ "$got" != "$want" ]; then
        echo "completion of '$line': got '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

commands=(encipher decipher hash check hide unhide digest keygen sign verify rsa-encipher rsa-decipher selftest passphrase)
check 'quorvel-cli ' "${commands[@]}" help
check 'quorvel-cli d' decipher digest
check 'quorvel-cli rsa-' rsa-encipher rsa-decipher
check 'quorvel-cli --' --help --version
check 'quorvel-cli help ' "${commands[@]}"
check 'quorvel-cli help si' sign

# Options per command.
check 'quorvel-cli encipher --p' --passphrase-file --passphrase-fd
check 'quorvel-cli decipher --re' --remove --recursive
check 'quorvel-cli keygen --' --id --name --bits --out-dir --passphrase-file --passphrase-fd --require-strong \
    --force --quiet --verbose --help
check 'quorvel-cli hide --' --passphrase-file --passphrase-fd --require-strong --quiet --verbose --help
check 'quorvel-cli unhide --' --passphrase-file --passphrase-fd --quiet --verbose --help
# The passphrase checks only where a passphrase makes something new.
check 'quorvel-cli encipher --re' --remove --recursive --require-strong
check 'quorvel-cli encipher --g' --generate
check 'quorvel-cli passphrase -' --words --chars -q --quiet -h --help
check 'quorvel-cli check --' --recursive --quiet --verbose --jobs --help
check 'quorvel-cli rsa-encipher --t' --to
check 'quorvel-cli sign -' --key --passphrase-file --passphrase-fd -f --force -r --recursive -o --output -q --quiet \
    -v --verbose -j --jobs -h --help
check 'quorvel-cli rsa-decipher -' --key --passphrase-file --passphrase-fd -f --force -o --output -q --quiet \
    -v --verbose -j --jobs -h --help
# Folders are walked by the commands that read files, not by those that rename them.
check 'quorvel-cli verify --key alice.r_exp --r' --recursive
check 'quorvel-cli digest --r' --recursive
check 'quorvel-cli hide --r' --require-strong
check 'quorvel-cli hash -- -'
check 'quorvel-cli selftest -' -h --help

# The files each command reads, folders beside them.
check 'quorvel-cli decipher ' notes.txt_c3 'two words_c3' folder
check 'quorvel-cli decipher tw' 'two words_c3'
check 'quorvel-cli check ' notes.txt.sig folder
check 'quorvel-cli verify --key alice.r_exp ' notes.txt.rsg folder
check 'quorvel-cli rsa-decipher --key alice.r_key_c3 ' report_rsa folder
check 'quorvel-cli encipher -f n' notes.txt notes.txt_c3 notes.txt.sig notes.txt.rsg
check 'quorvel-cli digest -- ' notes.txt notes.txt_c3 notes.txt.sig notes.txt.rsg report_rsa alice.r_exp \
    alice.r_key_c3 'two words_c3' folder
check 'quorvel-cli hash -o f' folder

# Keys after --key and --to, also written --to=KEY.
check 'quorvel-cli sign --key ' alice.r_key_c3 folder
check 'quorvel-cli verify --key ' alice.r_exp alice.r_key_c3 folder
check 'quorvel-cli rsa-encipher --to ' alice.r_exp alice.r_key_c3 folder
check 'quorvel-cli rsa-encipher --to=al' alice.r_exp alice.r_key_c3
check 'quorvel-cli rsa-decipher --key=' alice.r_key_c3 folder

# Values that are no file names, and keygen's only folder.
check 'quorvel-cli keygen --out-dir ' folder
check 'quorvel-cli keygen --bits ' 2048 3072 4096
check 'quorvel-cli encipher --passphrase-fd '
check 'quorvel-cli keygen --id '
check 'quorvel-cli keygen '
check 'quorvel-cli passphrase '
check 'quorvel-cli passphrase --words '

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case as expected"
