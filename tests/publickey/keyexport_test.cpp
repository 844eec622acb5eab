// The key export text byte for byte, its reader on exact and damaged texts,
// and the hexadecimal byte reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "publickey/keyexport.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;

namespace {

std::string textof(const char* id, const char* name, std::uint32_t e, std::uint32_t n)
{
    LocalNum ev, nv;
    setint(ev, e);
    setint(nv, n);
    return exporttext(wxString::FromUTF8(id), wxString::FromUTF8(name), ev, nv);
}

// Runs readhex2 on `input` with a buffer of `maxlen` bytes filled with 0xEE;
// gives the bytes stored and what is left of the stream.
struct HexRead {
    int result;
    std::vector<std::uint8_t> bytes;
    std::string rest;
};

HexRead hexread(const std::string& input, int maxlen)
{
    std::string copy = input;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) // fmemopen refuses an empty buffer
        f = std::fopen("/dev/null", "r");
    std::vector<std::uint8_t> buffer(8, 0xEE);
    HexRead r;
    r.result = readhex2(f, buffer.data(), maxlen);
    r.bytes = buffer;
    int c;
    while ((c = std::getc(f)) != EOF)
        r.rest += static_cast<char>(c);
    std::fclose(f);
    return r;
}

} // namespace

TEST(KeyExport, TextByteForByte)
{
    RecordingSink sink;
    EXPECT_EQ(textof("k1", "T", 3, 55), "id: k1  Name: T  \n e: 3  n: 55 ");
    EXPECT_EQ(textof("", "", 0, 0), "id:   Name:   \n e: 0  n: 0 ");
    EXPECT_EQ(textof("schl\xC3\xBC" "ssel", "J\xC3\xB6rg", 65537, 4294967295u),
              "id: schl\xC3\xBC" "ssel  Name: J\xC3\xB6rg  \n e: 65537  n: 4294967295 ");
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(exportsuffix(), wxS(".r_exp"));
}

TEST(KeyExport, NumberTooLongLeavesItsFieldEmpty)
{
    RecordingSink sink;
    LocalNum e, n;
    setint(e, 3);
    std::vector<std::uint8_t> big(13607, 0xFF);
    frombytes(n, big.data(), static_cast<std::uint32_t>(big.size()));
    EXPECT_EQ(exporttext(wxS("k"), wxS("T"), e, n), "id: k  Name: T  \n e: 3  n:  ");
    EXPECT_EQ(sink.messages, newsonly({"number too large\nfor wxString"}));
}

