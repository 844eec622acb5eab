// The diagnostic power: agreement with expmodul and GMP for every modulus
// and exponent, silence when both paths agree, and through the fault seam a
// disagreement that passes (reported once, the step formed again, the right
// power) and one that persists (reported once, false, the base as given).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numtheory/expmod.h"
#include "numtheory/referee.h"
#include "numtheory/slidefac.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;

namespace {

// The defaulted equality compares name and value, so matching two lists of these checks the order
// of the dumps as well as their content.
struct Dumped {
    std::string name;
    mpz_class value;
    bool operator==(const Dumped&) const = default;
};

// A dumper that keeps what it was given.
struct RecordingDumper {
    std::vector<Dumped> dumps;
    // The returned function holds a pointer to this object, so the recorder must stay alive and in
    // place for as long as slidefac may call it.
    slidedumper get()
    {
        // The number is converted during the call, so what slidefac does with n afterwards can't
        // change the record.
        return [this](const wxString& name, longnumber& n) { dumps.push_back({name.utf8_string(), tompz(n)}); };
    }
};

// Makes the older path's result wrong: its lowest bit flipped.
void spoil(longnumber& old)
{
    frommpz(old, tompz(old) ^ 1);
}

// Digits without a prefix: the failure text adds its own 0x, while the expected report needs the
// bare digits.
std::string hex(const mpz_class& z)
{
    return z.get_str(16);
}

struct Power {
    mpz_class a, e, m;
};

// Fixed cases come first, then seeded random ones until there are count in all.
std::vector<Power> powers(std::uint64_t seed, int count)
{
    Operands ops(seed);
    // The first row catches an exponent reduced modulo m - 1: 14 would become 0 and the power 1,
    // but 2^14 mod 15 is 4.
    std::vector<Power> out = {
        {2, 14, 15},                 // e >= m - 1 for a composite modulus: no reduction may happen
        {3, 6, 7},                   // e = m - 1 for a prime
        {5, 100, 12},                // an even modulus, e far above it
        {7, 1, 2},
        {3, pow2(64), pow2(64) + 1}, // an all-ones tail of words
        {pow2(100) - 1, 65537, pow2(90)},
    };
    while (static_cast<int>(out.size()) < count) {
        // Nine moduli in ten have 2 to 161 bits, the rest 2 to 513, which keeps the run short.
        const unsigned mbits = 2 + ops.below(ops.below(10) ? 160 : 512);
        mpz_class m = ops.below(4) ? ops.exactbits(mbits) : referee::primeof(ops, mbits);
        // The base may be up to 16 bits longer than the modulus, so it often has to be reduced
        // first.
        const mpz_class a = ops.upto(mbits + 16);
        // Adding 1 keeps the exponent off zero, which is one of the short cases tested separately.
        const mpz_class e = 1 + ops.upto(ops.below(4) ? mbits + 8 : 24);
        out.push_back({a, e, m});
    }
    return out;
}

} // namespace

TEST(Slidefac, AgreesWithExpmodulAndGmpAndStaysSilent)
{
    for (const Power& p : powers(41, 300)) {
        // b is a second copy of the base, because slidefac leaves its result in a and expmodul
        // needs the same start.
        LocalNum a(8), e(8), m(8), b(8);
        frommpz(a, p.a, 2);
        frommpz(b, p.a, 2);
        frommpz(e, p.e, 1);
        frommpz(m, p.m, 3);
        RecordingDumper dumper;
        RecordingSink sink;
        const std::string what = "0x" + hex(p.a) + " ^ 0x" + hex(p.e) + " mod 0x" + hex(p.m);
        const bool done = slidefac(a, e, m, dumper.get());
        // The result is held against expmodul and not against true, since a random base can be a
        // multiple of its modulus and both then return false.
        EXPECT_EQ(done, expmodul(b, e, m)) << what;
        const mpz_class expected = referee::powm(p.a, p.e, p.m);
        ASSERT_TRUE(holds(a, expected)) << what;
        EXPECT_EQ(tompz(b), expected) << what;
        EXPECT_EQ(tompz(e), p.e);
        EXPECT_EQ(tompz(m), p.m);
        EXPECT_TRUE(sink.messages.empty()) << what;
        EXPECT_TRUE(dumper.dumps.empty()) << what;
    }
}

TEST(Slidefac, TheShortCasesAsExpmodul)
{
    // In these cases false does not mean that a was left alone: a still receives the listed 0 or
    // 1. The values are written out because GMP can't referee them all: it gives 0 for 5^0 mod 1,
    // where 1 is expected here, and it can't take a zero modulus.
    struct Case {
        mpz_class a, e, m, result;
        bool done;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {5, 0, 7, 1, false, {}},   // e = 0: a := 1
        {5, 0, 1, 1, false, {}},
        {14, 3, 7, 0, false, {}},  // a multiple of m: a := 0
        {0, 3, 7, 0, false, {}},
        {5, 3, 1, 0, false, {}},   // everything is a multiple of 1
        {5, 3, 0, 0, false, {"Division by 0 in lonumodulo_qqq"}},
    };
    for (const Case& c : cases) {
        LocalNum a(8), e(8), m(8), b(8);
        frommpz(a, c.a);
        frommpz(b, c.a);
        frommpz(e, c.e);
        frommpz(m, c.m);
        RecordingDumper dumper;
        RecordingSink sink;
        EXPECT_EQ(slidefac(a, e, m, dumper.get()), c.done);
        EXPECT_TRUE(holds(a, c.result));
        EXPECT_EQ(sink.messages, newsonly(c.messages));
        // Without this, the division message of the zero modulus would be counted again for
        // expmodul.
        sink.clear();
        EXPECT_EQ(expmodul(b, e, m), c.done);
        EXPECT_EQ(tompz(b), c.result);
        EXPECT_EQ(sink.messages, newsonly(c.messages));
    }
}

