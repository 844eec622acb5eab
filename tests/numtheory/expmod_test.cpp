// Modular powers for prime, composite and even moduli and for exponents above
// the modulus, square roots modulo primes of the form 4k + 3, and the
// Chinese-remainder record, against GMP.
#include <gtest/gtest.h>

#include <vector>

#include "numtheory/expmod.h"
#include "referee.h"

using namespace referee;
using gmpbridge::edgepatterns;

namespace {

// Compares modular powers, square roots modulo a prime and arithmetic on Chinese-remainder records
// with GMP and with tables of fixed results. powercheck loads a PowerCase into long numbers, runs
// expmodul and checks the result flag, the power, the untouched inputs and the storage; the table
// test and both random power tests go through it. The root and record tests load their operands
// themselves and compare in place. A RecordingSink set up before the calls collects the messages
// they report, and the tests then demand an empty list or the exact texts. Random operands come
// from fixed seeds, so a failing case can be repeated.
struct PowerCase {
    mpz_class a, e, m;
};

// Checks expmodul(a, e, m) against GMP, with its result and the unchanged
// exponent and modulus.
::testing::AssertionResult powercheck(const PowerCase& c, Operands& rng)
{
    LocalNum a(8), e(8), m(8);
    load(a, c.a, rng);
    load(e, c.e, rng);
    load(m, c.m, rng);
    const bool r = expmodul(a, e, m);
    // Exponent 0 is set apart because expmodul then leaves 1 without reducing it, whereas GMP
    // gives 0 for a zeroth power modulo 1.
    const mpz_class expected = c.e == 0 ? mpz_class(1) : powm(c.a, c.e, c.m);
    // The flag says that a power was formed from a base that is not a multiple of m, not that the
    // power is nonzero: 2^3 mod 8 gives true with 0, 8^3 mod 8 gives false with 0, and 2^0 mod 8
    // gives false with 1.
    const bool expectedresult = c.e != 0 && mod(c.a, c.m) != 0;
    // A lambda, so that the operands are turned into text only for a case that fails.
    auto failure = [&] {
        return ::testing::AssertionFailure() << show("a", c.a) << show(" e", c.e) << show(" m", c.m) << ": ";
    };
    if (r != expectedresult)
        return failure() << "result " << r;
    if (auto h = holds(a, expected); !h)
        return failure() << h.message();
    if (!holds(e, c.e) || !holds(m, c.m))
        return failure() << "exponent or modulus changed";
    // Only a true result promises room for the whole modulus. With m = 497, which takes two bytes,
    // the size must be at least 2 even if the power fits in one.
    if (r && a->size < m->used)
        return failure() << "result storage " << a->size << " below the modulus' length";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Expmodul, WorkedExamples)
{
    RecordingSink sink;
    // The numbers are texts because the last modulus, 0x100000000, needs 33 bits.
    struct Case {
        const char* a;
        const char* e;
        const char* m;
        const char* power;
        bool result;
    };
    // Some rows by hand: 2^10 = 1024 = 113 * 9 + 7, so 7. For 3^12 mod 7 the exponent is a
    // multiple of 6, so 1. In the last row the base is -1 modulo 2^32 and the exponent is odd, so
    // the power is -1 again, which is 0xFFFFFFFF.
    const Case table[] = {
        {"4", "13", "497", "445", true},
        {"5", "0", "7", "1", false},
        {"0", "0", "7", "1", false},
        {"0", "5", "7", "0", false},
        {"7", "5", "7", "0", false},
        {"14", "5", "7", "0", false},
        {"3", "12", "7", "1", true}, // prime modulus: as with the exponent reduced
        {"3", "4", "7", "4", true},
        {"2", "10", "9", "7", true},  // composite modulus, exponent above m - 1
        {"2", "3", "8", "0", true},   // the power, not the base, is a multiple of m
        {"3", "100", "1024", "977", true},
        {"5", "3", "1", "0", false},
        {"5", "0", "1", "1", false}, // no power formed: 1 even modulo 1
        {"0xFFFFFFFF", "0xFFFFFFFF", "0x100000000", "0xFFFFFFFF", true},
    };
    for (const Case& c : table) {
        Operands rng(1);
        const PowerCase p{fromstring(c.a), fromstring(c.e), fromstring(c.m)};
        EXPECT_TRUE(powercheck(p, rng));
        // powercheck derives its expectations from GMP and a rule for the flag; this second run
        // uses the literal columns, so an error in that rule would show as well. Fresh numbers are
        // needed because expmodul overwrites its base.
        LocalNum a(8), e(8), m(8);
        gmpbridge::frommpz(a, p.a);
        gmpbridge::frommpz(e, p.e);
        gmpbridge::frommpz(m, p.m);
        EXPECT_EQ(expmodul(a, e, m), c.result) << c.a << "^" << c.e << " mod " << c.m;
        EXPECT_TRUE(holds(a, fromstring(c.power))) << c.a << "^" << c.e << " mod " << c.m;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Expmodul, ZeroModulusReportsTheDivision)
{
    RecordingSink sink;
    // m is never set: the test relies on a new LocalNum holding zero, and confirms it after the
    // call.
    LocalNum a(8), e(8), m(8);
    setint(a, 3);
    setint(e, 5);
    EXPECT_FALSE(expmodul(a, e, m));
    EXPECT_TRUE(holds(a, 0));
    EXPECT_TRUE(holds(m, 0));
    // The message names the division because the modulus is first used to reduce the base; the
    // base ends as zero and the flag is false.
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("Division by 0 in lonumodulo_qqq")});
}

