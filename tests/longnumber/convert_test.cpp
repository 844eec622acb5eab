// Binary and raw text, the floating conversions and the leading-bit
// extractors: the exact texts and messages of the edge cases, GMP as the
// referee of values, and long double arithmetic as the referee of the
// floating results.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "longnumber/convert.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;

namespace {

// mpz_sizeinbase reports 1 for zero, so zero is split off and counts as 0 bits. Otherwise this is
// the exact bit length: 255 gives 8, 256 gives 9.
unsigned bitsof(const mpz_class& z)
{
    return z == 0 ? 0 : static_cast<unsigned>(mpz_sizeinbase(z.get_mpz_t(), 2));
}

// The exact integer value of a finite, non-negative, integral long double.
mpz_class exactvalue(long double x)
{
    if (x == 0)
        return 0;
    int exponent = 0;
    const long double fraction = std::frexp(x, &exponent); // x = fraction * 2^exponent
    constexpr int digits = std::numeric_limits<long double>::digits;
    static_assert(digits <= 64, "the mantissa is taken as one 64-bit word");
    // frexp leaves the fraction in [0.5, 1), so scaling it by the mantissa width gives a whole
    // number and the cast drops nothing. With 64 digits, x = 258 has exponent 9 and becomes the
    // word 258 * 2^55; the shift of 9 - 64 = -55 below brings back 258.
    const auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, digits));
    mpz_class z;
    // mpz_class has no constructor from unsigned long long, so the mantissa goes in as one word in
    // native byte order with no nail bits.
    mpz_import(z.get_mpz_t(), 1, -1, sizeof mantissa, 0, 0, &mantissa);
    const int shift = exponent - digits;
    if (shift >= 0)
        z <<= static_cast<unsigned>(shift);
    else
        z >>= static_cast<unsigned>(-shift); // only zero bits go (x is integral)
    return z;
}

// The binary text of z built from GMP's digits: a space after each bit whose
// index is a multiple of 8.
std::string binaryof(const mpz_class& z)
{
    if (z == 0)
        return "0";
    const std::string digits = z.get_str(2);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        // Digit i stands for bit size - 1 - i. Bit 0 counts as a multiple of 8, so a nonzero text
        // ends in a space: the nine digits of 258 get one after bit 8 and one after bit 0, "1
        // 00000010 ". Zero returned earlier and has none.
        if ((digits.size() - 1 - i) % 8 == 0)
            out += ' ';
    }
    return out;
}

} // namespace

TEST(Tobinary, EdgeValuesAndGmpDigits)
{
    struct Case {
        mpz_class value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0"},          {1, "1 "},         {5, "101 "},
        {258, "1 00000010 "}, {0x80, "10000000 "}, {256, "1 00000000 "},
        {0xFFFF, "11111111 11111111 "},
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 3);
        // The string starts non-empty to show that tobinary replaces its content instead of
        // appending.
        wxString text = "old";
        RecordingSink sink;
        EXPECT_TRUE(tobinary(n, text));
        EXPECT_EQ(text.utf8_string(), c.text) << c.value.get_str();
        EXPECT_TRUE(sink.messages.empty());
    }
    Operands ops(11);
    for (int i = 0; i < 200; ++i) {
        // The last ten rounds draw from sizes up to the limit itself. A larger bound here would
        // produce values that tobinary refuses, and the assertion below would fail.
        const mpz_class z = ops.upto(i < 190 ? 300 : 8 * binarymaxbytes);
        LocalNum n(8);
        frommpz(n, z, ops.below(4));
        wxString text;
        ASSERT_TRUE(tobinary(n, text));
        EXPECT_EQ(text.utf8_string(), binaryof(z));
    }
}

TEST(Tobinary, RefusesMoreThanItsLimit)
{
    for (unsigned bytes : {binarymaxbytes, binarymaxbytes + 1}) {
        LocalNum n(8);
        // 2^(8 * bytes - 1) sets the top bit of the top byte, so the value fills exactly that many
        // bytes and its text has no shortened first group. Each byte then gives 8 digits and a
        // space, which is the 9 * bytes checked below.
        frommpz(n, pow2(8 * bytes - 1));
        wxString text = "unchanged";
        RecordingSink sink;
        const bool done = tobinary(n, text);
        if (bytes == binarymaxbytes) {
            EXPECT_TRUE(done);
            EXPECT_EQ(text.length(), 9u * bytes);
            EXPECT_TRUE(sink.messages.empty());
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(text, "unchanged");
            EXPECT_EQ(sink.messages, newsonly({"number too large\nfor wxString"}));
        }
    }
}

