// Hybrid files: FILE is enciphered for the holder of an RSA key into
// FILE_rsa under a fresh file key that only the key's private part recovers,
// and such a file is deciphered into its name with the last three bytes
// replaced by "p" (FILE_rsa becomes FILE_p).
//
// Format:
//   "rsa: " + k in decimal + " :"   the key header, ASCII
//   k bytes                         the file key's number raised to the key's
//                                   e modulo n, least significant byte first,
//                                   with one zero byte on top (k = its used
//                                   length + 1)
//   N blocks of 2n bytes            the body
// The body's plain stream is "siz:" + the file length L in decimal + one
// blank + one zero byte, random filler, and then the L bytes of the file,
// which end exactly at the end of the last block; N is the least count with
// N * 2n >= L + 50. Each block is enciphered on its own (no chaining) with
// dofeistel under the file key (blosiz bytes), `rounds` Feistel rounds,
// `mixrounds` mixing rounds and no round-key block.
//
// The file key: blosiz bytes drawn from the seed number (longnumber/seed.h).
// Before every draw bytes of the system's random source are mixed into the
// seed and it is stirred once (stirnum, 1 pass); byte i of the key is byte
// i mod size of the seed's digits, and the seed is stirred again right after
// the byte at i = size has been taken. So every file gets a key of its own.
//
// A file written here also carries an integrity tag (files/integrity.h,
// keyed with the file key) at the start of the filler, which the format
// lets every reader skip: a file that carries one is deciphered only when
// the tag matches; a file without it is deciphered as before.
//
// All services write their output through OutputFile (files/outputfile.h),
// as the enciphered files do: no link, folder or device is ever written, an
// existing file only replaced when `options` allow it, the output appears
// only when complete, and it gets the permission bits of its input. Progress
// and cancel go through files/progress.h. Messages go through tr and
// shownews (caption "News:"); "Error in dofeistel" goes to standard output.
//
// The body's blocks are independent of each other, so a large body is
// transformed in both directions on the decipherment's worker threads
// (files/blockworkers.h: the same setting, cancel and progress): the calling
// thread draws the filler, reads, tags and writes in order, so the file is
// byte for byte what the single-threaded loop writes for the same draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "files/cipherfile.h"
#include "publickey/rsakey.h"

// Enciphers the file named by `path` (zero-terminated UTF-8 in a buffer of
// pathbuffersize bytes) for the key pair `key` into path + "_rsa"; the name
// is extended in place once the input is open. The file key's number is
// raised to e through the primes for a key of state 3, modulo n for state 2.
// A key of any other state shows "warning!\n unable to rsa-decipher \n with
// incomplete keyset!" and, for state 0, then "warning , untested keyset!",
// and gives false with nothing touched. False, with nothing written, also
// when n <= 25 or n > 2^20, the low byte of `rounds` is 0 or mixrounds < 1,
// the path has more than 195 bytes, the input is not a regular file or block
// device, the output name leads to the input itself or is refused, the input
// changed, grew or shrank while it was read (`outcome->changed`), a block
// transform failed ("Error in dofeistel"
// on standard output), a read or write failed, the system's random source
// failed, or the key cannot carry a file key ("unusable key: nothing
// written": a modulus of fewer than 2 bytes, e below 2, or a blosiz above
// the modulus length less one).
bool ciphrsa(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
             const CipherOptions& options = {}, CipherOutcome* outcome = nullptr);

// The same for a public key (somebody else's): the file key's number is
// raised to e modulo n with expmodul, for a record of state 1, 2 or 3; the
// file is the same format, which deciphrsa reads with the private key. A
// public record without a blosiz (0) takes the longest the modulus allows,
// its length less one, as a key pair's constructor does. A record of state
// 0 shows "warning , untested keyset!" and gives false with nothing touched;
// the other refusals are those of ciphrsa.
bool ciphrsapub(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
                const CipherOptions& options = {}, CipherOutcome* outcome = nullptr);

// Deciphers the hybrid file named by `path` with the private key `key`
// (state 2: modulo n; state 3: through the primes) into the name with its
// last three bytes replaced by "p"; the buffer is changed in place once the
// input is open. `rounds` is the negation of the enciphering count. A key of
// state 0 or 1 shows "cannot decipher, unknown private key!" and gives false.
// "Could not decipher file", false and nothing written for: a key header
// that is not "rsa:" + k + ":" (white space around k), a k below 1, above
// the modulus length + 1 or beyond the end of the file, a first body block
// that does not decipher to "siz:" + a length (a wrong key), a body shorter
// than that length needs, and a tagged file whose tag does not match or
// that holds bytes after its last block (a damaged file, `outcome->damaged`).
// In a file without a tag, bytes after the blocks the length needs are
// ignored (counted in `outcome->extra` where the size is known). Also
// false, with nothing written, when n <= 25 or n > 2^20, the low byte of
// `rounds` is 0 or mixrounds < 1, the path has fewer than three bytes, the
// input is not a regular file or block device, the output name leads to the
// input or is refused, a block transform failed ("Error in dofeistel" on
// standard output) or a read or write failed.
bool deciphrsa(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
               const CipherOptions& options = {}, CipherOutcome* outcome = nullptr);

// Test seam: where an encipherment's random draws come from. While a hook is
// set, the file key's bytes and then the filler's seed (`size` bytes each)
// are taken from it instead of from the seed number and the system's random
// source, so that two encipherments of one file can be compared byte for
// byte. Not for a program: every file would get the same file key.
using HybridDrawHook = std::function<void(std::uint8_t* bytes, std::size_t size)>;
HybridDrawHook sethybriddrawhook(HybridDrawHook hook);

class ScopedHybridDraws {
public:
    explicit ScopedHybridDraws(HybridDrawHook hook) : previous_(sethybriddrawhook(std::move(hook))) {}
    ~ScopedHybridDraws() { sethybriddrawhook(std::move(previous_)); }
    ScopedHybridDraws(const ScopedHybridDraws&) = delete;
    ScopedHybridDraws& operator=(const ScopedHybridDraws&) = delete;

private:
    HybridDrawHook previous_;
};