TEST(Expmodul, SharedRecordsAreReadBeforeTheBaseIsOverwritten)
{
    RecordingSink sink;
    {
        LocalNum a(8), m(8);
        setint(a, 3);
        setint(m, 1000);
        // The base receives the power, so an exponent in the same record must be read first. If
        // the reduced or partly built power were taken as the exponent, 27 would not come out.
        expmodul(a, a, m); // 3^3
        EXPECT_TRUE(holds(a, 27));
    }
    {
        LocalNum a(8), e(8);
        setint(a, 10);
        setint(e, 2);
        // Here the base is also the modulus, so writing the result destroys the modulus. Only the
        // value is checked, since nothing of the old 10 can remain.
        EXPECT_FALSE(expmodul(a, e, a)); // 10 is a multiple of itself
        EXPECT_TRUE(holds(a, 0));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Expmodul, AgreesWithGmpOnSmallModuli)
{
    // Moduli up to 128 bits of every kind (30 % up to 8 bits, 35 % up to 24,
    // 30 % up to 64), exponents up to 256 bits (70 % up to 16, 25 % up to
    // 64), so also far above the modulus.
    RecordingSink sink;
    Operands rng(0x5eed0201);
    const auto edges = edgepatterns(256);
    for (int i = 0; i < 100000; ++i) {
        PowerCase c;
        // Drawn again while the modulus is zero, which neither GMP nor the flag rule in powercheck
        // can take. Moving on to the next prime turns a zero into 2, but doubling leaves it zero.
        do {
            const unsigned kind = rng.below(20);
            const unsigned bits = 1 + rng.below(kind < 6 ? 8 : kind < 13 ? 24 : kind < 19 ? 64 : 128);
            c.m = valueof(rng, bits, edges);
            // One quarter of the draws become primes and a third of the rest are doubled, so
            // another quarter is certain to be even. Doubling can add one bit to the length drawn
            // above.
            if (rng.below(4) == 0) {
                mpz_nextprime(c.m.get_mpz_t(), c.m.get_mpz_t());
            } else if (rng.below(3) == 0) {
                c.m *= 2; // even moduli
            }
        } while (c.m == 0);
        c.a = valueof(rng, rng.below(160), edges);
        const unsigned kind = rng.below(20);
        c.e = valueof(rng, rng.below(kind < 14 ? 17 : kind < 19 ? 65 : 257), edges);
        ASSERT_TRUE(powercheck(c, rng));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Expmodul, AgreesWithGmpOnLargeModuli)
{
    // Costly: a k-bit exponent costs about 1.5 k products of the modulus'
    // length. Short exponents at every length, a few full ones.
    RecordingSink sink;
    Operands rng(0x5eed0202);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < 150; ++i) {
        PowerCase c;
        if (i % 5 == 0) {
            c.m = primeof(rng, 129 + rng.below(1024 - 128)); // finding larger primes costs GMP too much
        } else {
            do
                c.m = valueof(rng, 129 + rng.below(4096 - 128), edges);
            while (c.m == 0);
        }
        // The base may be up to 63 bits longer than the modulus, so the first reduction gets real
        // work as well as bases already below m.
        c.a = valueof(rng, rng.below(static_cast<unsigned>(mpz_sizeinbase(c.m.get_mpz_t(), 2)) + 64), edges);
        c.e = valueof(rng, rng.below(17), edges);
        ASSERT_TRUE(powercheck(c, rng));
    }
    for (unsigned bits : {512u, 1024u, 2048u}) {
        for (int i = 0; i < 2; ++i) {
            PowerCase c;
            c.m = rng.exactbits(bits);
            if (i == 0)
                mpz_nextprime(c.m.get_mpz_t(), c.m.get_mpz_t());
            c.a = rng.exactbits(bits);
            // The first round takes a quarter of the modulus' bits, the second three quarters: for
            // 512 bits that is 128 and then 384. The first round is also the one with a prime
            // modulus.
            c.e = rng.exactbits(bits / 4 + (i ? bits : 0) / 2);
            ASSERT_TRUE(powercheck(c, rng));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(ExpmodulSize, SetsTheStorageAroundThePower)
{
    RecordingSink sink;
    LocalNum a(8), e(8), m(8), r(8);
    setint(a, 4);
    setint(e, 13);
    setint(m, 497); // 445 = 0x1BD
    EXPECT_TRUE(expmodul_size(r, a, e, m, 40));
    EXPECT_EQ(r->size, 40u);
    EXPECT_TRUE(holds(r, 445));
    EXPECT_TRUE(holds(a, 4));
    // The size argument wins over the value: 445 is 0x1BD, and one byte of storage leaves 0xBD =
    // 189, still with a true result.
    EXPECT_TRUE(expmodul_size(r, a, e, m, 1)); // keeps the low byte only
    EXPECT_EQ(r->size, 1u);
    EXPECT_TRUE(holds(r, 0xBD));

    LocalNum s(8);
    // In this variant the base comes first and the result second, the reverse of expmodul_size.
    // Three bytes are enough for 445, so nothing is cut off.
    EXPECT_TRUE(expmodul_presize(a, s, e, m, 3));
    EXPECT_TRUE(holds(s, 445));
    EXPECT_TRUE(holds(a, 4));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Sqrtmodul, WorkedExamples)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t a, p;
        int which;
        bool result;
        std::uint32_t root;
    };
    // The root is a^((p+1)/4): for 2 modulo 7 that is 2^2 = 4, and 7 - 4 = 3 is the other. which =
    // 0 asks for the larger, another value for the smaller. 3 is no square modulo 7, yet root is
    // overwritten with 5. Moduli 13 and 12 do not have the form 4k + 3, so the 77 set beforehand
    // stays.
    const Case table[] = {
        {2, 7, 0, true, 4},  {2, 7, 1, true, 3},   {3, 7, 0, false, 5}, {0, 7, 0, true, 0},
        {0, 7, 1, true, 0},  {1, 3, 0, true, 2},   {1, 3, 1, true, 1},  {4, 11, 0, true, 9},
        {4, 11, 5, true, 2}, {2, 13, 0, false, 77}, {2, 12, 0, false, 77},
    };
    for (const Case& c : table) {
        LocalNum a(8), p(8), root(8);
        setint(a, c.a);
        setint(p, c.p);
        setint(root, 77);
        EXPECT_EQ(sqrtmodul(a, p, root, c.which), c.result) << c.a << " mod " << c.p << " which " << c.which;
        EXPECT_TRUE(holds(root, c.root)) << c.a << " mod " << c.p << " which " << c.which;
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(p, c.p));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Sqrtmodul, AgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0203);
    for (int i = 0; i < 2000; ++i) {
        const unsigned bits = i < 1900 ? 3 + rng.below(62) : 65 + rng.below(256);
        // About half of the primes leave 1 modulo 4, where sqrtmodul has no root to offer, so
        // drawing goes on until the remainder is 3.
        mpz_class p;
        do
            p = primeof(rng, bits);
        while (mpz_fdiv_ui(p.get_mpz_t(), 4) != 3);
        const mpz_class a = mod(rng.exactbits(bits), p);
        const int which = static_cast<int>(rng.below(3));
        LocalNum aa(8), pp(8), root(8);
        load(aa, a, rng);
        load(pp, p, rng);
        const bool r = sqrtmodul(aa, pp, root, which);
        // The Legendre symbol of zero is 0 and not 1, but zero is its own root and counts as a
        // square.
        const bool square = a == 0 || mpz_legendre(a.get_mpz_t(), p.get_mpz_t()) == 1;
        ASSERT_EQ(r, square) << show("a", a) << show(" p", p);
        const mpz_class x = value(root);
        // Holds for non-squares too: whatever is left in root stays below p.
        ASSERT_LT(x, p);
        if (square) {
            ASSERT_EQ(mod(x * x, p), a) << show("a", a) << show(" p", p);
            // The roots x and p - x add up to an odd number, so exactly one lies above (p - 1) /
            // 2. For p = 7 the half is 3, and of the roots 3 and 4 only 4 exceeds it. Zero has a
            // single root, so which cannot matter there.
            const mpz_class half = (p - 1) / 2;
            if (a != 0) {
                ASSERT_EQ(which == 0, x > half) << show("a", a) << show(" p", p) << " which " << which;
            }
        }
        ASSERT_TRUE(holds(root, x));
        ASSERT_TRUE(holds(aa, a));
        ASSERT_TRUE(holds(pp, p));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Crt, InitFillsTheRecord)
{
    struct Case {
        std::uint32_t x, a, b;
        std::uint32_t xp, xq, n, p, q, qinv, phi;
    };
    // The record puts the smaller prime in p whichever way the primes are passed, so the first two
    // rows agree. For 7 with 3 and 5: xp = 7 mod 3 = 1, xq = 7 mod 5 = 2, qinv = 2 because 5 * 2 =
    // 10 = 1 (mod 3), and phi = 2 * 4 = 8.
    const Case table[] = {
        {7, 5, 3, 1, 2, 15, 3, 5, 2, 8},
        {7, 3, 5, 1, 2, 15, 3, 5, 2, 8},
        {100, 11, 13, 1, 9, 143, 11, 13, 6, 120}, // 13 * 6 = 78 = 1 (mod 11)
        {1000, 2, 3, 0, 1, 6, 2, 3, 1, 2},
    };
    for (const Case& c : table) {
        RecordingSink sink;
        LocalNum x(8), a(8), b(8);
        setint(x, c.x);
        setint(a, c.a);
        setint(b, c.b);
        crtctx ctx;
        crtinit(ctx, x, a, b);
        EXPECT_TRUE(holds(ctx.xp, c.xp)) << c.x << " " << c.a << " " << c.b;
        EXPECT_TRUE(holds(ctx.xq, c.xq));
        EXPECT_TRUE(holds(ctx.n, c.n));
        EXPECT_TRUE(holds(ctx.p, c.p));
        EXPECT_TRUE(holds(ctx.q, c.q));
        EXPECT_TRUE(holds(ctx.qinv, c.qinv));
        EXPECT_TRUE(holds(ctx.phi, c.phi));
        EXPECT_TRUE(holds(x, c.x));
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(b, c.b));
        crtfree(ctx);
        EXPECT_EQ(ctx.xp.digits, nullptr);
        EXPECT_EQ(ctx.phi.digits, nullptr);
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Crt, EqualPrimesAreReported)
{
    RecordingSink sink;
    LocalNum x(8), a(8), b(8);
    setint(x, 7);
    setint(a, 5);
    setint(b, 5);
    LocalCrt ctx(x, a, b);
    // 5 has no inverse modulo 5, so qinv cannot be formed. That is only reported: the primes and
    // their product are filled in all the same.
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("error in determining modular inverse")});
    EXPECT_TRUE(holds(ctx->p, 5));
    EXPECT_TRUE(holds(ctx->q, 5));
    EXPECT_TRUE(holds(ctx->n, 25));
}

