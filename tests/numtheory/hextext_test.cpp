// Hexadecimal text and the text readers: the exact messages and results of
// the edge cases, GMP as referee on random values, round trips, and the fast
// readers against a plain reader that adds one digit times its power of the
// base at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "longnumber/estimate.h"
#include "numtheory/decimal.h"
#include "numtheory/hextext.h"
#include "numtheory/modular.h"
#include "numtheory/referee.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;

namespace {

// The readers digit by digit from the end of the text: t := digit times the
// running power of the base, acc := acc + t, the power times the base.
bool plainread(longnumber& n, const wxString& text, unsigned base)
{
    if (text.empty()) {
        shownews(tr(wxS("empty string")));
        return false;
    }
    LocalNum acc(8), b(8), weight(8), t(8);
    setint(acc, 0);
    setint(b, base);
    setint(weight, 1);
    const long length = static_cast<long>(text.length());
    for (long i = length - 1; i >= 0; --i) {
        const unsigned c = text[static_cast<std::size_t>(i)].GetValue() & 0xFF;
        int v = -1;
        if (c >= '0' && c <= '9')
            v = static_cast<int>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            v = static_cast<int>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            v = static_cast<int>(c - 'A' + 10);
        if (v < 0) {
            char buffer[80];
            std::snprintf(buffer, sizeof buffer,
                          base == 10 ? "non_number encountered\n at position %d"
                                     : "non_hexnumber encountered\n at position %d",
                          static_cast<int>(i));
            shownews(wxString::FromAscii(buffer));
            if (i == length - 1) {
                setint(n, 0);
                return false;
            }
            break;
        }
        setint(t, static_cast<std::uint32_t>(v));
        mulnum(t, weight);
        recount(t, true);
        if (t->used >= acc->size)
            resize(acc, t->used + 8, true);
        addwords(acc, t, 1);
        recount(acc, false);
        mulnum(weight, b);
    }
    copynum(n, acc);
    return true;
}

// tohex digit by digit: the remainders of repeated division by 16.
std::string plainhex(const longnumber& n)
{
    LocalNum w(8), sixteen(8), r(8);
    copynum(w, n);
    setint(sixteen, 16);
    std::string digits;
    do {
        divnum(w, sixteen, r);
        const unsigned d = r->digits[0];
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    } while (recount(w) != 0);
    return digits;
}

wxString wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string position(const char* what, int p)
{
    return std::string(what) + " encountered\n at position " + std::to_string(p);
}

using Reader = bool (*)(longnumber&, const wxString&);

// Runs the reader and the plain reader on the same text from the same start
// and checks that value, result, messages and bookkeeping agree.
::testing::AssertionResult sameasplain(Reader reader, unsigned base, const wxString& text)
{
    LocalNum fast(8), plain(8);
    setint(fast, 99);
    setint(plain, 99);
    RecordingSink sink;
    const bool a = reader(fast, text);
    const auto fastmessages = sink.messages;
    sink.clear();
    const bool b = plainread(plain, text, base);
    if (a != b)
        return ::testing::AssertionFailure() << "result " << a << ", plain " << b;
    if (fastmessages != sink.messages)
        return ::testing::AssertionFailure() << "messages differ";
    if (gmpbridge::tompz(fast) != gmpbridge::tompz(plain))
        return ::testing::AssertionFailure() << "value 0x" << gmpbridge::tompz(fast).get_str(16) << ", plain 0x"
                                             << gmpbridge::tompz(plain).get_str(16);
    if (fast->used != plain->used || fast->top != plain->top || fast->counted != plain->counted)
        return ::testing::AssertionFailure() << "bookkeeping differs";
    return gmpbridge::bookkeepingexact(fast);
}

} // namespace

