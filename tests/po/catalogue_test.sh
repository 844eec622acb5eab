#!/usr/bin/env bash
# The message catalogues against the sources: po/quorvel.pot holds exactly
# the texts that go through tr today (as po/extract finds them), and every
# language of po/LINGUAS translates all of them, none fuzzy, each keeping the
# shape of its original: its line breaks (but for the help of cli/usage.cpp,
# whose columns each language fills in lines of its own), the blanks at its
# ends (where file names and numbers join it), the accelerator after a tab
# and the mnemonic.
# Usage: catalogue_test.sh [<path of quorvel>] [<path of quorvel-cli>]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
po=$root/po

fail() {
    echo "catalogue test: $*" >&2
    exit 1
}

for tool in xgettext msgfmt msgcmp perl comm; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps installs gettext)"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

bash "$po/extract" "$scratch/now.pot" || fail "po/extract failed"
perl "$here/pofile.pl" ids "$scratch/now.pot" | LC_ALL=C sort -u >"$scratch/now" || fail "cannot read the new template"
perl "$here/pofile.pl" ids "$po/quorvel.pot" | LC_ALL=C sort -u >"$scratch/committed" || fail "cannot read po/quorvel.pot"
missing=$(LC_ALL=C comm -23 "$scratch/now" "$scratch/committed")
[ -z "$missing" ] || fail "texts of the sources that po/quorvel.pot lacks (build the target pot):
$missing"
stale=$(LC_ALL=C comm -13 "$scratch/now" "$scratch/committed")
[ -z "$stale" ] || fail "texts in po/quorvel.pot that no source has any more (build the target pot):
$stale"
count=$(wc -l <"$scratch/committed")

mapfile -t languages < <(grep -v '^#' "$po/LINGUAS" | grep .)
[ ${#languages[@]} -gt 0 ] || fail "po/LINGUAS names no language"
for lang in "${languages[@]}"; do
    file=$po/$lang.po
    [ -f "$file" ] || fail "po/LINGUAS names $lang, but there is no po/$lang.po"
    stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$file" 2>&1) || fail "po/$lang.po: $stats"
    [ "$stats" = "$count translated messages." ] ||
        fail "po/$lang.po: '$stats', expected all $count texts translated and none fuzzy"
    msgcmp "$file" "$po/quorvel.pot" 2>"$scratch/untranslated" ||
        fail "po/$lang.po lacks translations (make update-po, then translate):
$(head -40 "$scratch/untranslated")"

    perl "$here/pofile.pl" shape "$file" >"$scratch/shape" ||
        fail "po/$lang.po: translations that change the shape of their text:
$(cat "$scratch/shape")"
done
echo "catalogue test: po/quorvel.pot holds the $count texts of the sources; ${languages[*]} translate all of them"