TEST(Crt, ReinitReleasesAndFreeReleasesOnce)
{
    RecordingSink sink;
    LocalNum x(8), a(8), b(8);
    setint(x, 7);
    setint(a, 5);
    setint(b, 3);
    crtctx ctx;
    crtinit(ctx, x, a, b);
    setint(x, 8);
    crtinit(ctx, x, a, b); // the first numbers are released, not leaked
    EXPECT_TRUE(holds(ctx.xp, 2));
    crtfree(ctx);
    EXPECT_TRUE(sink.messages.empty());
    crtfree(ctx); // a second release is refused, number by number
    // One message for each of the seven numbers in the record: xp, xq, n, p, q, qinv and phi.
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>(7, {"Message:", "Error destructing\n longnumber"}));
}

TEST(Crt, WorkedPowers)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t x, e, a, b, power;
    };
    // 3^8 mod 15 shows why phi must not be taken off blindly: 8 is phi(15), yet the power is 6,
    // not 1, because its residues are 0 modulo 3 and 1 modulo 5.
    const Case table[] = {
        {7, 3, 5, 3, 13}, {7, 3, 3, 5, 13}, {7, 0, 3, 5, 1},  {0, 5, 3, 5, 0},  {15, 5, 3, 5, 0},
        {7, 16, 3, 5, 1}, // exponent above n
        {3, 2, 3, 5, 9},  {3, 4, 3, 5, 6},   {3, 8, 3, 5, 6}, // 3 divides x: its residue stays zero
        {10, 4, 5, 7, 25}, {2, 1, 2, 3, 2},
    };
    for (const Case& c : table) {
        LocalNum x(8), e(8), a(8), b(8);
        setint(x, c.x);
        setint(e, c.e);
        setint(a, c.a);
        setint(b, c.b);
        // Unlike expmodul, this returns true for exponent 0 and for a base that is a multiple of
        // n, as the rows with 7^0 and 15^5 show.
        EXPECT_TRUE(expmodul_crt(x, e, a, b));
        EXPECT_TRUE(holds(x, c.power)) << c.x << "^" << c.e << " mod " << c.a << "*" << c.b;
        EXPECT_TRUE(holds(e, c.e));
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(b, c.b));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Crt, AgreesWithExpmodulAndGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0204);
    struct Size {
        unsigned bits;
        int count;
        bool withexpmodul;
    };
    const Size sizes[] = {{64, 60, true}, {128, 30, true}, {256, 10, true}, {512, 3, false}, {1024, 1, false}};
    for (const Size& s : sizes) {
        for (int i = 0; i < s.count; ++i) {
            const mpz_class p = primeof(rng, s.bits - rng.below(8));
            mpz_class q;
            // Equal primes would have no qinv, so q is drawn until it differs.
            do
                q = primeof(rng, s.bits - rng.below(8));
            while (q == p);
            const mpz_class n = p * q;
            const unsigned nbits = static_cast<unsigned>(mpz_sizeinbase(n.get_mpz_t(), 2));
            mpz_class x = rng.exactbits(rng.below(nbits + 1));
            if (i % 7 == 3)
                x = p * rng.exactbits(8); // shares a factor with n
            // Every fifth exponent is 8 bits longer than n; the others have from 1 to nbits bits.
            const mpz_class e = rng.exactbits(i % 5 == 4 ? nbits + 8 : rng.below(nbits) + 1);
            const mpz_class expected = powm(x, e, n);

            LocalNum xx(8), ee(8), pp(8), qq(8);
            load(xx, x, rng);
            load(ee, e, rng);
            load(pp, p, rng);
            load(qq, q, rng);
            ASSERT_TRUE(expmodul_crt(xx, ee, pp, qq));
            ASSERT_TRUE(holds(xx, expected)) << show("x", x) << show(" e", e) << show(" p", p) << show(" q", q);
            // The result keeps room for n in whole bytes, rounded up: 121 bits need 16.
            ASSERT_GE(xx->size, (nbits + 7) / 8);
            ASSERT_TRUE(holds(ee, e));
            ASSERT_TRUE(holds(pp, p));
            ASSERT_TRUE(holds(qq, q));

            // The same through the record's own steps.
            LocalNum out(8), xx2(8);
            load(xx2, x, rng);
            {
                // The primes go in the other way round than above, so the record must order them
                // itself. qinv is therefore expected as the inverse of the larger modulo the
                // smaller.
                LocalCrt ctx(xx2, qq, pp);
                ASSERT_TRUE(holds(ctx->qinv, [&] {
                    mpz_class inv;
                    const mpz_class& small = p < q ? p : q;
                    const mpz_class& large = p < q ? q : p;
                    mpz_invert(inv.get_mpz_t(), large.get_mpz_t(), small.get_mpz_t());
                    return inv;
                }()));
                // Joining before any power must give back x mod n. It must also leave the residues
                // intact, since crtpow works on them next.
                crtjoin(ctx, out);
                ASSERT_TRUE(holds(out, mod(x, n))) << "join without power";
                crtpow(ctx, ee);
                crtjoin(ctx, out);
                ASSERT_TRUE(holds(out, expected));
            }
            if (s.withexpmodul) {
                LocalNum y(8), nn(8);
                load(y, x, rng);
                load(nn, n, rng);
                // The flag is dropped on purpose: it is false when x is a multiple of n, although
                // the power 0 is right.
                expmodul(y, ee, nn);
                ASSERT_TRUE(holds(y, value(out)));
            } else {
                // A full power of the whole modulus costs seconds here: the
                // two paths meet on a short exponent instead.
                const mpz_class shortexp = rng.exactbits(1 + rng.below(32));
                LocalNum y(8), nn(8), es(8), viacrt(8);
                load(y, x, rng);
                load(viacrt, x, rng);
                load(nn, n, rng);
                load(es, shortexp, rng);
                expmodul(y, es, nn);
                ASSERT_TRUE(expmodul_crt(viacrt, es, pp, qq));
                ASSERT_TRUE(holds(viacrt, value(y))) << show("x", x) << show(" e", shortexp);
                ASSERT_TRUE(holds(y, powm(x, shortexp, n)));
            }
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Crt, ResidueWiseArithmetic)
{
    RecordingSink sink;
    Operands rng(0x5eed0205);
    for (int i = 0; i < 500; ++i) {
        const unsigned bits = 8 + rng.below(i < 450 ? 120 : 500);
        const mpz_class p = primeof(rng, bits);
        mpz_class q;
        do
            q = primeof(rng, bits + rng.below(4));
        while (q == p);
        const mpz_class n = p * q;
        const mpz_class x = rng.exactbits(rng.below(2 * bits + 8));
        const mpz_class y = rng.exactbits(rng.below(2 * bits + 8));
        LocalNum xx(8), yy(8), pp(8), qq(8), out(8);
        load(xx, x, rng);
        load(yy, y, rng);
        load(pp, p, rng);
        load(qq, q, rng);
        struct Op {
            const char* name;
            bool (*f)(crtctx&, crtctx&);
            mpz_class expected;
        };
        // A difference below zero is expected as its residue in 0 to n - 1. With n = 15, 2 - 5
        // gives 12: the residues are 0 modulo 3 and 2 modulo 5, and they join to 12.
        const Op ops[] = {
            {"crtadd", crtadd, mod(x + y, n)},
            {"crtsubtr", crtsubtr, mod(x - y, n)},
            {"crtmul", crtmul, mod(x * y, n)},
        };
        for (const Op& op : ops) {
            // Both records are built anew for each operation, because the result replaces the
            // residues of the first.
            LocalCrt cx(xx, pp, qq), cy(yy, pp, qq);
            ASSERT_TRUE(op.f(cx, cy));
            crtjoin(cx, out);
            ASSERT_TRUE(holds(out, op.expected)) << op.name << show(" x", x) << show(" y", y) << show(" p", p)
                                                 << show(" q", q);
            const mpz_class& small = p < q ? p : q;
            // The second operand must come through unchanged; its residue modulo the smaller prime
            // is compared as a sample.
            ASSERT_TRUE(holds(cy->xp, mod(y, small))) << op.name;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}
