// Operand mixes for the byte-wise arithmetic tests: sizes skewed toward small
// operands, so that a hundred thousand cases run in seconds under the
// sanitizers while every size up to the limit still occurs, and loading with
// varied spare storage, so that growth rules and bytes above the value are
// exercised too.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"

namespace operandmix {

// A bit length up to maxbits: six in ten up to 96 bits, and of the rest
// `tail` in a hundred up to maxbits, the others up to 640.
inline unsigned skewedbits(gmpbridge::Operands& ops, unsigned maxbits, unsigned tail = 10)
{
    const unsigned r = ops.below(100);
    unsigned cap = r < 60 ? 96 : r < 100 - tail ? 640 : maxbits;
    if (cap > maxbits)
        cap = maxbits;
    return ops.below(cap + 1);
}

// A value of skewed length, one in four made of byte runs (00, FF, random).
inline mpz_class skewed(gmpbridge::Operands& ops, unsigned maxbits, unsigned tail = 10)
{
    const unsigned bits = skewedbits(ops, maxbits, tail);
    return ops.below(4) == 0 ? ops.runs(bits) : ops.exactbits(bits);
}

// Loads z with no spare byte, one or two, or a random handful.
inline void load(gmpbridge::Operands& ops, longnumber& n, const mpz_class& z)
{
    const unsigned kind = ops.below(4);
    const std::uint32_t extra = kind == 0 ? 0 : kind == 1 ? 1 + ops.below(2) : ops.below(12);
    gmpbridge::frommpz(n, z, extra);
}

// A nonzero value of skewed length.
inline mpz_class nonzero(gmpbridge::Operands& ops, unsigned maxbits)
{
    mpz_class z = skewed(ops, maxbits);
    return z == 0 ? mpz_class(1 + ops.below(255)) : z;
}

// A cache that is either honestly stale or exact.
inline ::testing::AssertionResult cachehonest(const longnumber& n)
{
    if (!n.counted)
        return ::testing::AssertionSuccess();
    return gmpbridge::bookkeepingexact(n);
}

// Success when n holds `expected` once its cache is brought up to date, and
// the cache was honest before.
inline ::testing::AssertionResult settles(longnumber& n, const mpz_class& expected)
{
    auto honest = cachehonest(n);
    if (!honest)
        return honest;
    recount(n, false);
    return gmpbridge::holds(n, expected);
}

} // namespace operandmix
