// Key sets: a whole RSA key pair kept on disk under a passphrase.
//
// A key set named ID + keysetsuffix() holds, enciphered in the format of
// the enciphered files (4 rounds, 2 mixing passes, half-block 65, chaining,
// with the integrity tag), the text
//
//     id: ID  Name: NAME  \n
//      e: E  n: N  d: D  p: P  q: Q 
//
// that is the key export text (publickey/keyexport.h) with the private
// exponent and the two primes appended to its second line in the same style,
// every number in decimal. Deciphering the file with the passphrase (the
// decipher command does it, deliberately) gives exactly that text. The text
// itself is made and read in memory only: it never touches the disk, and the
// buffers that held it are wiped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/string.h>

#include "files/outputfile.h"
#include "files/secretbytes.h"
#include "longnumber/longnumber.h"
#include "publickey/rsakey.h"

// tr(".r_key_c3"), the suffix of a key set.
wxString keysetsuffix();

// The clear text of a key set for `key` into `out`. False (and `out` empty)
// when a number has no decimal text or there is no memory. The key's
// numbers keep their values (their bookkeeping is refreshed).
bool keysettext(rsakey& key, SecretBytes& out);

// Reads a key set's clear text back: true when `text` is exactly what
// keysettext writes for some id, name and numbers (labels as translated now,
// or untranslated; no line end after it). Then sets the seven outputs; on
// false they are untouched. Shows nothing.
bool parsekeyset(const std::uint8_t* text, std::size_t size, wxString& id, wxString& name, longnumber& e,
                 longnumber& n, longnumber& d, longnumber& p, longnumber& q);

// Writes the key set of `key` (a key of state 3: verified through its
// primes) to `path` (bytes, UTF-8) under the passphrase `pass`, through
// OutputFile with `replace` and mode 0600 whatever the umask. False, with one
// message naming the file, and nothing written (an existing file as it was):
//   "Key set not written, the key is not verified through its primes: PATH"
//   "Key set not written, its id or name cannot be stored: PATH"
//       (the text would not read back as the same key)
//   "Key set could not be opened for writing: PATH" (`*problem` says why a
//       name was refused)
//   "Key set could not be written: PATH"
// An empty passphrase is refused like the first.
bool writekeyset(const std::string& path, rsakey& key, const std::uint8_t* pass, std::int32_t passlen,
                 bool replace, OutputProblem* problem = nullptr);

// Why a key set was not loaded.
enum class KeysetProblem {
    none,
    unreadable, // missing, not a regular file, too large, a read error
    passphrase, // does not decipher: a wrong passphrase, or not a key set at all
    damaged,    // deciphers, but its integrity tag does not match
    notkeyset,  // deciphers to something else (or carries no tag)
    invalid,    // its numbers do not make a key verified through its primes
};

// Loads the key set at `path` (bytes, UTF-8) with the passphrase `pass`:
// deciphers it in memory, reads the text strictly, builds the record from
// the primes and gives it back when it reached state 3 with primes that
// are coprime and its modulus is the stored one. Otherwise nullptr, `*problem` set and one message that
// names the file:
//   "Key set could not be read: PATH"
//   "Key set could not be deciphered (wrong passphrase?): PATH"
//   "Key set is damaged (its integrity tag does not match): PATH"
//   "Not a key set: PATH"
//   "Key set does not hold a valid key: PATH"
std::unique_ptr<rsakey> loadkeyset(const std::string& path, const std::uint8_t* pass, std::int32_t passlen,
                                   KeysetProblem* problem = nullptr);
