#!/usr/bin/env bash
# quorvel-cli speaks one language at a time: a table of command lines (a
# usage error, a refusal and a summary of every command, and every help) is
# run as an English user (LANG=C) and as a German one (LANG=de_DE.UTF-8).
# The German run holds none of a list of English words, the English run none
# of German ones; line for line, every line with words of its own differs
# between the two, but for the data that stays as it is in every language
# (digest's lines, the OK and FAILED results, the new names of hide); and the
# numbers are printed alike (a decimal point, not a comma).
# Usage: language_test.sh [<path of quorvel>] <path of quorvel-cli>
set -uo pipefail

cli=${!#}
[ -x "$cli" ] || { echo "language test: usage: language_test.sh [<path of quorvel>] <path of quorvel-cli>" >&2; exit 2; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

fail() {
    echo "language test: $*" >&2
    exit 1
}

locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' ||
    fail "the locale de_DE.UTF-8 is not generated (scripts/deps generates it)"
[ -f "$(dirname "$cli")/locale/de/LC_MESSAGES/quorvel.mo" ] || fail "no German catalogue beside $cli"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || fail "no scratch folder"

# Fixtures whose names hold no words: a file, a passphrase, a folder, a
# list, a key pair.
printf 'some data to work on\n' >f
printf 'pw\n' >p
: >e
mkdir d
printf 'not a digest line\n' >L
"$cli" keygen --id k --bits 1024 --passphrase-file p -q || fail "keygen for the fixtures failed"

# One command line a row, its words as the shell splits them.
cases=(
    # usage errors
    "encipher"
    "decipher --frob f"
    "hash"
    "check -j 0 f.sig"
    "hide"
    "unhide --passphrase-fd x f"
    "digest --status f"
    "keygen"
    "keygen --id k --bits 7"
    "sign f"
    "verify f.rsg"
    "rsa-encipher f"
    "rsa-decipher f"
    "selftest x"
    "help x"
    "help hash check"
    "x"
    "encipher -o g --remove --passphrase-file p f"
    "encipher -r -o g --passphrase-file p d"
    "passphrase --words 0"
    "passphrase --words 2 --chars 3"
    "encipher --generate --passphrase-file p f"
    # refusals
    "encipher --passphrase-file p x"
    "encipher --passphrase-file e f"
    "decipher --passphrase-file p f"
    "hash d"
    "check f"
    "check x.sig"
    "hide --passphrase-file p x"
    "unhide --passphrase-file p f"
    "digest x"
    "digest --check L"
    "keygen --id k --out-dir x --passphrase-file p"
    "keygen --id k --out-dir . --passphrase-file p"
    "sign --key k.r_exp f"
    "verify --key f f.rsg"
    "verify --key k.r_exp f"
    "rsa-encipher --to f f"
    "rsa-decipher --key k.r_exp f_rsa"
    "encipher --require-strong --passphrase-file p f"
    # summaries
    "encipher -f -v --passphrase-file p f"
    "decipher -v -o g -f --passphrase-file p f_c3"
    "decipher -o g --passphrase-file p f_c3"
    "hash -v f"
    "check f.sig"
    "digest f"
    "sign -f -v --key k.r_key_c3 --passphrase-file p f"
    "verify --key k.r_exp f.rsg"
    "rsa-encipher -f -v --to k.r_exp f"
    "rsa-decipher -f -v --key k.r_key_c3 --passphrase-file p f_rsa"
    "selftest"
    "hash -r -v d"
    "passphrase --chars 12"
)

english() { env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C "$cli" "$@" 2>&1; }
german() { env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=de_DE.UTF-8 "$cli" "$@" 2>&1; }

# The words of a line, without the program's name, options, file names and
# other names with marks in them.
# The command or file a message is about, and a command named for the user
# to type ('quorvel-cli passphrase', the
# overview's "  passphrase [--words N...") is data too.
words() { sed -E "s/^quorvel-cli: [a-z-]+: //; s/quorvel-cli [a-z-]+//g; s/^  passphrase //; s/[^[:space:]]*[-_./0-9][^[:space:]]*//g"; }

# Data that every language prints alike.
kept='^(\\?[0-9]+  .*|.*: (OK|FAILED|FAILED open or read)|[^ ]+ -> [0-9a-f]+|[^ ]+ -> [^ ]+)$'

englishwords='\<(the|is|are|not|no|cannot|could|file|files|written|wrote|read|enciphered|deciphered|signed|passphrase|key|folder|option|needs|given|unknown|standard|input|output|Usage|Try|WARNING|with|and|or|of|to|must|only|each|write|show|print|passed|ok)\>'
germanwords='[äöüßÄÖÜ„“]|\<(die|der|das|nicht|Datei|ist|kein|keine|und|oder|lässt|wird|Aufruf|Versuchen|WARNUNG)\>'

checked=0
compare() { # the two outputs of one command line, the texts shown when it fails
    local what=$1 en=$2 de=$3
    local bad
    bad=$(printf '%s\n' "$de" | words | grep -E "$englishwords")
    [ -z "$bad" ] || fail "quorvel-cli $what: English in the German output:
$bad
--- German output:
$de"
    bad=$(printf '%s\n' "$en" | words | grep -E "$germanwords")
    [ -z "$bad" ] || fail "quorvel-cli $what: German in the English output:
$bad"
}

for row in "${cases[@]}"; do
    read -r -a argv <<<"$row"
    en=$(english "${argv[@]}")
    de=$(german "${argv[@]}")
    [ -n "$en" ] || fail "quorvel-cli $row said nothing"
    compare "$row" "$en" "$de"
    mapfile -t enlines <<<"$en"
    mapfile -t delines <<<"$de"
    [ ${#enlines[@]} -eq ${#delines[@]} ] ||
        fail "quorvel-cli $row: ${#enlines[@]} lines in English, ${#delines[@]} in German:
$en
---
$de"
    for i in "${!enlines[@]}"; do
        line=${enlines[$i]}
        [[ $line =~ $kept ]] && continue
        printf '%s\n' "$line" | words | grep -q '[[:alpha:]]\{3,\}' || continue
        [ "$line" != "${delines[$i]}" ] || fail "quorvel-cli $row: a line the same in both languages: $line"
    done
    checked=$((checked + 1))
done

# The last word of a run, a failed write on standard output, too.
en=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C "$cli" digest f 2>&1 >/dev/full)
de=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=de_DE.UTF-8 "$cli" digest f 2>&1 >/dev/full)
[ -n "$en" ] && [ "$en" != "$de" ] || fail "a failed write on standard output is told alike: $de"
compare "digest f >/dev/full" "$en" "$de"

# Numbers: the time of -v with a decimal point in German too.
de=$(german decipher -v -o g -f --passphrase-file p f_c3)
grep -qE ', [0-9]+\.[0-9]{2} s$' <<<"$de" || fail "the German -v line prints its time otherwise: $de"

# The helps: no English in German, no German in English, and every line
# within 80 columns in both.
for command in "" encipher decipher hash check hide unhide digest keygen sign verify rsa-encipher rsa-decipher \
               selftest help; do
    en=$(english $command --help)
    de=$(german $command --help)
    compare "${command:-(overview)} --help" "$en" "$de"
    [ "$en" != "$de" ] || fail "quorvel-cli ${command:-(overview)} --help: the same in both languages"
    wide=$(printf '%s\n' "$de" | perl -CS -ne 'chomp; print "$_\n" if length > 80')
    [ -z "$wide" ] || fail "quorvel-cli ${command:-(overview)} --help: German lines wider than 80 columns:
$wide"
    checked=$((checked + 1))
done
echo "language test: $checked command lines each in English and German, no line in the other language"
