// What kind of file a name stands for, told by its ending alone, the same
// for the window (what opening a file does), the command line and the
// completion. The endings are the ones the services write; they stay the
// same in every language, so a file made under one language is known under
// any other.
#pragma once

#include <string_view>

enum class FileKind {
    enciphered,   // FILE_c3: enciphered under a passphrase
    hybrid,       // FILE_rsa: enciphered for the holder of a key pair
    signature,    // FILE.sig: a file's digest behind its label
    rsasignature, // FILE.rsg: a signature made with a key set
    publickey,    // ID.r_exp: a public key
    keyset,       // ID.r_key_c3: a key pair under a passphrase
    other,        // anything else, a plain file to work on
};

// The kind of the file at `path` (bytes; only the part after the last '/'
// counts). An ending alone, with nothing before it (a file named "_c3"), is
// not taken for that kind: there would be no name to go back to. Endings are
// compared byte for byte, so "FILE.SIG" is a plain file.
FileKind filekind(std::string_view path);
