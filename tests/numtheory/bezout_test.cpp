// Greatest common divisor, Bezout coefficients and modular inverses against
// GMP: the gcd itself, the identity a x + b y = g (mod a b), the ranges of
// the coefficients, and their exact values from the same Euclidean steps.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "numtheory/bezout.h"
#include "referee.h"

using namespace referee;
using gmpbridge::edgepatterns;

namespace {

// x is the coefficient of a and y that of b, both kept modulo a * b.
struct Coefficients {
    mpz_class g, x, y;
};

// The Euclidean steps with the coefficients kept modulo e = a b.
Coefficients euclid(const mpz_class& a, const mpz_class& b)
{
    const mpz_class e = a * b;
    // Before and after every round r0 = a s0 + b t0 and r1 = a s1 + b t1 (mod e). b must not be
    // zero, since the first step divides by it.
    mpz_class r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    mpz_class k = r0 / r1, c = r0 % r1;
    // For 12 and 18, e = 216: the first round swaps the two, the second gives remainder 6 with x =
    // 0 - 1 = 215 and y = 1. Then 12 % 6 = 0 ends the loop. If b divides a, the loop never runs
    // and the result is b, 0, 1.
    while (c != 0) {
        const mpz_class x = mod(s0 - k * s1, e);
        const mpz_class y = mod(t0 - k * t1, e);
        s0 = s1;
        s1 = x;
        t0 = t1;
        t1 = y;
        r0 = r1;
        r1 = c;
        k = r0 / r1;
        c = r0 % r1;
    }
    // r1 is the last remainder that was not zero, hence the gcd, and s1 and t1 belong to it.
    return {r1, s1, t1};
}

// The coefficient of a in the Euclidean steps on (m, a), modulo m.
mpz_class inverse(const mpz_class& a, const mpz_class& m)
{
    // Here r1 = u1 a (mod m) holds throughout. The coefficient of m is not needed, as its term
    // vanishes modulo m. For a = 3, m = 7 the first step gives 7 = 2 * 3 + 1 and u = 0 - 2 = 5,
    // and 3 * 5 = 15 = 1 (mod 7).
    mpz_class r0 = m, r1 = a, u0 = 0, u1 = 1;
    mpz_class k = r0 / r1, c = r0 % r1;
    while (c != 0) {
        const mpz_class u = mod(u0 - k * u1, m);
        u0 = u1;
        u1 = u;
        r0 = r1;
        r1 = c;
        k = r0 / r1;
        c = r0 % r1;
    }
    // Matters for m = 1, where u1 may still be the starting 1 and has to become 0.
    return mod(u1, m);
}

using BezoutFn = std::function<bool(longnumber&, longnumber&, longnumber&, longnumber&, longnumber&)>;

// The name goes into the failure texts, to tell which of the functions broke.
struct NamedBezout {
    const char* name;
    BezoutFn f;
};

// Both functions have to pass the same checks, down to the exact coefficients.
const NamedBezout bezouts[] = {
    {"Bezout", [](longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y) {
         return Bezout(a, b, g, x, y);
     }},
    {"Bezout_old", [](longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y) {
         return Bezout_old(a, b, g, x, y);
     }},
};

} // namespace

TEST(Bezout, WorkedExamples)
{
    struct Case {
        std::uint32_t a, b, g, x, y;
        bool result;
    };
    // The coefficients are reduced modulo a * b: for 240 and 46, 11031 stands for -9 modulo 11040,
    // and 240 * -9 + 46 * 47 = 2. An operand of zero makes the result false, yet g, x and y are
    // still set, with g the other operand.
    const Case table[] = {
        {3, 7, 1, 19, 1, true},   {7, 3, 1, 1, 19, true}, {12, 18, 6, 215, 1, true}, {6, 3, 3, 0, 1, true},
        {0, 5, 5, 0, 1, false},   {5, 0, 5, 1, 0, false}, {0, 0, 0, 0, 1, false},    {1, 1, 1, 0, 1, true},
        {1, 5, 1, 1, 0, true},    {5, 1, 1, 0, 1, true},  {3, 5, 1, 2, 14, true},    {240, 46, 2, 11031, 47, true},
    };
    for (const NamedBezout& f : bezouts) {
        for (const Case& c : table) {
            RecordingSink sink;
            LocalNum a(8), b(8), g(8), x(8), y(8);
            setint(a, c.a);
            setint(b, c.b);
            EXPECT_EQ(f.f(a, b, g, x, y), c.result) << f.name << "(" << c.a << ", " << c.b << ")";
            EXPECT_TRUE(holds(g, c.g)) << f.name << "(" << c.a << ", " << c.b << ")";
            EXPECT_TRUE(holds(x, c.x)) << f.name << "(" << c.a << ", " << c.b << ")";
            EXPECT_TRUE(holds(y, c.y)) << f.name << "(" << c.a << ", " << c.b << ")";
            EXPECT_TRUE(holds(a, c.a));
            EXPECT_TRUE(holds(b, c.b));
            EXPECT_TRUE(sink.messages.empty()) << f.name;
        }
    }
}