TEST(KeyExport, ReadsBackWhatItWrites)
{
    RecordingSink sink;
    gmpbridge::Operands ops(6401);
    const std::vector<mpz_class> values = ops.mixed(200, 4096);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        LocalNum e, n;
        frommpz(e, values[i], ops.below(5));
        frommpz(n, values[i + 1], ops.below(5));
        const wxString id = wxString::FromUTF8(i % 2 ? "alice" : "k\xC3\xA9y 2");
        const wxString name = wxString::FromUTF8(i % 3 ? "A. N. Other" : "");
        std::string text = exporttext(id, name, e, n);
        if (i % 4 == 1)
            text += "\n";
        if (i % 4 == 2)
            text += "\r\n";
        wxString gotid, gotname;
        LocalNum ge, gn;
        ASSERT_TRUE(parseexport(text, gotid, gotname, ge, gn)) << text;
        ASSERT_EQ(gotid, id);
        ASSERT_EQ(gotname, name);
        ASSERT_TRUE(holds(ge, values[i]));
        ASSERT_TRUE(holds(gn, values[i + 1]));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(KeyExport, RefusesAnyOtherText)
{
    const std::string good = "id: k1  Name: T  \n e: 3  n: 55 ";
    const std::string cases[] = {
        "",
        "\n",
        good + "\n\n",             // more than one line end
        good + "\r",
        good + " ",
        good + "\n ",
        " " + good,
        "id: k1  Name: T  \n e: 3  n: 55",   // the last blank missing
        "id: k1  Name: T \n e: 3  n: 55 ",   // one blank before the line end
        "id: k1 Name: T  \n e: 3  n: 55 ",
        "id:k1  Name: T  \n e: 3  n: 55 ",
        "ID: k1  Name: T  \n e: 3  n: 55 ",
        "id: k1  Name: T  \ne: 3  n: 55 ",
        "id: k1  Name: T  \r\n e: 3  n: 55 ",
        "id: k1  Name: T  \n e: 3 n: 55 ",
        "id: k1  Name: T  \n e: 3  n: 055 ",  // todecimal writes no leading zero
        "id: k1  Name: T  \n e: 00  n: 55 ",
        "id: k1  Name: T  \n e:   n: 55 ",   // an empty number
        "id: k1  Name: T  \n e: 3  n:  ",
        "id: k1  Name: T  \n e: 3  n: 5x5 ",
        "id: k1  Name: T  \n e: -3  n: 55 ",
        "id: k1  Name: T  \n e: 3  n: 55   d: 7 ",
        "id: k1  Name: T  \n e: 3  n: 55 \n e: 3  n: 55 ",
        "id: k1  Name: T  Name: U  \n e: 3  n: 55 ", // no telling where the id ends
        "id: k\n1  Name: T  \n e: 3  n: 55 ",
        "id: k1  Name: T\nU  \n e: 3  n: 55 ",
        "id: k\xFF  Name: T  \n e: 3  n: 55 ",  // not UTF-8
        "id: k1  Name: P\xE0\x9A\x8D  \n e: 3  n: 55 ", // an overlong form of U+068D (\xDA\x8D)
        "id: k\xC0\xAF  Name: T  \n e: 3  n: 55 ",       // an overlong "/"
        "id: k1  Name: T  \n e: 3  n: 55 " + std::string(1, '\0'),
        "hashing_zorls_65: 12345",
    };
    RecordingSink sink;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        wxString id = wxS("kept"), name = wxS("kept too");
        LocalNum e, n;
        setint(e, 17);
        setint(n, 19);
        EXPECT_FALSE(parseexport(text, id, name, e, n));
        EXPECT_EQ(id, wxS("kept"));
        EXPECT_EQ(name, wxS("kept too"));
        EXPECT_TRUE(holds(e, 17));
        EXPECT_TRUE(holds(n, 19));
    }
    EXPECT_TRUE(sink.messages.empty());

    // The good one, with each line end it may carry.
    for (const std::string& text : {good, good + "\n", good + "\r\n"}) {
        wxString id, name;
        LocalNum e, n;
        ASSERT_TRUE(parseexport(text, id, name, e, n));
        EXPECT_EQ(id, wxS("k1"));
        EXPECT_EQ(name, wxS("T"));
        EXPECT_TRUE(holds(e, 3));
        EXPECT_TRUE(holds(n, 55));
    }
}

TEST(ReadHex2, Cases)
{
    struct Case {
        const char* input;
        int maxlen;
        int result;
        std::vector<std::uint8_t> bytes; // the first 8 bytes of the buffer afterwards
        const char* rest;                // what the stream still holds
    };
    const std::uint8_t E = 0xEE;
    const Case cases[] = {
        {"0a ff 10", 8, 3, {0x10, 0xFF, 0x0A, E, E, E, E, E}, ""},
        {"9e71", 8, 1, {0x9E, E, E, E, E, E, E, E}, ""},
        {"  0A\n\tFf  ", 8, 2, {0xFF, 0x0A, E, E, E, E, E, E}, ""},
        {"01 02 zz 03", 8, 2, {0x02, 0x01, E, E, E, E, E, E}, " 03"}, // the failing word is consumed
        {"01 a 03", 8, 1, {0x01, E, E, E, E, E, E, E}, " 03"},        // one character is not two digits
        {"1g 02", 8, 0, {E, E, E, E, E, E, E, E}, " 02"},
        {"01 02 03", 2, 2, {0x02, 0x01, E, E, E, E, E, E}, " 03"},
        {"01 02", 0, 0, {E, E, E, E, E, E, E, E}, "01 02"},
        {"01 02", -1, 0, {E, E, E, E, E, E, E, E}, "01 02"},
        {"", 8, 0, {E, E, E, E, E, E, E, E}, ""},
        {" \n\t ", 8, 0, {E, E, E, E, E, E, E, E}, ""},
        {"00 00", 8, 2, {0x00, 0x00, E, E, E, E, E, E}, ""},
        {"\xC3\xA4" "0 01", 8, 0, {E, E, E, E, E, E, E, E}, " 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const HexRead r = hexread(c.input, c.maxlen);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.rest, c.rest);
    }
}

// A long word is read to its end whatever its length.
TEST(ReadHex2, LongWords)
{
    const std::string input = "ab" + std::string(100000, 'x') + " cd";
    const HexRead r = hexread(input, 2);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.bytes[0], 0xCD);
    EXPECT_EQ(r.bytes[1], 0xAB);
}
