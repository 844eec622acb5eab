#!/usr/bin/env bash
# The desktop knows quorvel's files once the package is installed. The .deb
# is unpacked into a scratch root and its MIME types compiled there with
# update-mime-database, as the package's trigger does on a real system; the
# unpacked quorvel-cli makes one file of each kind; then xdg-mime (which,
# outside a desktop session, reads the database through File::MimeInfo) and
# GIO (which GTK's file managers use) both give each file its type, while an
# OpenPGP signature (armoured or binary) and a text that merely ends in ".sig"
# stay what the system calls them. The desktop entry offers the window for
# every type and takes the files it is given; each type has its icon.
# Usage: mimetypes.sh <deb>
set -uo pipefail
deb=${1:?usage: mimetypes.sh <deb>}

failures=0
fail() {
    echo "package MIME types: $*" >&2
    failures=$((failures + 1))
}
for tool in update-mime-database xdg-mime mimetype gio; do
    command -v "$tool" >/dev/null || { echo "package MIME types: $tool is missing (scripts/deps installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg -x "$deb" "$root" || { echo "package MIME types: dpkg -x failed" >&2; exit 1; }
share=$root/usr/share
id=io.github.quorvel.quorvel
[ -f "$share/mime/packages/$id.xml" ] ||
    { echo "package MIME types: the package holds no usr/share/mime/packages/$id.xml" >&2; exit 1; }

# The scratch root's types before the system's; nothing of the user's own,
# and no desktop session, so that xdg-mime takes its generic way.
lookup() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
        -u MATE_DESKTOP_SESSION_ID -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
        XDG_DATA_HOME="$scratch/home" XDG_DATA_DIRS="$share:/usr/share" "$@"
}
out=$(lookup update-mime-database "$share/mime" 2>&1) || fail "update-mime-database failed: $out"
[ -z "$out" ] || fail "update-mime-database said: $out"

# One file of each kind, made by the unpacked programs.
work=$scratch/work
mkdir "$work"
cli=$root/usr/bin/quorvel-cli
printf 'the passphrase\n' >"$scratch/passphrase"
for i in $(seq 100); do printf 'line %d of the report\n' "$i"; done >"$work/report.pdf"
(
    cd "$work" &&
        "$cli" encipher -q --passphrase-file "$scratch/passphrase" report.pdf &&
        "$cli" hash -q report.pdf &&
        "$cli" keygen -q --id alice --bits 1024 --passphrase-file "$scratch/passphrase" &&
        "$cli" sign -q --key alice.r_key_c3 --passphrase-file "$scratch/passphrase" report.pdf &&
        "$cli" rsa-encipher -q --to alice.r_exp report.pdf
) || { echo "package MIME types: quorvel-cli could not make the files" >&2; exit 1; }
# Signatures of other programs, named like ours.
printf -- '-----BEGIN PGP SIGNATURE-----\n\niHUEABYKAB0WIQQ=\n-----END PGP SIGNATURE-----\n' >"$work/armoured.sig"
printf '\x88\x75\x04\x00\x16\x0a\x00\x1d\x16\x21\x04\x9b\x2f\x70\x01\x8c' >"$work/binary.sig"
printf 'hashing zorls, not our label\n' >"$work/notes.sig"

pgp=application/pgp-signature
while read -r file expected; do
    got=$(lookup xdg-mime query filetype "$work/$file" 2>&1)
    [ "$got" = "$expected" ] || fail "xdg-mime gives $file the type '$got', not $expected"
    got=$(lookup gio info -a standard::content-type "$work/$file" 2>&1 | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$expected" ] || fail "GIO gives $file the type '$got', not $expected"
    if [ "$expected" != "$pgp" ]; then
        icons=$(lookup gio info -a standard::icon "$work/$file" 2>&1 | sed -n 's/^ *standard::icon: //p')
        [[ "$icons" == "${expected/\//-}, "* ]] || fail "GIO shows $file with the icons '$icons'"
    fi
done <<EOF
report.pdf_c3 application/x-quorvel-enciphered
report.pdf.sig application/x-quorvel-signature
report.pdf_rsa application/x-quorvel-rsa-enciphered
report.pdf.rsg application/x-quorvel-rsa-signature
alice.r_exp application/x-quorvel-public-key
alice.r_key_c3 application/x-quorvel-key-set
armoured.sig $pgp
binary.sig $pgp
notes.sig $pgp
EOF

types=(enciphered signature rsa-enciphered rsa-signature public-key key-set)
desktop=$share/applications/$id.desktop
mimetypes=$(sed -n 's/^MimeType=//p' "$desktop")
for t in "${types[@]}"; do
    [[ ";$mimetypes" == *";application/x-quorvel-$t;"* ]] ||
        fail "the desktop entry's MimeType lacks application/x-quorvel-$t: '$mimetypes'"
    for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
        [ -f "$share/icons/hicolor/$size/mimetypes/application-x-quorvel-$t.png" ] ||
            fail "no $size icon for application/x-quorvel-$t"
    done
    [ -f "$share/icons/hicolor/scalable/mimetypes/application-x-quorvel-$t.svg" ] ||
        fail "no scalable icon for application/x-quorvel-$t"
done
[ "$(sed -n 's/^Exec=//p' "$desktop")" = "quorvel %F" ] ||
    fail "the desktop entry's Exec is '$(sed -n 's/^Exec=//p' "$desktop")', not 'quorvel %F'"
# The desktop database that desktop-file-utils' trigger writes offers the
# window for each type.
update-desktop-database "$share/applications" || fail "update-desktop-database failed"
for t in "${types[@]}"; do
    grep -qx "application/x-quorvel-$t=$id.desktop;" "$share/applications/mimeinfo.cache" ||
        fail "the desktop database does not offer the window for application/x-quorvel-$t"
done

[ "$failures" -eq 0 ] || exit 1
echo "package MIME types: xdg-mime and GIO know the six kinds of quorvel's files, and OpenPGP signatures stay theirs"
