// The unkeyed byte-mixing primitives of the vambing zorls cipher and their
// multi-round compositions. Every enciphered file and every signature file
// depends bit for bit on these definitions.
//
// Buffers are bytes with a signed 32-bit length; all byte arithmetic is modulo
// 256. A round count of 0 or less means no rounds. Wherever a function takes a
// `src` and a `dst`, the two may be the same buffer: the input is taken in
// before the output is written. A length below 2 is refused (false) by every
// mixing pass.
//
// None of these functions allocates for the buffer lengths the cipher and the
// hash use (up to a few hundred bytes: their working areas live on the
// stack), and none shows a message.
#pragma once

#include <cstdint>

// Two-way chained addition in place: buf[0] += first, then forward
// buf[i] += link + buf[i-1], then backward buf[i-1] += link + buf[i].
// False (buffer untouched) when n < 2.
bool chainadd(std::int32_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link);

// The two index-driven mixing passes, `rounds` times each, from src into dst
// (n bytes). False (dst untouched) when n < 2; with rounds <= 0, dst receives
// a plain copy of src.
bool bytmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);
bool bytmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);

// True exactly for 2, 4, 8, 16, ...
bool ispowof2(std::int32_t n);

// x rotated right by s places within 8 bits (s from 0 to 7; only its low three
// bits count).
std::uint8_t rotr(std::uint8_t x, int s);

// Small-integer prime test by trial division. Every a of 3 or less (so also
// 1, 0 and negative values) counts as prime.
bool isprimeint(std::int32_t a);

// dst := src, then `rounds` times: chainadd 127/1, bytmixa, bytmixb (one round
// each). False when n < 2 and rounds > 0 (dst then holds the copy of src),
// and for a negative n (nothing written).
bool bytmix(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);

// The one-way mix: strand P (chainadd 127/1, bytmixa, bytmixb) and strand Q
// (chainadd 63/7, bytmixb, bytmixa), `rounds` times each over a copy of src,
// then dst := P XOR Q. With rounds <= 0 the result is all zero. False when
// n < 2 and rounds > 0 (dst then holds the copy of src), and for a negative n.
bool bytmixtwin(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);

// bytmixtwin in place on each of the `count` buffers bufs[0 .. count) of n
// bytes, with the same result as `count` separate calls, sharing one working
// area. The buffers must not overlap. False when a call would be (a negative
// n or count, n < 2 with rounds > 0: the buffers are then left as they were).
bool bytmixtwinmany(std::int32_t n, std::uint8_t* const* bufs, std::int32_t count, std::int32_t rounds);

// bytmixtwin for many buffers of one length n, with what depends on n alone
// (the remainders modulo n) worked out once, when the TwinMix is made,
// rather than on every call.
class TwinMix {
public:
    explicit TwinMix(std::int32_t n);
    std::int32_t length() const { return n_; }

    // bytmixtwin(length(), buf, buf, rounds): the same bytes and the same
    // result.
    bool mix(std::uint8_t* buf, std::int32_t rounds) const;

    // What the passes take from a TwinMix: n, the inverse of n, and the table
    // of remainders when n is one that uses it (otherwise null).
    struct Remainders {
        std::uint32_t n;
        std::uint64_t inverse;
        const std::uint8_t* table;
    };
    Remainders remainders() const;

private:
    std::int32_t n_;
    std::uint64_t inverse_ = 0;
    // i mod n for every i below 2n + 256, when n < 256 is not a power of 2.
    std::uint8_t remainders_[766];
};

// Mix the n bytes of src followed by the e bytes of ext with bytmixa
// (extmixa) or bytmixb (extmixb), and give back the n bytes starting at
// position e / 2. False, with nothing written, when n < 2 or e < 0.
bool extmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
             const std::uint8_t* ext, std::int32_t rounds);
bool extmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
             const std::uint8_t* ext, std::int32_t rounds);

// chainadd over buf followed by ext, keeping the first n bytes in buf.
// False, buf untouched, when n < 2 or e < 0.
bool extchain(std::int32_t n, std::uint8_t* buf, std::int32_t e, const std::uint8_t* ext,
              std::uint8_t first, std::uint8_t link);

// The two implementations behind bytmixa and bytmixb, open for tests and
// benchmarks: the general one (any n >= 2) and the power-of-two one, where a
// remainder modulo n is a mask (false unless ispowof2(n)). bytmixa and bytmixb
// choose between them; their outputs are identical.
namespace bytemixforms {
bool bytmixageneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);
bool bytmixbgeneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);
bool bytmixapow2(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);
bool bytmixbpow2(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds);
// chainadd one byte at a time, the form chainadd takes where the processor
// has no vectors.
bool chainaddbytes(std::int32_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link);
} // namespace bytemixforms
