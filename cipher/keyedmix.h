// Keyed mixing on top of the one-way mix bytmixtwin: the key expansion
// bytmixmalloc, the keyed mix of a data block kbytmixx, the Feistel round
// function roundfun and the hash chaining step xormix.
//
// Failures are shown through shownews (caption "News:") with these texts:
// "error in bytmixmalloc" and "warning, something wrong in kbytmixx".
// Nothing here allocates per call for blocks up to 1024 bytes, except
// bytmixmalloc, whose whole point is the block it hands back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cipher/bytemix.h"

// A byte block owned by its receiver; released when the owner goes away.
using OwnedBytes = std::unique_ptr<std::uint8_t[]>;

// Key expansion: the n key bytes of src, repeated cyclically up to outlen
// bytes when shorter, mixed whole with bytmixtwin and `rounds` rounds, and cut
// to outlen bytes. The returned block holds at least outlen bytes (exactly
// outlen when n <= outlen). Empty (null) when the key is empty (n < 1),
// outlen is negative, or the mix fails (fewer than 2 bytes to mix); the
// failure is shown as "error in bytmixmalloc".
OwnedBytes bytmixmalloc(std::int32_t n, const std::uint8_t* src, std::int32_t rounds,
                        std::int32_t outlen);

// Keyed mix of the n data bytes of src into dst (which may be src): the work
// block is the data (each byte plus rk[i mod rklen] when rk is given and
// rklen is not 0), then the klen key bytes, then position numbers up to at
// least minsize bytes; it is mixed with bytmixtwin and `rounds` rounds, and
// the n bytes from position klen / 2 are the result. False, dst untouched,
// when the mix fails or a length is negative ("warning, something wrong in
// kbytmixx").
bool kbytmixx(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t klen,
              const std::uint8_t* key, std::int32_t rounds, std::int32_t minsize, std::int32_t rklen,
              const std::uint8_t* rk);

// The least work-block size of the round function.
inline constexpr std::int32_t roundfunminsize = 20;

// The Feistel round function: kbytmixx in place on the n bytes of `half`
// with the key, `rounds` mixing rounds, a least work-block size of 20 and the
// round-key block rk of rklen bytes. The key is never changed. True for every
// non-negative length (the work block is never below 20 bytes); false only
// for a negative length, with half untouched.
bool roundfun(std::int32_t n, std::int32_t klen, std::uint8_t* half, const std::uint8_t* key,
              std::int32_t rounds, std::int32_t rklen, const std::uint8_t* rk);

// roundfun for many halves under one set of settings (half length, key,
// mixing rounds, round-key block), with what depends on them alone made
// once: the remainders of the work-block length, the round key spread over
// the half, and the key bytes and position numbers that follow the half in
// the work block. The key and the round key must stay in place while it is
// used (settings roundfun would refuse are handed to roundfun itself).
class RoundFunction {
public:
    RoundFunction(std::int32_t n, std::int32_t klen, const std::uint8_t* key, std::int32_t rounds,
                  std::int32_t rklen, const std::uint8_t* rk);

    // roundfun(n, klen, half, key, rounds, rklen, rk): the same bytes, the
    // same result and the same messages.
    bool operator()(std::uint8_t* half) const;

private:
    std::int32_t n_, klen_, rounds_, rklen_;
    const std::uint8_t* key_;
    const std::uint8_t* rk_;
    bool prepared_ = false;
    std::int32_t size_ = 0;         // of the work block
    std::vector<std::uint8_t> add_;  // n bytes: rk[i mod rklen], or zeros
    std::vector<std::uint8_t> tail_; // the work block after the half
    TwinMix mix_;
};

// The hash chaining step: dst := bytmixtwin(data XOR K) with `rounds` rounds,
// where K is the chain value kbytes of klen bytes brought to size bytes
// (extended by K[i] := K[i mod klen] XOR i when shorter, else expanded with
// one round of bytmixmalloc). dst may be data. False when the mix fails or
// the chain value is empty ("warning, something wrong in kbytmixx"), or when
// its expansion fails ("error in bytmixmalloc").
//
// It is the two halves below, one after the other. K depends only on the
// chain value, so a caller that mixes several blocks under one chain value
// (the hash does three) can make K once and reuse it.
bool xormix(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst, std::int32_t klen,
            const std::uint8_t* kbytes, std::int32_t rounds);

// The first half of xormix: the key block K of size bytes made from the chain
// value, into keyblock. False, with xormix's message for the same failure,
// when the chain value is empty or the size negative ("warning, something
// wrong in kbytmixx") or its expansion fails ("error in bytmixmalloc").
bool xormixkey(std::int32_t size, std::int32_t klen, const std::uint8_t* kbytes,
               std::uint8_t* keyblock);

// The second half of xormix: dst := bytmixtwin(data XOR keyblock) with
// `rounds` rounds, all blocks of size bytes; keyblock is only read, and dst
// may be data. False, dst untouched, when the mix fails or the size is
// negative ("warning, something wrong in kbytmixx").
bool xormixwith(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst,
                const std::uint8_t* keyblock, std::int32_t rounds);

// xormixkey and xormixwith with the remainders of `prepared` for every mix of
// its length (the block, or the expansion of the chain value), made once by
// a caller that chains many blocks of one size. Same bytes, results and
// messages.
bool xormixkey(std::int32_t size, std::int32_t klen, const std::uint8_t* kbytes, std::uint8_t* keyblock,
               const TwinMix& prepared);
bool xormixwith(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst, const std::uint8_t* keyblock,
                std::int32_t rounds, const TwinMix& prepared);
