#!/usr/bin/env bash
# The installed German catalogue at work: the package is unpacked into a
# scratch root, and its quorvel-cli, run there by a German user, shows the
# library's messages in German from the catalogue beside it (and in English
# once that catalogue is taken away), so the programs find their catalogues
# wherever the installation lies.
# Usage: catalogue.sh <deb>
set -uo pipefail
deb=${1:?usage: catalogue.sh <deb>}

fail() {
    echo "package catalogue: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
cli=$scratch/root/usr/bin/quorvel-cli
mo=$scratch/root/usr/share/locale/de/LC_MESSAGES/quorvel.mo
[ -f "$mo" ] || fail "the package holds no usr/share/locale/de/LC_MESSAGES/quorvel.mo"
msgunfmt "$mo" >/dev/null 2>&1 || fail "the installed catalogue is not a valid catalogue"

german() {
    env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 LANGUAGE=de "$cli" "$@"
}

version=$(german --version) || fail "quorvel-cli --version failed from the scratch root"
[[ $version == "quorvel-cli "* ]] || fail "quorvel-cli --version printed '$version'"

# Hashing an empty file: the digest service's warning comes through tr.
mkdir "$scratch/work"
: >"$scratch/work/empty"
(cd "$scratch/work" && german hash empty) 2>"$scratch/de.err" && fail "hashing an empty file succeeded"
grep -q 'empty: Warnung!!' "$scratch/de.err" && grep -q 'Datei ist leer!!' "$scratch/de.err" ||
    fail "the warning of an empty file was not German; quorvel-cli wrote:
$(cat "$scratch/de.err")"

if [ -e /usr/share/locale/de/LC_MESSAGES/quorvel.mo ]; then
    echo "package catalogue: quorvel is installed on this machine too; its catalogue is not taken away"
else
    rm "$mo"
    (cd "$scratch/work" && german hash empty) 2>"$scratch/en.err"
    grep -q 'empty: warning!!' "$scratch/en.err" ||
        fail "without the unpacked catalogue the warning should be English; quorvel-cli wrote:
$(cat "$scratch/en.err")"
fi
echo "package catalogue: $version, run from an unpacked package, speaks German from its own catalogue"