TEST(Totext, GivesTheBytesAsCharactersUpToTheFirstZero)
{
    struct Case {
        std::u32string loaded; // through fromwide
        std::u32string text;
    };
    const std::vector<Case> cases = {
        {U"abc", U"abc"},
        {U"\u00e9t\u00e9 \u00ff", U"\u00e9t\u00e9 \u00ff"}, // Latin-1 letters keep their codes
        {U"\u0131x", U"1x"},                              // only the low 8 bits were loaded
        {U"a\u0100b", U"a"},                               // U+0100 loads a zero byte
        {U"abc\u0100\u0100", U"abc"},                      // zero bytes at the top
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        wxString loaded;
        for (char32_t ch : c.loaded)
            loaded += wxUniChar(static_cast<unsigned>(ch));
        // The first character lands in the lowest byte, so trailing U+0100 characters become zero
        // bytes at the top of the number, while one in the middle cuts the text short.
        fromwide(n, loaded);
        wxString expected;
        for (char32_t ch : c.text)
            expected += wxUniChar(static_cast<unsigned>(ch));
        // Just the value 1 shows the text as a message; 0 and 2 stay silent. The three calls share
        // one record, so totext must leave its value fit to be read again.
        for (std::uint8_t show : {0, 1, 2}) {
            wxString text = "old";
            RecordingSink sink;
            EXPECT_EQ(totext(n, text, show), 1);
            EXPECT_EQ(text, expected);
            if (show == 1)
                ASSERT_EQ(sink.messages, newsonly({expected.utf8_string()}));
            else
                EXPECT_TRUE(sink.messages.empty());
            EXPECT_EQ(n->size, n->used + 1);
            EXPECT_TRUE(gmpbridge::bookkeepingexact(n));
        }
    }
    LocalNum zero(8);
    wxString text = "old";
    // An empty number is a success too: the old text is cleared, and the storage shrinks to the
    // single spare byte.
    EXPECT_EQ(totext(zero, text, 0), 1);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(zero->size, 1u);
}

