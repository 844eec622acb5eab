// Test-only bridge between longnumber and GMP, the referee for arithmetic
// tests: conversions both ways, a check that the cached bookkeeping of a
// longnumber is exact, and generators of operands (fixed seeds) with the edge
// patterns that catch carry, borrow and word-boundary faults.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "longnumber/longnumber.h"

namespace gmpbridge {

// The value of all `size` digit bytes of `n` (bookkeeping not consulted).
inline mpz_class tompz(const longnumber& n)
{
    mpz_class z;
    if (n.size && n.digits)
        mpz_import(z.get_mpz_t(), n.size, -1, 1, 0, 0, n.digits);
    return z;
}

// The little-endian bytes of z (none for zero).
inline std::vector<std::uint8_t> bytesof(const mpz_class& z)
{
    std::vector<std::uint8_t> out((mpz_sizeinbase(z.get_mpz_t(), 2) + 7) / 8);
    if (sgn(z) == 0)
        return {};
    size_t count = 0;
    mpz_export(out.data(), &count, -1, 1, 0, 0, z.get_mpz_t());
    out.resize(count);
    return out;
}

// Loads z into an already created `n` through frombytes. The storage becomes
// exactly max(bytes of z + extra, minsize, 1) bytes, the extra bytes zero.
inline void frommpz(longnumber& n, const mpz_class& z, std::uint32_t extra = 0, std::uint32_t minsize = 1)
{
    std::vector<std::uint8_t> bytes = bytesof(z);
    std::size_t want = bytes.size() + extra;
    if (want < minsize)
        want = minsize;
    if (want == 0)
        want = 1;
    bytes.resize(want, 0);
    frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// What used and top must be for the digits of `n` as they are.
inline void exactbookkeeping(const longnumber& n, std::uint32_t& used, std::int32_t& top)
{
    used = 0;
    top = -1;
    for (std::uint32_t i = n.size; i > 0; --i) {
        if (n.digits[i - 1]) {
            used = i;
            int b = 7;
            while (!(n.digits[i - 1] >> b & 1))
                --b;
            top = static_cast<std::int32_t>(8 * (i - 1)) + b;
            break;
        }
    }
}

// Success when `counted` is set and `used` and `top` agree with the digits.
inline ::testing::AssertionResult bookkeepingexact(const longnumber& n)
{
    std::uint32_t used;
    std::int32_t top;
    exactbookkeeping(n, used, top);
    if (!n.counted)
        return ::testing::AssertionFailure() << "counted is false (used " << n.used << ", top " << n.top << ")";
    if (n.used != used || n.top != top)
        return ::testing::AssertionFailure() << "used " << n.used << " top " << n.top << ", digits say used "
                                             << used << " top " << top;
    return ::testing::AssertionSuccess();
}

// Success when `n` holds exactly `expected` with exact bookkeeping.
inline ::testing::AssertionResult holds(const longnumber& n, const mpz_class& expected)
{
    const mpz_class got = tompz(n);
    if (got != expected)
        return ::testing::AssertionFailure() << "value 0x" << got.get_str(16) << ", expected 0x" << expected.get_str(16);
    return bookkeepingexact(n);
}

inline mpz_class pow2(unsigned long k)
{
    mpz_class z;
    mpz_ui_pow_ui(z.get_mpz_t(), 2, k);
    return z;
}

// Zero, one, one-byte values, powers of two, all-ones words, and values one
// below and above each 32-bit word boundary (and the byte boundaries nearby),
// all of at most `maxbits` bits.
inline std::vector<mpz_class> edgepatterns(unsigned maxbits)
{
    std::vector<mpz_class> out;
    auto add = [&](const mpz_class& z) {
        if (z >= 0 && mpz_sizeinbase(z.get_mpz_t(), 2) <= maxbits)
            out.push_back(z);
    };
    add(0);
    add(1);
    for (unsigned v : {2u, 3u, 7u, 10u, 0x7Fu, 0x80u, 0xFEu, 0xFFu})
        add(v);
    for (unsigned k = 1; k <= maxbits; k += (k < 80 ? 1 : 31))
        add(pow2(k));
    for (unsigned w = 32; w <= maxbits; w += (w < 256 ? 32 : 352)) {
        const mpz_class p = pow2(w);
        add(p - 1);      // all-ones words
        add(p + 1);      // one above the word boundary
        add(p - 2);
        add(p - pow2(w - 32)); // a single all-ones top word over zero words
        add(p + pow2(w - 1));
    }
    for (unsigned k = 8; k <= maxbits && k <= 72; k += 8) {
        add(pow2(k) - 1);
        add(pow2(k) + 1);
    }
    return out;
}

// Random operands from a fixed seed.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t next() { return rng_(); }
    unsigned below(unsigned n) { return n ? static_cast<unsigned>(rng_() % n) : 0; }

    // Uniform random bits: a value below 2^bits with its top bit set (0 for bits 0).
    mpz_class exactbits(unsigned bits)
    {
        if (bits == 0)
            return 0;
        std::vector<std::uint8_t> bytes((bits + 7) / 8);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng_());
        mpz_class z;
        mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
        z &= pow2(bits) - 1;
        z |= pow2(bits - 1);
        return z;
    }

    // Runs of 0x00, 0xFF and random bytes, so that borrows and carries run
    // through many words.
    mpz_class runs(unsigned bits)
    {
        if (bits == 0)
            return 0;
        std::vector<std::uint8_t> bytes((bits + 7) / 8);
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned kind = below(3);
            const std::size_t len = 1 + below(12);
            for (std::size_t j = 0; j < len && i < bytes.size(); ++j, ++i)
                bytes[i] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<std::uint8_t>(rng_());
        }
        mpz_class z;
        mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
        z &= pow2(bits) - 1;
        z |= pow2(bits - 1);
        return z;
    }

    // A value of a random length from 0 to maxbits bits, random or in runs.
    mpz_class upto(unsigned maxbits)
    {
        const unsigned bits = below(maxbits + 1);
        return below(4) == 0 ? runs(bits) : exactbits(bits);
    }

    // `count` values: the edge patterns first, then random ones up to maxbits.
    std::vector<mpz_class> mixed(std::size_t count, unsigned maxbits)
    {
        std::vector<mpz_class> out = edgepatterns(maxbits);
        while (out.size() < count)
            out.push_back(upto(maxbits));
        return out;
    }

private:
    std::mt19937_64 rng_;
};

} // namespace gmpbridge
