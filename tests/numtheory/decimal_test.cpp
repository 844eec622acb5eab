// Decimal text of a longnumber, with GMP as referee.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numtheory/decimal.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;

namespace {

std::string decimal(longnumber& n)
{
    // Starts with a text that is no number, so a call that reports success without writing is
    // noticed.
    wxString out = wxS("untouched");
    EXPECT_TRUE(todecimal(n, out));
    return out.utf8_string();
}

// The road of repeated division by ten, as an independent oracle.
std::string bytenths(const longnumber& n)
{
    LocalNum w;
    LocalNum ten;
    LocalNum r;
    // The division replaces w by its quotient, so the work is done on a copy and n stays as it is.
    copynum(w, n);
    setint(ten, 10);
    std::string digits;
    // The loop runs at least once, so zero gives "0" and not an empty text.
    do {
        divnum_qqq(w, ten, r);
        // Digits arrive from the last to the first, so each goes in front: 255 builds "5", "55",
        // "255".
        digits.insert(digits.begin(), static_cast<char>('0' + r->digits[0]));
    } while (recount(w) != 0);
    return digits;
}

} // namespace

TEST(Decimal, SmallValues)
{
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},       {1, "1"},         {9, "9"},          {10, "10"},
                          {255, "255"},   {256, "256"},     {1000000000, "1000000000"},
                          {999999999, "999999999"},        {4294967295u, "4294967295"}};
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum n;
        setint(n, c.value);
        EXPECT_EQ(decimal(n), c.text);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Decimal, KeepsTheValueAndTrimsTheStorage)
{
    RecordingSink sink;
    LocalNum n(40);
    // Low byte first: 0x39 + 0x30 * 256 = 57 + 12288 = 12345.
    n->digits[0] = 0x39;
    n->digits[1] = 0x30;
    n->counted = 0; // stale: counted afresh
    EXPECT_EQ(decimal(n), "12345");
    // Two bytes in use and one spare: the storage of a value is trimmed to used + 1.
    EXPECT_EQ(n->size, 3u);
    EXPECT_TRUE(holds(n, 12345));

    // Zero keeps its storage.
    LocalNum z(40);
    EXPECT_EQ(decimal(z), "0");
    EXPECT_EQ(z->size, 40u);
    EXPECT_TRUE(sink.messages.empty());
}

// A zero whose count takes in zero bytes on top, as feistelnum leaves a block
// that enciphered to zero: one digit, and trimmed like any value.
TEST(Decimal, ZeroCountedWithBytesOnTop)
{
    RecordingSink sink;
    LocalNum n(44);
    n->used = 44;
    // Marks the 44 zero bytes as counted, so used is taken at its word at first. The result is
    // trimmed to 0 + 1 bytes, unlike the plain zero above.
    n->counted = 1;
    EXPECT_EQ(decimal(n), "0");
    EXPECT_EQ(n->size, 1u);
    EXPECT_EQ(n->used, 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Decimal, SixtyFiveByteHash)
{
    std::vector<std::uint8_t> hash(65);
    for (std::size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<std::uint8_t>(0xC3 ^ (31 * i));
    LocalNum n;
    frombytes(n, hash.data(), 65);
    mpz_class z;
    // Order -1 with words of one byte reads the lowest byte first, as frombytes does.
    mpz_import(z.get_mpz_t(), 65, -1, 1, 0, 0, hash.data());
    const std::string text = decimal(n);
    EXPECT_EQ(text, z.get_str(10));
    EXPECT_EQ(text, bytenths(n));
    // The top byte is 0x03 and not zero, so all 65 bytes count, plus the spare one.
    EXPECT_EQ(n->size, 66u);

    std::fill(hash.begin(), hash.end(), 0xFF); // the longest: 157 digits
    frombytes(n, hash.data(), 65);
    EXPECT_EQ(decimal(n).size(), 157u);
}

TEST(Decimal, SizeLimit)
{
    RecordingSink sink;
    LocalNum n;
    std::vector<std::uint8_t> bytes(13606, 0xFF);
    frombytes(n, bytes.data(), 13606);
    mpz_class z;
    mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
    const std::string text = decimal(n);
    EXPECT_EQ(text.size(), 32767u); // the most a text may hold
    EXPECT_EQ(text, z.get_str(10));
    EXPECT_TRUE(sink.messages.empty());

    // The smallest number of 13607 bytes. It too would have 32767 digits, so the limit goes by the
    // length in bytes and not by the digits.
    bytes.assign(13607, 0);
    bytes.back() = 1;
    frombytes(n, bytes.data(), 13607);
    // A refusal must leave the caller's text alone.
    wxString out = wxS("kept");
    EXPECT_FALSE(todecimal(n, out));
    EXPECT_EQ(out, wxS("kept"));
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{{"News:", "number too large\nfor wxString"}}));
    EXPECT_EQ(n->size, 13607u); // refused: not trimmed
}

TEST(Decimal, AgreesWithGmp)
{
    RecordingSink sink;
    gmpbridge::Operands ops(5150);
    const std::vector<mpz_class> values = ops.mixed(3000, 4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const mpz_class& z = values[i];
        LocalNum n;
        frommpz(n, z, ops.below(9));
        ASSERT_EQ(decimal(n), z.get_str(10));
        ASSERT_TRUE(holds(n, z));
        // Zero is left out because it may keep its storage.
        if (sgn(z)) {
            ASSERT_EQ(n->size, n->used + 1);
        }
        // The oracle needs a whole division for each digit, so it checks only a sample of shorter
        // values.
        if (i % 100 == 0 && mpz_sizeinbase(z.get_mpz_t(), 2) < 600) {
            ASSERT_EQ(bytenths(n), z.get_str(10));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Revstr, ReversesInPlace)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The last pair mixes characters of two, one and three UTF-8 bytes: the order of characters is
    // reversed, not that of the bytes, which would no longer be valid UTF-8.
    const Case cases[] = {{"abc", "cba"}, {"abcd", "dcba"}, {"", ""}, {"a", "a"},
                          {"ab", "ba"}, {"\xC3\xA4x\xE2\x82\xAC", "\xE2\x82\xACx\xC3\xA4"}};
    for (const Case& c : cases) {
        wxString text = wxString::FromUTF8(c.in);
        revstr(text);
        EXPECT_EQ(text.utf8_string(), c.out);
    }
}
