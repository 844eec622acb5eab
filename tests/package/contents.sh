#!/usr/bin/env bash
# Checks the Debian package: exactly the files of contents.txt with the usual
# permissions, the control fields with dependencies computed from the
# programs (and none on a sanitizer runtime), the version everywhere it is
# written, and a quorvel-cli that runs from a scratch root it is unpacked to.
# Usage: contents.sh <deb> <contents.txt> <version>
set -uo pipefail
deb=${1:?usage: contents.sh <deb> <contents.txt> <version>}
list=${2:?usage: contents.sh <deb> <contents.txt> <version>}
version=${3:?usage: contents.sh <deb> <contents.txt> <version>}

failures=0
fail() {
    echo "package: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files, and nothing else.
grep -v '^#' "$list" | sort > "$scratch/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$scratch/actual"
if ! diff -u "$scratch/expected" "$scratch/actual" > "$scratch/diff"; then
    fail "the files differ from $list (- missing, + unexpected):"
    cat "$scratch/diff" >&2
fi
# Programs 0755, everything else 0644, all owned by root.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {
        want = ($6 ~ /^\.\/usr\/bin\//) ? "-rwxr-xr-x" : "-rw-r--r--"
        if ($1 != want || $2 != "root/root") print $1, $2, $6
    }' > "$scratch/modes"
[ -s "$scratch/modes" ] && fail "files with unusual mode or owner: $(cat "$scratch/modes")"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = quorvel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Homepage)" ] || fail "no Homepage"
depends=$(field Depends)
for lib in libc6 libstdc++6 libsodium23 libwxbase3.2-1 libwxgtk3.2-1 libzxcvbn0; do
    [[ ", $depends" == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$depends" == *libasan* || "$depends" == *libubsan* ]] && fail "Depends names a sanitizer runtime: $depends"

# Unpacked, the programs run from where they landed, and say their version.
dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
out=$("$scratch/root/usr/bin/quorvel-cli" --version 2>&1)
[ "$out" = "quorvel-cli $version" ] || fail "quorvel-cli --version said '$out'"
# Its cipher, digest and arithmetic give their known answers as built.
out=$("$scratch/root/usr/bin/quorvel-cli" selftest 2>&1)
status=$?
[ "$status" -eq 0 ] && [[ "$out" == *"selftest: all "*" passed" ]] ||
    fail "quorvel-cli selftest gave $status and said: $out"
# It finds the word list it was shipped with.
out=$("$scratch/root/usr/bin/quorvel-cli" passphrase --words 6 2>/dev/null)
[[ "$out" =~ ^[a-z-]+( [a-z-]+){5}$ ]] || fail "quorvel-cli passphrase from the package said '$out'"
# The seams that let tests stop the program are not in what ships.
grep -q QUORVEL_TEST_ "$scratch/root/usr/bin/quorvel-cli" && fail "quorvel-cli carries the test seams"
newest=$(grep -o '<release version="[^"]*"' "$scratch/root/usr/share/metainfo/io.github.quorvel.quorvel.metainfo.xml" |
         head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is '$newest', not $version"
top=$(gzip -dc "$scratch/root/usr/share/doc/quorvel/changelog.gz" | head -n 1)
[[ "$top" == "quorvel ($version) "* ]] || fail "the changelog starts '$top', not with version $version"

[ "$failures" -eq 0 ] || exit 1
echo "package: $(wc -l < "$scratch/actual") files as listed, version $version, Depends: $depends"