namespace {

// Checks one pair, neither of them zero. A failed ASSERT leaves only this function, so callers
// have to ask HasFatalFailure.
void checkbezout(const NamedBezout& f, const mpz_class& a, const mpz_class& b, Operands& rng)
{
    LocalNum x(8), y(8), g(8), cx(8), cy(8);
    load(x, a, rng);
    load(y, b, rng);
    ASSERT_TRUE(f.f(x, y, g, cx, cy)) << f.name << show(" a", a) << show(" b", b);
    const mpz_class e = a * b;
    mpz_class gcd;
    mpz_gcd(gcd.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    ASSERT_TRUE(holds(g, gcd)) << f.name << show(" a", a) << show(" b", b);
    const mpz_class u = value(cx), v = value(cy);
    // The identity holds only modulo e: for 3 and 7, 3 * 19 + 7 * 1 = 64, and 64 - 1 = 63 is a
    // multiple of 21.
    ASSERT_EQ(mod(a * u + b * v - gcd, e), 0) << f.name << show(" a", a) << show(" b", b);
    // With a = b = 1 the modulus is 1 and y comes out as 1, so the range cannot be asked for
    // there.
    ASSERT_TRUE(e == 1 || (u < e && v < e)) << f.name << show(" a", a) << show(" b", b);
    // Identity and range leave a choice: for 3 and 7, x = 5 and y = 19 would pass as well as 19
    // and 1. The comparison with euclid settles which pair is meant.
    const Coefficients expected = euclid(a, b);
    ASSERT_TRUE(holds(cx, expected.x)) << f.name << show(" a", a) << show(" b", b);
    ASSERT_TRUE(holds(cy, expected.y)) << f.name << show(" a", a) << show(" b", b);
    ASSERT_TRUE(holds(x, a));
    ASSERT_TRUE(holds(y, b));
}

// Draws until the value is not zero, because a zero operand makes Bezout return false and would
// have euclid divide by zero.
mpz_class nonzero(Operands& rng, unsigned bits, const std::vector<mpz_class>& edges)
{
    mpz_class z;
    do
        z = valueof(rng, bits, edges);
    while (z == 0);
    return z;
}

} // namespace

TEST(Bezout, AgreesWithGmp)
{
    RecordingSink sink;
    const auto edges = edgepatterns(4096);
    for (const NamedBezout& f : bezouts) {
        // Seeded anew for each function, so both are tried on the same operands.
        Operands rng(0x5eed0101);
        for (int i = 0; i < 100000; ++i) {
            const mpz_class a = nonzero(rng, euclidbits(rng, 4096), edges);
            const mpz_class b = nonzero(rng, euclidbits(rng, 4096), edges);
            if (rng.below(8) == 0) {
                // A common factor, so that the gcd is more than 1.
                const mpz_class c = nonzero(rng, rng.below(65), edges);
                checkbezout(f, a * c, b * c, rng);
            } else {
                checkbezout(f, a, b, rng);
            }
            // Stops at the first failing pair instead of repeating the failure through the
            // remaining rounds.
            if (HasFatalFailure())
                return;
        }
        // A few of full length.
        for (int i = 0; i < 4; ++i) {
            checkbezout(f, nonzero(rng, 4096, edges), nonzero(rng, 4096 - rng.below(64), edges), rng);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(GetModInv, WorkedExamplesAndMessages)
{
    struct Case {
        std::uint32_t a, m, x;
        bool result;
        std::vector<RecordedMessage> messages;
    };
    // x is the coefficient modulo a * m and not reduced modulo m: 3 mod 7 gives 19, which is 5
    // modulo 7. With one operand zero the gcd is the other one, so 0 mod 9 counts as not
    // relatively prime, while 0 mod 1 and 1 mod 0 have gcd 1 and report the error in Bezout.
    const Case table[] = {
        {3, 7, 19, true, {}},
        {6, 9, 0, false, {news("this and modul not relative prime in get_mod_inv,\n invalid result!")}},
        {0, 9, 0, false, {news("this and modul not relative prime in get_mod_inv,\n invalid result!")}},
        {0, 1, 0, false, {news("Error in Bezout")}},
        {1, 0, 1, false, {news("Error in Bezout")}},
        {10, 7, 68, true, {}}, // 10 * 68 = 680 = 1 (mod 7)
    };
    for (const Case& c : table) {
        RecordingSink sink;
        LocalNum a(8), x(8), m(8);
        setint(a, c.a);
        setint(m, c.m);
        EXPECT_EQ(get_mod_inv(a, x, m), c.result) << c.a << " mod " << c.m;
        // For operands with a common factor x is left unchecked. Reading messages[0] relies on
        // every failing row naming a message.
        if (c.result || c.messages[0].text == "Error in Bezout") {
            EXPECT_TRUE(holds(x, c.x)) << c.a << " mod " << c.m;
        }
        EXPECT_EQ(sink.messages, c.messages) << c.a << " mod " << c.m;
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(m, c.m));
    }
}

TEST(GetModInv, InvertsCoprimeNumbers)
{
    RecordingSink sink;
    Operands rng(0x5eed0102);
    const auto edges = edgepatterns(2048);
    // Counts the successes, so that the final check can show the branch with an inverse was not a
    // rare one.
    int inverted = 0;
    for (int i = 0; i < 100000; ++i) {
        const mpz_class a = nonzero(rng, euclidbits(rng, 2048), edges);
        const mpz_class m = nonzero(rng, euclidbits(rng, 2048), edges);
        mpz_class gcd;
        mpz_gcd(gcd.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
        LocalNum x(8), aa(8), mm(8);
        load(aa, a, rng);
        load(mm, m, rng);
        // Pairs with a common factor leave a message, which must not be charged to the next pair.
        sink.clear();
        const bool r = get_mod_inv(aa, x, mm);
        ASSERT_EQ(r, gcd == 1) << show("a", a) << show(" m", m);
        if (r) {
            ++inverted;
            ASSERT_TRUE(holds(x, euclid(a, m).x)) << show("a", a) << show(" m", m);
            // Both sides are reduced, since for m = 1 the expected 1 is itself 0.
            ASSERT_EQ(mod(a * value(x), m), mod(mpz_class(1), m)) << show("a", a) << show(" m", m);
            ASSERT_TRUE(sink.messages.empty());
        } else {
            ASSERT_EQ(sink.texts(),
                      std::vector<std::string>{"this and modul not relative prime in get_mod_inv,\n invalid result!"});
        }
    }
    EXPECT_GT(inverted, 50000);
}

TEST(Invmodul, WorkedExamples)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t a, m, x;
        bool result;
    };
    // Unlike get_mod_inv the result is reduced modulo m, and a common factor is no failure: a x is
    // then the gcd modulo m, as in 6 * 8 = 48 = 3 (mod 9). Only a zero operand returns false.
    const Case table[] = {
        {3, 7, 5, true}, {10, 7, 5, true}, {6, 9, 8, true}, {0, 7, 0, false}, {7, 0, 1, false},
        {7, 7, 1, true}, {1, 1, 0, true},  {1, 2, 1, true}, {5, 1, 0, true},  {14, 7, 0, true},
    };
    for (const Case& c : table) {
        LocalNum a(8), x(8), m(8);
        setint(a, c.a);
        setint(m, c.m);
        EXPECT_EQ(invmodul(a, x, m), c.result) << c.a << " mod " << c.m;
        EXPECT_TRUE(holds(x, c.x)) << c.a << " mod " << c.m;
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(m, c.m));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Invmodul, AgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0103);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < 100000; ++i) {
        const mpz_class m = nonzero(rng, euclidbits(rng), edges);
        const unsigned mbits = static_cast<unsigned>(mpz_sizeinbase(m.get_mpz_t(), 2));
        // Two draws in three ask for as many bits as m has, the rest for an independent length.
        const mpz_class a = nonzero(rng, rng.below(3) == 0 ? euclidbits(rng) : mbits, edges);
        LocalNum aa(8), x(8), mm(8);
        load(aa, a, rng);
        load(mm, m, rng);
        ASSERT_TRUE(invmodul(aa, x, mm)) << show("a", a) << show(" m", m);
        mpz_class gcd;
        mpz_gcd(gcd.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
        const mpz_class u = value(x);
        ASSERT_TRUE(u < m || m == 1) << show("a", a) << show(" m", m);
        // The gcd is reduced too, because it equals m when m divides a, and both sides are then 0.
        ASSERT_EQ(mod(a * u, m), mod(gcd, m)) << show("a", a) << show(" m", m);
        ASSERT_TRUE(holds(x, inverse(a, m))) << show("a", a) << show(" m", m);
        // mpz_invert yields a defined result only where an inverse exists, so other pairs rest on
        // the checks above.
        if (gcd == 1 && m > 1) {
            mpz_class inv;
            mpz_invert(inv.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
            ASSERT_EQ(u, inv);
        }
        ASSERT_TRUE(holds(aa, a));
        ASSERT_TRUE(holds(mm, m));
    }
    EXPECT_TRUE(sink.messages.empty());
}
