// Shared pieces of the number-theory tests: operand sizes skewed toward small
// numbers (so that many cheap cases run fast while every size up to 4,096
// bits still occurs), loading values with spare storage, and exact checks.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

namespace referee {

using gmpbridge::holds;
using gmpbridge::Operands;

// A bit length from 0 to maxbits, most of them short: 85 % up to 128 bits,
// 12 % up to 512, 2.7 % up to 1,024 and 0.3 % up to maxbits. A product
// costs about the square of the length, so the few long ones still take
// most of the time.
inline unsigned skewedbits(Operands& rng, unsigned maxbits = 4096)
{
    const unsigned r = rng.below(1000);
    unsigned limit = r < 850 ? 128 : r < 970 ? 512 : r < 997 ? 1024 : maxbits;
    if (limit > maxbits)
        limit = maxbits;
    return rng.below(limit + 1);
}

// A bit length for operations whose cost grows with the length itself
// (one Euclidean step per about 1.7 bits, each with a division): shorter
// still, 60 % up to 32 bits, 25 % up to 128, 12 % up to 512, 2.7 % up to
// 1,024 and 0.3 % up to maxbits.
inline unsigned euclidbits(Operands& rng, unsigned maxbits = 4096)
{
    const unsigned r = rng.below(1000);
    unsigned limit = r < 600 ? 32 : r < 850 ? 128 : r < 970 ? 512 : r < 997 ? 1024 : maxbits;
    if (limit > maxbits)
        limit = maxbits;
    return rng.below(limit + 1);
}

// A value of `bits` bits: random bytes, runs of 0x00/0xFF, or (now and then)
// one of the edge patterns of at most that length.
inline mpz_class valueof(Operands& rng, unsigned bits, const std::vector<mpz_class>& edges)
{
    const unsigned kind = rng.below(8);
    if (kind == 0 && !edges.empty()) {
        // An edge pattern close to the wanted length.
        for (int tries = 0; tries < 8; ++tries) {
            const mpz_class& z = edges[rng.below(static_cast<unsigned>(edges.size()))];
            if (mpz_sizeinbase(z.get_mpz_t(), 2) <= bits + 1)
                return z;
        }
    }
    return kind <= 2 ? rng.runs(bits) : rng.exactbits(bits);
}

// Loads z into n with a few random spare bytes above it (0 to 9), so that the
// operations meet both tight and roomy storage.
inline void load(longnumber& n, const mpz_class& z, Operands& rng)
{
    gmpbridge::frommpz(n, z, rng.below(10));
}

inline mpz_class value(const longnumber& n)
{
    return gmpbridge::tompz(n);
}

inline mpz_class mod(const mpz_class& a, const mpz_class& m)
{
    mpz_class r;
    mpz_mod(r.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
    return r;
}

inline mpz_class powm(const mpz_class& b, const mpz_class& e, const mpz_class& m)
{
    mpz_class r;
    mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
    return r;
}

inline mpz_class fromstring(const char* text)
{
    return mpz_class(text, 0);
}

inline long topbit(const mpz_class& z)
{
    return sgn(z) == 0 ? -1 : static_cast<long>(mpz_sizeinbase(z.get_mpz_t(), 2)) - 1;
}

// Description of a failing case.
inline std::string show(const char* what, const mpz_class& z)
{
    return std::string(what) + " = 0x" + z.get_str(16);
}

// A random prime of `bits` bits (the next prime above a random value).
inline mpz_class primeof(Operands& rng, unsigned bits)
{
    mpz_class start = rng.exactbits(bits);
    mpz_class p;
    mpz_nextprime(p.get_mpz_t(), start.get_mpz_t());
    return p;
}

inline RecordedMessage news(const char* text)
{
    return {"News:", text};
}

} // namespace referee
