// The constant-time private powers against the powers they stand in for,
// and against GMP.
#include <gtest/gtest.h>

#include "numtheory/expmod.h"
#include "publickey/privatepower.h"
#include "publickey/testkeys.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

namespace {

using gmpbridge::tompz;
using testkeys::Num;

TEST(PrivatePower, SameValuesAsExpmodulAndExpmodulCrt)
{
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 9);
    gmpbridge::Operands rng(4);
    // The edges of the range, then bases not below n, then multiples of one prime, which are zero
    // modulo that prime and so have no inverse modulo n.
    std::vector<mpz_class> bases = {0, 1, 2, k.n - 1, k.n, k.n + 5, k.p, k.q, k.p * 3};
    for (int i = 0; i < 12; ++i)
        bases.push_back(rng.exactbits(testkeys::shortbits - 1 - static_cast<unsigned>(i)));
    // p - 1 is zero when reduced modulo p - 1, yet base p raised to it must stay 0 modulo p, not
    // become 1. Base 0 with exponent 0 gives 1.
    const std::vector<mpz_class> exponents = {k.d, 0, 1, 65537, k.p - 1, (k.p - 1) * (k.q - 1), rng.exactbits(700)};
    for (const mpz_class& b : bases) {
        for (const mpz_class& e : exponents) {
            SCOPED_TRACE(b.get_str(16) + " ^ " + e.get_str(16));
            mpz_class want;
            mpz_powm(want.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), k.n.get_mpz_t());
            // Each power overwrites its first argument, so every call gets its own copy of the
            // base.
            Num x(b), y(b), ex(e), n(k.n), p(k.p), q(k.q);
            privatepower(x, ex, n);
            expmodul(y, ex, n);
            EXPECT_EQ(tompz(x), tompz(y));
            EXPECT_EQ(tompz(x), want);
            EXPECT_TRUE(gmpbridge::bookkeepingexact(x));

            Num c(b), r(b);
            privatepower_crt(c, ex, p, q);
            expmodul_crt(r, ex, p, q);
            EXPECT_EQ(tompz(c), tompz(r));
            // Equal values could still differ in stored length, so the size is compared too.
            EXPECT_EQ(c.get().size, r.get().size);
            EXPECT_TRUE(gmpbridge::bookkeepingexact(c));
        }
    }
}

// The numbers kept from one call to the next belong to one p, q and d: two
// keys in turns, the same primes with another exponent, the primes given in
// the other order, and primes without an inverse (reported on every call,
// as expmodul_crt reports them) between them.
TEST(PrivatePower, CrtKeepsNothingAcrossKeys)
{
    const testkeys::Key k1 = testkeys::make(testkeys::shortbits, 9);
    const testkeys::Key k2 = testkeys::make(testkeys::shortbits, 10);
    struct Case {
        mpz_class p, q, d;
        bool coprime;
    };
    const mpz_class five(5);
    const std::vector<Case> cases = {{k1.p, k1.q, k1.d, true},  {k2.p, k2.q, k2.d, true}, {k1.p, k1.q, k1.d, true},
                                     {k1.p, k1.q, k1.d + 2, true}, {k1.q, k1.p, k1.d, true}, {five, five, 3, false},
                                     {five, five, 3, false},       {k1.p, k1.q, k1.d, true}, {k1.p, k1.p, k1.d, false}};
    gmpbridge::Operands rng(5);
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const mpz_class base = rng.exactbits(testkeys::shortbits - 2);
            Num x(base), y(base), d(c.d), p(c.p), q(c.q);
            RecordingSink ours;
            if (i == 1 && c.coprime)
                forgetprivatepower(); // what a key's destructor does: the next call starts afresh
            privatepower_crt(x, d, p, q);
            const std::vector<RecordedMessage> got = ours.messages;
            ours.clear();
            expmodul_crt(y, d, p, q);
            EXPECT_EQ(got, ours.messages);
            EXPECT_EQ(got.empty(), c.coprime);
            EXPECT_EQ(tompz(x), tompz(y));
            EXPECT_EQ(x.get().size, y.get().size);
            EXPECT_EQ(tompz(p), c.p);
            EXPECT_EQ(tompz(d), c.d);
        }
    }
}

TEST(PrivatePower, EvenAndTinyModuliTakeTheOrdinaryPower)
{
    // Modulus 1 leaves only 0; modulo 10 the base ends in 9 and the exponent is odd, so the result
    // is 9.
    for (const unsigned long m : {1ul, 2ul, 10ul, 1ul << 40, 97ul}) {
        Num x{mpz_class(123456789)}, y{mpz_class(123456789)}, e{mpz_class(77)}, n{mpz_class(m)};
        privatepower(x, e, n);
        expmodul(y, e, n);
        EXPECT_EQ(tompz(x), tompz(y)) << m;
    }
}

} // namespace
