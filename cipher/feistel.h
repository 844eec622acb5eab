// The block cipher: a balanced Feistel network over an even number of bytes
// whose round function is roundfun.
#pragma once

#include <cstdint>

#include "cipher/keyedmix.h"

// Enciphers (rounds > 0) or deciphers (rounds < 0) the `size` bytes of `in`
// into `out`; `in` and `out` may be the same buffer. Only the low byte of
// `rounds` counts, read with its sign (so 4 enciphers, -4 deciphers and 252
// deciphers too). One enciphering round maps (L, R) to (R, L XOR F(R)), one
// deciphering round (L, R) to (F(L) XOR R, L), so -r rounds undo r rounds
// under the same key, key length, mixing rounds and round-key block. A zero
// round count copies the block unchanged.
//
// Messages through shownews: "block too small" (size < 2: false, out
// untouched); "ERROR\nblocklen must be even!!!\n truncating!!" (odd size: the
// first size - 1 bytes are transformed, the last byte of out is not written);
// "roundfun ERROR!" (the round function failed: false).
bool dofeistel(std::int32_t size, std::int32_t klen, const std::uint8_t* in, std::uint8_t* out,
               const std::uint8_t* key, std::int32_t rounds, std::int32_t mixrounds,
               std::int32_t rklen, const std::uint8_t* rk);

// Several blocks in one call: for each i from 0 to count - 1, in[i]
// transformed into out[i] exactly as dofeistel would, with the same result
// (true when every block was transformed) and the same messages in the same
// order. Meant for decipherment, where blocks are independent: a caller can
// hand each thread its own run of blocks. in[i] may be out[i], but no block
// may overlap another.
bool dofeistelmany(std::int32_t count, std::int32_t size, std::int32_t klen, const std::uint8_t* const* in,
                   std::uint8_t* const* out, const std::uint8_t* key, std::int32_t rounds,
                   std::int32_t mixrounds, std::int32_t rklen, const std::uint8_t* rk);

// dofeistel for many blocks under one set of settings (block size, key,
// mixing rounds, round key), with the round function prepared once for them
// (see RoundFunction). The key and the round key must stay in place while it
// is used.
class FeistelKey {
public:
    FeistelKey(std::int32_t size, std::int32_t klen, const std::uint8_t* key, std::int32_t mixrounds,
               std::int32_t rklen, const std::uint8_t* rk);

    // dofeistel(size, klen, in, out, key, rounds, mixrounds, rklen, rk): the
    // same bytes, the same result and the same messages.
    bool transform(const std::uint8_t* in, std::uint8_t* out, std::int32_t rounds) const;

private:
    std::int32_t size_;
    RoundFunction f_;
};
