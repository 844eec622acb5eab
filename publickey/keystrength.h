// Whether a public key protects anything: the one judgement that both
// programs make before they encipher for a key or sign with it.
//
// A key that the self-checks accept may still be useless: a short modulus
// is factored in moments (and then its file keys are so short that they
// are guessed), an even modulus gives its factor 2 away, an even exponent
// is never invertible modulo an even phi (its holder could never decipher),
// the exponent 1 leaves the number in clear, and an exponent at or above
// the modulus is not a key that was ever made as one. Such keys are still
// good for opening what was made with them before, so that it stays
// readable; the programs say so there with a warning.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "publickey/rsakey.h"

// The fewest bits a modulus may have; keygen makes no shorter key.
inline constexpr std::uint32_t usablekeybits = 1024;

// Why `key` (its e and n; the record's state does not matter) is unusable,
// through tr, or an empty text when it is usable. The first reason that
// holds, in this order:
//   "modulus of " BITS " bits, fewer than " 1024
//   "even modulus"
//   "exponent 1"
//   "even exponent"          (zero included)
//   "exponent not below the modulus"
// Reads the digits only: the numbers' used/top caches need not be current.
wxString keyweakness(const rsakey& key);