TEST(Fromreal, EdgeValues)
{
    struct Case {
        long double x;
        bool done;
        mpz_class value;
        std::uint32_t size; // 0: not checked
    };
    const long double two64 = std::ldexp(1.0L, 64);
    // Values below 65536 leave the 8 bytes of storage alone. From 65536 on, the storage is set to
    // the used bytes plus one: 65536 takes 3 bytes and gets 4, 2^64 takes 9 and gets 10. Refused
    // inputs leave the zero record untouched, and -0.5 is refused although cutting off its
    // fraction would give 0.
    const std::vector<Case> cases = {
        {3.7L, true, 3, 8},
        {0.0L, true, 0, 8},
        {0.999L, true, 0, 8},
        {65535.99L, true, 65535, 8},
        {65536.0L, true, 65536, 4},
        {65536.5L, true, 65536, 4},
        {16777216.0L, true, 16777216, 5},
        {16777215.0L, true, 16777215, 4},
        {two64, true, pow2(64), 10},
        {two64 - 1, true, pow2(64) - 1, 9},
        {std::ldexp(1.0L, 1023), true, pow2(1023), 129},
        {std::ldexp(1.0L, 1024), true, pow2(1024), 130}, // past the range of a double
        {LDBL_MAX, true, exactvalue(LDBL_MAX), 2049},
        {-1.0L, false, 0, 8},
        {-0.5L, false, 0, 8},
        {std::numeric_limits<long double>::infinity(), false, 0, 8},
        {std::numeric_limits<long double>::quiet_NaN(), false, 0, 8},
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        RecordingSink sink;
        EXPECT_EQ(fromreal(n, c.x), c.done) << static_cast<double>(c.x);
        EXPECT_TRUE(holds(n, c.value)) << static_cast<double>(c.x);
        if (c.size) {
            EXPECT_EQ(n->size, c.size) << static_cast<double>(c.x);
        }
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Fromreal, RandomValuesOverTheWholeRange)
{
    Operands ops(12);
    for (int i = 0; i < 2000; ++i) {
        const int exponent = static_cast<int>(ops.below(i < 1500 ? 200 : 16384));
        // The shift binds before the OR, so the top bit is set and the mantissa lies in [2^63,
        // 2^64). Scaled by exponent - 64, it gives a value from 2^(exponent - 1) up to 2^exponent;
        // exponent 0 yields values below 1.
        const auto mantissa = static_cast<long double>(ops.next() | 1ull << 63);
        const long double x = std::ldexp(mantissa, exponent - 64) + (ops.below(2) ? 0.25L : 0.0L);
        // Where long double has a narrower exponent range, the scaling can overflow to infinity,
        // which fromreal refuses.
        if (!std::isfinite(x))
            continue;
        // exactvalue needs an integral argument, hence the floor. It is taken from x after the
        // quarter was added, so any rounding in that addition is in the expected value as well.
        const mpz_class expected = exactvalue(std::floor(x));
        LocalNum n(8);
        ASSERT_TRUE(fromreal(n, x));
        ASSERT_TRUE(holds(n, expected)) << exponent;
        if (expected >= 65536) {
            EXPECT_EQ(n->size, n->used + 1);
        }
    }
}

TEST(Fromreal, ShrinkingALargerValueWarnsOfTheTruncation)
{
    LocalNum n(8);
    frommpz(n, pow2(200));
    RecordingSink sink;
    // 2^200 occupies 26 bytes and 70000 needs 3, so the storage drops to 4. Cutting into used
    // bytes brings the warning, yet the conversion succeeds; the table above shrinks a zero record
    // from 8 to 4 without one.
    EXPECT_TRUE(fromreal(n, 70000.0L));
    EXPECT_TRUE(holds(n, 70000));
    EXPECT_EQ(n->size, 4u);
    EXPECT_EQ(sink.messages, newsonly({"warning: longnum truncated"}));
}

TEST(Toreal, EdgeValues)
{
    struct Case {
        mpz_class value;
        bool done;
        long double expected;
    };
    const std::vector<Case> cases = {
        {1, true, 1.0L},
        {258, true, 258.0L},
        {0x010001, true, 65537.0L}, // a zero byte does not end the sum
        {pow2(40) + 1, true, std::ldexp(1.0L, 40) + 1},
        {pow2(64), true, std::ldexp(1.0L, 64)},
        {pow2(64) - 1, true, std::ldexp(1.0L, 64) - 1},
        {pow2(1023), true, std::ldexp(1.0L, 1023)},
        {pow2(1024) - 1, true, std::ldexp(1.0L, 1024)}, // 128 bytes, rounded up
        {pow2(1024), false, 0},                         // 129 bytes
        {0, false, 0},
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 5);
        // -7 is no possible result, so finding it afterwards proves that a refusal, for zero or
        // for more than 128 bytes, did not write to out.
        long double out = -7;
        RecordingSink sink;
        EXPECT_EQ(toreal(n, out), c.done) << c.value.get_str(16);
        EXPECT_EQ(out, c.done ? c.expected : -7.0L) << c.value.get_str(16);
        // The storage is trimmed to used + 1 even when the conversion is refused.
        EXPECT_EQ(n->size, n->used + 1);
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Toreal, RandomValuesAgreeWithLongDoubleWithinOneUnit)
{
    Operands ops(13);
    const std::vector<mpz_class> edges = gmpbridge::edgepatterns(1024);
    std::vector<mpz_class> values(edges.begin(), edges.end());
    while (values.size() < 3000)
        values.push_back(ops.upto(1024));
    constexpr int digits = std::numeric_limits<long double>::digits;
    for (const mpz_class& z : values) {
        // toreal refuses zero and values of more than 1024 bits, so neither belongs in the
        // assertion below.
        if (z == 0 || bitsof(z) > 1024)
            continue;
        LocalNum n(8);
        frommpz(n, z, ops.below(3));
        long double out = 0;
        ASSERT_TRUE(toreal(n, out));
        const mpz_class got = exactvalue(out);
        if (bitsof(z) <= static_cast<unsigned>(digits)) {
            EXPECT_EQ(got, z);
        } else {
            mpz_class diff = got - z;
            mpz_abs(diff.get_mpz_t(), diff.get_mpz_t());
            // For a value of b bits, 2^(b - digits) is the weight of the last mantissa bit. A
            // 100-bit number with a 64-digit mantissa may be off by 2^36.
            EXPECT_LE(diff, pow2(bitsof(z) - digits)) << z.get_str(16);
        }
    }
}

TEST(Todouble, ValuesAndTheNotice)
{
    {
        LocalNum zero(8);
        RecordingSink sink;
        // Zero is converted without the notice that the nonzero values below bring.
        EXPECT_EQ(todouble(zero), 0.0);
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(zero->size, 1u);
    }
    struct Case {
        mpz_class value;
        double expected;
    };
    // In the last case an overflowed weight times a zero byte would be NaN in IEEE arithmetic; the
    // result must still be infinity.
    const std::vector<Case> cases = {
        {258, 258.0},
        {pow2(53) - 1, 9007199254740991.0},
        {pow2(64), std::ldexp(1.0, 64)},
        {pow2(53) + 1, std::ldexp(1.0, 53)}, // summed upward: 1 + 2^53 rounds to even
        {pow2(1023), std::ldexp(1.0, 1023)},
        {pow2(1024), std::numeric_limits<double>::infinity()},
        {pow2(1600) + 1, std::numeric_limits<double>::infinity()}, // zero bytes past the range
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 2);
        RecordingSink sink;
        EXPECT_EQ(todouble(n), c.expected) << c.value.get_str(16);
        EXPECT_EQ(sink.messages, newsonly({"longnumber converted"}));
    }
    Operands ops(14);
    for (int i = 0; i < 500; ++i) {
        // Adding 1 keeps zero out, so the relative bound below is never zero.
        const mpz_class z = ops.upto(1000) + 1;
        LocalNum n(8);
        frommpz(n, z);
        RecordingSink sink;
        const double got = todouble(n);
        const double exact = mpz_get_d(z.get_mpz_t()); // truncated toward zero
        // The bound of 2^-50 of the value leaves room for several roundings in the byte sum and
        // for GMP's truncation.
        EXPECT_LE(std::fabs(got - exact), std::ldexp(std::fabs(exact), -50)) << z.get_str(16);
    }
}

