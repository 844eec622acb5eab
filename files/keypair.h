// A new key pair on disk: its public key file ID.r_exp and its key set
// ID.r_key_c3, side by side, written together or not at all, and the rule
// for what an id and a name may be. Both programs' key generation go
// through here.
#pragma once

#include <cstdint>
#include <string>

#include "publickey/rsakey.h"

// Why an id or a name cannot label a key.
enum class KeyLabelProblem {
    none,
    id,          // not a plain file name in UTF-8: empty, with '/', control characters, "." or ".."
    name,        // not UTF-8 text without control characters (it may be empty)
    inseparable, // the two would not read back apart from a key file ("  Name: " inside them)
};

// Whether `id` and `name` (UTF-8) can label a key: the id becomes the key
// files' names, and both go into their first line, which must read back as
// them.
KeyLabelProblem keylabelproblem(const std::string& id, const std::string& name);

// Which of the two files a failed writekeypair could not write.
enum class KeypairFile { none, publickey, keyset };

// Writes the public key file `exportpath` and then the key set `keysetpath`
// (bytes, UTF-8) of `key` (state 3) under the passphrase `pass`, each
// replacing an existing file only with `replace`. When the key set cannot be
// written the public key file goes again: a public key whose private part
// is lost must not be handed out; a public key file it replaced is put back
// as it was. False, with `*failed` naming the file that
// failed, after the writer's one message (files/keyfile.h, files/keyset.h).
bool writekeypair(const std::string& exportpath, const std::string& keysetpath, rsakey& key,
                  const std::uint8_t* pass, std::int32_t passlen, bool replace, KeypairFile* failed = nullptr);