TEST(Hextext, ReaderCases)
{
    struct Case {
        Reader reader;
        const char* text; // UTF-8
        const char* value; // decimal; nullptr: n unchanged (it holds 99)
        bool result;
        std::vector<std::string> messages;
    };
    const std::string dec = "non_number", hex = "non_hexnumber";
    const Case cases[] = {
        {fromdecimal, "007", "7", true, {}},
        {fromdecimal, "0", "0", true, {}},
        {fromdecimal, "4294967296", "4294967296", true, {}},
        {fromdecimal, "1x2", "2", true, {position(dec.c_str(), 1)}},
        {fromdecimal, "12x", "0", false, {position(dec.c_str(), 2)}},
        {fromdecimal, "-5", "5", true, {position(dec.c_str(), 0)}},
        {fromdecimal, "x", "0", false, {position(dec.c_str(), 0)}},
        {fromdecimal, "x00", "0", true, {position(dec.c_str(), 0)}},
        {fromdecimal, "12 ", "0", false, {position(dec.c_str(), 2)}},
        {fromdecimal, "3 -12a4", "4", true, {position(dec.c_str(), 5)}}, // only the rightmost is told
        {fromdecimal, "", nullptr, false, {"empty string"}},
        {fromdecimal, "\xC4\xB1", "1", true, {}},          // U+0131 counts as '1'
        {fromdecimal, "2\xC4\xB0\xC4\xB1", "201", true, {}}, // U+0130 as '0'
        {fromdecimal, "\xE2\x82\xAC" "5", "5", true, {position(dec.c_str(), 0)}}, // U+20AC: 0xAC
        {fromdecimal, "ff", "0", false, {position(dec.c_str(), 1)}},
        {fromhex, "FF", "255", true, {}},
        {fromhex, "ff", "255", true, {}},
        {fromhex, "fF", "255", true, {}},
        {fromhex, "fg", "0", false, {position(hex.c_str(), 1)}},
        {fromhex, "0x1F", "31", true, {position(hex.c_str(), 1)}},
        {fromhex, "000100", "256", true, {}},
        {fromhex, "\xC5\x81", "10", true, {}}, // U+0141: 0x41 is 'A'
        {fromhex, "", nullptr, false, {"empty string"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingSink sink;
        LocalNum n(12);
        setint(n, 99);
        const bool got = c.reader(n, wide(c.text));
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(sink.messages, newsonly(c.messages));
        if (!c.value) {
            EXPECT_TRUE(holds(n, 99));
            EXPECT_EQ(n->size, 12u);
        } else {
            EXPECT_TRUE(holds(n, mpz_class(c.value, 10)));
        }
        EXPECT_TRUE(sameasplain(c.reader, c.reader == fromdecimal ? 10 : 16, wide(c.text)));
    }
}

TEST(Hextext, ReadValueHasRoomAbove)
{
    RecordingSink sink;
    LocalNum n(3);
    ASSERT_TRUE(fromdecimal(n, wxS("65536")));
    EXPECT_TRUE(holds(n, 65536));
    EXPECT_EQ(n->size, 3u + 8u);
    ASSERT_TRUE(fromhex(n, wxS("0")));
    EXPECT_TRUE(holds(n, 0));
    EXPECT_EQ(n->size, 8u);
    // A refused last character sets zero without shrinking the storage.
    LocalNum m(40);
    setint(m, 7);
    EXPECT_FALSE(fromhex(m, wxS("12z")));
    EXPECT_TRUE(holds(m, 0));
    EXPECT_EQ(m->size, 40u);
}

TEST(Hextext, ToHexCases)
{
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},       {1, "1"},     {15, "f"},         {16, "10"},      {255, "ff"},
                          {256, "100"},   {0xABCDu, "abcd"}, {0x0F00u, "f00"}, {0xFFFFFFFFu, "ffffffff"}};
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum n(20);
        setint(n, c.value);
        wxString out = wxS("untouched");
        EXPECT_TRUE(tohex(n, out));
        EXPECT_EQ(out.utf8_string(), c.text);
        EXPECT_EQ(n->size, c.value ? n->used + 1 : 20u); // zero keeps its storage
        EXPECT_TRUE(holds(n, c.value));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// A zero whose count takes in zero bytes on top, as feistelnum leaves a block
// that enciphered to zero: one digit, and trimmed like any value.
TEST(Hextext, ToHexZeroCountedWithBytesOnTop)
{
    RecordingSink sink;
    LocalNum n(44);
    n->used = 44;
    n->counted = 1;
    wxString out;
    EXPECT_TRUE(tohex(n, out));
    EXPECT_EQ(out, wxS("0"));
    EXPECT_EQ(n->size, 1u);
    EXPECT_EQ(n->used, 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Hextext, ToHexSizeLimit)
{
    RecordingSink sink;
    LocalNum n;
    std::vector<std::uint8_t> bytes(hexmaxbytes, 0xA5);
    frombytes(n, bytes.data(), hexmaxbytes);
    wxString out;
    ASSERT_TRUE(tohex(n, out));
    EXPECT_EQ(out.length(), 32766u);
    std::string expected;
    for (std::uint32_t i = 0; i < hexmaxbytes; ++i)
        expected += "a5";
    EXPECT_EQ(out.utf8_string(), expected);
    EXPECT_TRUE(sink.messages.empty());

    bytes.assign(hexmaxbytes + 1, 0);
    bytes.back() = 1;
    frombytes(n, bytes.data(), hexmaxbytes + 1);
    out = wxS("kept");
    EXPECT_FALSE(tohex(n, out));
    EXPECT_EQ(out, wxS("kept"));
    EXPECT_EQ(sink.messages, newsonly({"number too large\nfor wxString"}));
    EXPECT_EQ(n->size, hexmaxbytes + 1); // refused: not trimmed
}

TEST(Hextext, AgreesWithGmpAndRoundTrips)
{
    RecordingSink sink;
    Operands ops(5008);
    const std::vector<mpz_class> values = ops.mixed(3000, 4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const mpz_class& z = values[i];
        SCOPED_TRACE(referee::show("z", z));
        LocalNum n;
        frommpz(n, z, ops.below(9));

        wxString hex;
        ASSERT_TRUE(tohex(n, hex));
        ASSERT_EQ(hex.utf8_string(), z.get_str(16));
        ASSERT_TRUE(holds(n, z));
        if (i % 150 == 0 && mpz_sizeinbase(z.get_mpz_t(), 2) < 1200) {
            ASSERT_EQ(plainhex(n), z.get_str(16));
        }

        // Round trips, and GMP's own texts with leading zeros, upper case and
        // something not a digit in front.
        LocalNum back;
        ASSERT_TRUE(fromhex(back, hex));
        ASSERT_TRUE(holds(back, z));
        wxString dec;
        ASSERT_TRUE(todecimal(n, dec));
        ASSERT_TRUE(fromdecimal(back, dec));
        ASSERT_TRUE(holds(back, z));

        const std::string zeros(ops.below(3) * ops.below(30), '0');
        std::string upper = z.get_str(-16);
        ASSERT_TRUE(fromhex(back, wide(zeros + upper)));
        ASSERT_TRUE(holds(back, z));
        ASSERT_TRUE(fromdecimal(back, wide("#" + zeros + z.get_str(10))));
        ASSERT_TRUE(holds(back, z));
        ASSERT_EQ(back->size, back->used + 8);
    }
    // Only the texts with a leading '#' had something to report.
    for (const RecordedMessage& m : sink.messages)
        ASSERT_EQ(m, referee::news("non_number encountered\n at position 0"));
    EXPECT_EQ(sink.messages.size(), values.size());
}

// Every digit count around the 19-digit groups and the limb boundaries, in
// both readers, against GMP.
TEST(Hextext, GroupBoundaries)
{
    RecordingSink sink;
    Operands ops(1919);
    for (unsigned digits = 1; digits <= 80; ++digits) {
        for (const char fill : {'9', '0', 'r'}) {
            std::string text(digits, fill);
            if (fill == 'r')
                for (char& c : text)
                    c = static_cast<char>('0' + ops.below(10));
            if (fill == '0')
                text[0] = '1';
            SCOPED_TRACE(text);
            LocalNum n;
            ASSERT_TRUE(fromdecimal(n, wide(text)));
            ASSERT_TRUE(holds(n, mpz_class(text, 10)));
            std::string hextext = text;
            for (char& c : hextext)
                if (c == '9')
                    c = 'f';
            ASSERT_TRUE(fromhex(n, wide(hextext)));
            ASSERT_TRUE(holds(n, mpz_class(hextext, 16)));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The fast readers against the plain one: value, result, messages and
// bookkeeping, on random texts of digits with now and then a stray character.
TEST(Hextext, SameAsDigitByDigit)
{
    Operands ops(77);
    const std::string decdigits = "0123456789";
    const std::string hexdigits = "0123456789abcdefABCDEF";
    const std::string strays = " -x+g\t";
    for (int round = 0; round < 300; ++round) {
        const bool decimal = round % 2 == 0;
        const std::string& alphabet = decimal ? decdigits : hexdigits;
        const unsigned length = round < 290 ? ops.below(60) : 150 + ops.below(100);
        std::string text;
        for (unsigned i = 0; i < length; ++i) {
            if (ops.below(40) == 0)
                text += strays[ops.below(static_cast<unsigned>(strays.size()))];
            else
                text += alphabet[ops.below(static_cast<unsigned>(alphabet.size()))];
        }
        SCOPED_TRACE(text);
        ASSERT_TRUE(sameasplain(decimal ? fromdecimal : fromhex, decimal ? 10 : 16, wide(text)));
    }
}

// A value of 2,048 bits and one of the longest that todecimal writes, read
// back from their texts.
TEST(Hextext, LongTexts)
{
    RecordingSink sink;
    Operands ops(2048);
    for (const unsigned bits : {2048u, 8 * decimalmaxbytes}) {
        const mpz_class z = ops.exactbits(bits);
        LocalNum n;
        ASSERT_TRUE(fromdecimal(n, wide(z.get_str(10))));
        ASSERT_TRUE(holds(n, z));
        ASSERT_TRUE(fromhex(n, wide(z.get_str(16))));
        ASSERT_TRUE(holds(n, z));
    }
    EXPECT_TRUE(sink.messages.empty());
}