TEST(Lead, EdgeValues)
{
    struct Case {
        mpz_class value;
        std::uint32_t out16;
        int scale16;
        std::uint32_t out31;
        int scale31;
    };
    // The scale is the number of low bits dropped. 0x123456 has 21 bits, so lead16 drops 5 and
    // returns 0x91A2, while lead31 returns it whole with scale 0.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0},
        {1, 1, 0, 1, 0},
        {0xFFFF, 0xFFFF, 0, 0xFFFF, 0},
        {0x10000, 0x8000, 1, 0x10000, 0},
        {0x123456, 0x91A2, 5, 0x123456, 0},
        {0x7FFFFFFF, 0xFFFF, 15, 0x7FFFFFFF, 0},
        {0x80000000u, 0x8000, 16, 0x40000000, 1},
        {0xFFFFFFFFu, 0xFFFF, 16, 0x7FFFFFFF, 1},
        {pow2(32), 0x8000, 17, 0x40000000, 2},
        {pow2(40) - 1, 0xFFFF, 24, 0x7FFFFFFF, 9},
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 1);
        std::uint32_t out = 7;
        EXPECT_EQ(lead16(n, out), c.scale16) << c.value.get_str(16);
        EXPECT_EQ(out, c.out16) << c.value.get_str(16);
        out = 7;
        EXPECT_EQ(lead31(n, out), c.scale31) << c.value.get_str(16);
        EXPECT_EQ(out, c.out31) << c.value.get_str(16);
    }
}

TEST(Lead, RandomValuesLieWithinTheirBracket)
{
    Operands ops(15);
    for (const mpz_class& z : ops.mixed(3000, 2048)) {
        LocalNum n(8);
        frommpz(n, z, ops.below(3));
        std::uint32_t out = 0;
        const int s16 = lead16(n, out);
        const mpz_class lo16 = mpz_class(out) << static_cast<unsigned>(s16);
        // The dropped bits are cut off, not rounded: z lies at or above out * 2^scale and below
        // (out + 1) * 2^scale.
        EXPECT_TRUE(lo16 <= z && z < (mpz_class(out + 1) << static_cast<unsigned>(s16))) << z.get_str(16);
        if (z >= 0x10000) {
            EXPECT_TRUE(out >= 0x8000 && out <= 0xFFFF);
        }
        const int s31 = lead31(n, out);
        const mpz_class lo31 = mpz_class(out) << static_cast<unsigned>(s31);
        EXPECT_TRUE(lo31 <= z && z < (mpz_class(out + 1) << static_cast<unsigned>(s31))) << z.get_str(16);
        EXPECT_LT(out, 1u << 31);
        // For values this long the result must use all 31 bits, so bit 30 is set; shorter values
        // may come back whole and small.
        if (bitsof(z) > 32) {
            EXPECT_GE(out, 1u << 30);
        }
    }
}