TEST(Slidefac, AProductThatDisagreesOnceIsReportedAndFormedAgain)
{
    // 0b1011: the product of bit 3 fails its first try.
    const mpz_class base = 123456789, exponent = 11, modulus = mpz_class("1000000000000000003");
    LocalNum a(8), e(8), m(8);
    frommpz(a, base);
    frommpz(e, exponent);
    frommpz(m, modulus);
    std::vector<int> tries;
    ScopedSlideFault fault([&](slidestep step, std::int32_t bit, int attempt, longnumber& old) {
        if (step == slidestep::product && bit == 3) {
            tries.push_back(attempt);
            if (attempt == 0)
                spoil(old);
        }
    });
    RecordingDumper dumper;
    RecordingSink sink;
    EXPECT_TRUE(slidefac(a, e, m, dumper.get()));
    EXPECT_TRUE(holds(a, referee::powm(base, exponent, modulus)));
    EXPECT_EQ(sink.messages, newsonly({"error found"}));
    // Attempts count from 0, and the list shows that the step ended with the first try that
    // agreed.
    EXPECT_EQ(tries, (std::vector<int>{0, 1}));
    // A product that disagrees gives only the short message; the dumps belong to the squares.
    EXPECT_TRUE(dumper.dumps.empty());
}

TEST(Slidefac, ASquareThatDisagreesOnceIsReportedDumpedAndFormedAgain)
{
    // Bit 2 is set: forming its square again must not repeat its product.
    const mpz_class base = 987654321, exponent = 0b10110101, modulus = mpz_class("340282366920938463463374607431768211507");
    LocalNum a(8), e(8), m(8);
    frommpz(a, base);
    frommpz(e, exponent);
    frommpz(m, modulus);
    ScopedSlideFault fault([&](slidestep step, std::int32_t bit, int attempt, longnumber& old) {
        if (step == slidestep::square && bit == 2 && attempt == 0)
            spoil(old);
    });
    RecordingDumper dumper;
    RecordingSink sink;
    EXPECT_TRUE(slidefac(a, e, m, dumper.get()));
    EXPECT_TRUE(holds(a, referee::powm(base, exponent, modulus)));

    // The bits are taken from the lowest up, so at bit 2 the running factor is base^4 and its
    // square base^8.
    const mpz_class before = referee::powm(base, 4, modulus); // the square of bit 2
    const mpz_class square = referee::mod(before * before, modulus);
    const std::string report = hex(before) + "<-letzter sfac in hex \n" + hex(square) + "<- _q slidefac \n" +
                               hex(square ^ 1) + "<- old slidefac \n" + hex(modulus) + "<- Modul in hex";
    EXPECT_EQ(sink.messages, newsonly({report}));
    // The second dump holds the undisturbed square; the spoiled value appears only in the message.
    EXPECT_EQ(dumper.dumps, (std::vector<Dumped>{
                                {"faktor.bin", before}, {"falschergebnis.bin", square}, {"modul.bin", modulus}}));
}

TEST(Slidefac, ADisagreementThatPersistsEndsWithFalseAndOneReport)
{
    for (slidestep which : {slidestep::product, slidestep::square}) {
        // Bits 0, 2 and 3 are set, so bit 2 has both a product and, with bit 3 still to come, a
        // square. One exponent thus serves both rounds of the loop.
        const mpz_class base = 31337, exponent = 0b1101, modulus = 1000003;
        LocalNum a(8), e(8), m(8);
        frommpz(a, base, 2);
        frommpz(e, exponent);
        frommpz(m, modulus);
        int tries = 0;
        ScopedSlideFault fault([&](slidestep step, std::int32_t bit, int, longnumber& old) {
            if (step == which && bit == 2) {
                ++tries;
                spoil(old);
            }
        });
        RecordingDumper dumper;
        RecordingSink sink;
        EXPECT_FALSE(slidefac(a, e, m, dumper.get()));
        EXPECT_TRUE(holds(a, base));
        EXPECT_EQ(tompz(e), exponent);
        EXPECT_EQ(tompz(m), modulus);
        // The first try plus sliderepeats further ones, all spoiled, before slidefac gives up.
        EXPECT_EQ(tries, 1 + sliderepeats);
        ASSERT_EQ(sink.messages.size(), 1u);
        if (which == slidestep::product) {
            EXPECT_EQ(sink.messages, newsonly({"error found"}));
            EXPECT_TRUE(dumper.dumps.empty());
        } else {
            // One set of three files for the whole run of failures, not one for each try.
            EXPECT_EQ(dumper.dumps.size(), 3u);
        }
    }
}

TEST(Slidefac, TheBaseMayBeTheExponentOrTheModulus)
{
    LocalNum a(8), m(8);
    setint(a, 1000);
    setint(m, 77);
    // 1000 is 12 * 77 + 76, so the base is -1 modulo 77 and its even power is 1. Both paths agree
    // here, so an empty dumper is enough.
    EXPECT_TRUE(slidefac(a, a, m, {}));
    EXPECT_TRUE(holds(a, referee::powm(1000, 1000, 77)));
    setint(a, 1000);
    EXPECT_FALSE(slidefac(a, m, a, {})); // a mod a is zero
    EXPECT_TRUE(holds(a, 0));
}
