#!/usr/bin/env bash
# The desktop files as the build writes them speak German: the desktop
# entry's Name, GenericName, Comment and Keywords, and every text of the
# metainfo and of the MIME types, each beside its English text with the
# translation that the German catalogue gives that text. The metainfo's
# keywords are the desktop entry's, in both languages.
# Usage: translations.sh <po/de.po> <desktop entry> <metainfo> [<MIME types>]
set -uo pipefail
po=${1:?usage: translations.sh <po/de.po> <desktop entry> <metainfo> [<MIME types>]}
desktop=${2:?usage: translations.sh <po/de.po> <desktop entry> <metainfo> [<MIME types>]}
metainfo=${3:?usage: translations.sh <po/de.po> <desktop entry> <metainfo> [<MIME types>]}
mime=${4:-}

failures=0
fail() {
    echo "translations: $*" >&2
    failures=$((failures + 1))
}

locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' ||
    { echo "translations: the locale de_DE.UTF-8 is not generated (scripts/deps generates it)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/de/LC_MESSAGES"
msgfmt -o "$scratch/de/LC_MESSAGES/quorvel.mo" "$po" || { echo "translations: $po does not compile" >&2; exit 1; }

# What the catalogue makes of an English text (the text itself when it has
# no translation).
german() {
    env -u LANG LC_ALL=de_DE.UTF-8 LANGUAGE=de TEXTDOMAINDIR="$scratch" gettext quorvel "$1"
}

# The desktop entry: each key once in English and once in German.
for key in Name GenericName Comment Keywords; do
    english=$(sed -n "s/^$key=//p" "$desktop")
    translated=$(sed -n "s/^$key\[de\]=//p" "$desktop")
    [ -n "$english" ] || { fail "the desktop entry has no $key"; continue; }
    [ -n "$translated" ] || { fail "the desktop entry has no $key[de]"; continue; }
    expected=$(german "$english")
    [ "$translated" = "$expected" ] || fail "$key[de] is '$translated', the catalogue says '$expected'"
done
[ "$(sed -n 's/^Comment\[de\]=//p' "$desktop")" != "$(sed -n 's/^Comment=//p' "$desktop")" ] ||
    fail "Comment[de] is the English comment: the catalogue was not merged in"

# An XML file: every text of the kinds named stands once in English and
# right after it in German, translated as the catalogue says. Blanks are
# folded as the catalogue's extraction folds them.
xpath() {
    xmllint --xpath "$2" "$1" 2>/dev/null
}
fold() {
    tr -s ' \n\t' '   ' | sed 's/^ //; s/ $//'
}
checkxml() {
    local file=$1 kinds=$2 what=$3
    local english="($kinds)[not(@xml:lang)]" german="($kinds)[@xml:lang='de']"
    local count translated
    count=$(xpath "$file" "count($english)")
    translated=$(xpath "$file" "count($german)")
    [ "${count:-0}" -gt 0 ] || { fail "$what has no texts to translate"; return; }
    [ "$count" = "$translated" ] || fail "$what: $count texts, $translated of them in German"
    for i in $(seq "$translated"); do
        local de en
        de=$(xpath "$file" "string(($german)[$i])" | fold)
        en=$(xpath "$file" "string(($german)[$i]/preceding-sibling::*[1][not(@xml:lang)])" | fold)
        [ -n "$en" ] || { fail "$what: the German '$de' does not follow an English text"; continue; }
        [ "$de" = "$(german "$en")" ] || fail "$what: '$en' is in German '$de', the catalogue says '$(german "$en")'"
    done
}
el() {
    printf "//*[local-name()='%s']" "$1"
}
checkxml "$metainfo" "$(el name) | $(el summary) | $(el developer_name) | $(el caption) | $(el keyword) |
                      $(el description)/*[local-name()='p'] | $(el description)/*/*[local-name()='li']" "the metainfo"
[ -z "$mime" ] || checkxml "$mime" "$(el comment)" "the MIME types"

# One list of keywords.
for lang in "" "[de]"; do
    filter="not(@xml:lang)"
    [ -n "$lang" ] && filter="@xml:lang='de'"
    desktopwords=$(sed -n "s/^Keywords${lang/[/\\[}=//p" "$desktop" | tr ';' '\n' | grep .)
    metawords=$(xpath "$metainfo" "$(el keyword)[$filter]" | sed 's/<[^>]*>//g' | grep .)
    [ "$desktopwords" = "$metawords" ] || fail "the keywords$lang of the desktop entry and of the metainfo differ:
$desktopwords
--
$metawords"
done

[ "$failures" -eq 0 ] || exit 1
echo "translations: the desktop entry, the metainfo${mime:+ and the MIME types} hold their German texts"
