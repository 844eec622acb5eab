// Making a new RSA key pair: two primes from the system's random source,
// e = 65537 and d its inverse modulo (p - 1)(q - 1), checked into a record
// of state 3.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/string.h>

#include "publickey/keystrength.h"
#include "publickey/rsakey.h"

// No key below the bar that the programs hold every key to.
inline constexpr std::uint32_t keygenminbits = usablekeybits;
inline constexpr std::uint32_t keygenmaxbits = 8192;
inline constexpr std::uint32_t keygendefaultbits = 3072;
inline constexpr std::uint32_t keygenexponent = 65537;

// Told while the primes are searched: which prime (1 or 2) and how many
// candidates of it were tried so far. Answering false stops the search.
using KeygenProgress = std::function<bool(int prime, std::uint64_t candidates)>;

enum class KeygenResult {
    done,
    badbits,  // `bits` outside keygenminbits .. keygenmaxbits
    norandom, // the system's random source failed
    stopped,  // the progress callback asked to stop
    failed,   // the record did not reach state 3 (does not happen with sound arithmetic)
};

// A new key of exactly `bits` bits: p and q of bits - bits / 2 and bits / 2
// bits, each drawn from getrandom with its top two bits and its lowest bit
// set (so that n = p q has exactly `bits` bits), kept when isprime accepts
// it (trial division and Miller-Rabin rounds) and gcd(e, prime - 1) is 1;
// q is drawn again until it differs from p. d := the inverse of e modulo
// (p - 1)(q - 1) by invmodul. The record is made from the primes (id, name,
// blosiz from the modulus) and given back only at state 3; nullptr
// otherwise, with `*result` telling why. Every working number that held a
// secret is overwritten before it is released.
std::unique_ptr<rsakey> generatekey(const wxString& id, const wxString& name, std::uint32_t bits,
                                    const KeygenProgress& progress = {}, KeygenResult* result = nullptr);
