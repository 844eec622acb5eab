// New key pairs, checked with GMP: sizes, primes, exponents and state.
#include <gtest/gtest.h>

#include "publickey/keygen.h"
#include "publickey/keystrength.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

namespace {

using gmpbridge::tompz;

unsigned bitsof(const mpz_class& z) { return static_cast<unsigned>(mpz_sizeinbase(z.get_mpz_t(), 2)); }

TEST(Keygen, KeyOfExactSizeWithPrimesAndInverseAtState3)
{
    RecordingSink sink;
    // The callback's prime number is the index, so slots 1 and 2 count the reports for each prime
    // and slot 0 only spares a shift.
    int calls[3] = {0, 0, 0};
    KeygenResult result = KeygenResult::failed;
    const auto key = generatekey(wxS("me"), wxS("Me Myself"), 1025, [&](int prime, std::uint64_t) {
        ++calls[prime];
        return true;
    }, &result);
    // Fatal on purpose, since everything below dereferences key.
    ASSERT_TRUE(key);
    EXPECT_EQ(result, KeygenResult::done);
    EXPECT_TRUE(sink.messages.empty()); // not even the warning about rand()
    EXPECT_EQ(key->state, 3);
    EXPECT_EQ(key->id, wxS("me"));
    EXPECT_EQ(key->name, wxS("Me Myself"));
    const mpz_class p = tompz(key->p), q = tompz(key->q), n = tompz(key->n), e = tompz(key->e), d = tompz(key->d);
    EXPECT_EQ(e, 65537);
    EXPECT_EQ(n, p * q);
    EXPECT_EQ(bitsof(n), 1025u);
    EXPECT_EQ(bitsof(p), 513u);
    EXPECT_EQ(bitsof(q), 512u);
    for (const mpz_class* prime : {&p, &q}) {
        EXPECT_GT(mpz_probab_prime_p(prime->get_mpz_t(), 30), 0);
        // With the two top bits set, p is at least 1.5 * 2^512 and q at least 1.5 * 2^511. Their
        // product is then at least 2.25 * 2^1023, above 2^1024, which guarantees the full 1025
        // bits.
        EXPECT_TRUE(mpz_tstbit(prime->get_mpz_t(), bitsof(*prime) - 2)); // the second bit from the top
        mpz_class g;
        const mpz_class less = *prime - 1;
        // e has an inverse modulo phi only if it shares no factor with p - 1 or q - 1.
        mpz_gcd(g.get_mpz_t(), e.get_mpz_t(), less.get_mpz_t());
        EXPECT_EQ(g, 1);
    }
    EXPECT_NE(p, q);
    const mpz_class phi = (p - 1) * (q - 1);
    EXPECT_EQ(mpz_class(e * d % phi), 1);
    EXPECT_LT(d, phi);
    EXPECT_EQ(key->blosiz, 128u); // 129 bytes of modulus, less one
    EXPECT_EQ(keyweakness(*key), wxString()); // a new key is one the programs take
    EXPECT_GE(calls[1], 1);
    EXPECT_GE(calls[2], 1);
}

TEST(Keygen, RefusesSizesOutOfRangeAndStopsWhenAsked)
{
    for (const std::uint32_t bits : {0u, 1023u, 8193u}) {
        // Starts at a value the refusal must overwrite, so an untouched result fails the test.
        KeygenResult result = KeygenResult::done;
        EXPECT_FALSE(generatekey(wxS("x"), wxS(""), bits, {}, &result)) << bits;
        EXPECT_EQ(result, KeygenResult::badbits) << bits;
    }
    KeygenResult result = KeygenResult::done;
    std::uint64_t seen = 0;
    EXPECT_FALSE(generatekey(wxS("x"), wxS(""), 2048, [&](int prime, std::uint64_t tried) {
        seen = tried;
        // False at the third candidate for the first prime, or at the first report for the second,
        // so finding a prime early still ends in stopped.
        return prime == 1 && tried < 3;
    }, &result));
    EXPECT_EQ(result, KeygenResult::stopped);
    EXPECT_LE(seen, 3u);
}

} // namespace
