# `cmake --build BUILD --target package` makes quorvel_VERSION_ARCH.deb from
# the install rules, with its dependencies computed from the programs by
# dpkg-shlibdeps. Make it from a Release build without sanitizers: a
# sanitized program would depend on the sanitizer runtimes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The quorvel developers")
set(CPACK_PACKAGE_CONTACT "The quorvel developers <quorvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher, decipher and fingerprint your own files")
set(CPACK_PACKAGE_DESCRIPTION
"quorvel enciphers a file under a passphrase with its own symmetric cipher
(the vambing zorls algorithm, a Feistel network over 130-byte blocks),
writing FILE_c3 beside it; it deciphers such a file back; and it writes a
signature file FILE.sig holding the file's 65-byte digest in decimal.

It comes as two programs over the same file services: quorvel, a window
built on wxWidgets, and quorvel-cli, its command-line twin for scripts.
Outputs are written whole or not at all, an existing file is never
replaced unasked, and a damaged enciphered file is refused.

The cipher and the digest are quorvel's own, not standardised primitives;
the digest guards against accidental change, not against forgery.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.github.io/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own translations, for the texts of its stock dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS wx3.2-i18n)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
