// The file digest and the signature file: the published example digests,
// the block division against a recomputation from the mixes, every message,
// and that a signature file is only ever replaced whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "files/hashfile.h"
#include "files/outputfile.h"
#include "support/bytes.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

const std::string label = "hashing_zorls_65: ";
const std::string toosmall = "warning!!\n File is too small!!\npatching necessary";
const std::string notopened = "plaintext \n not opened error";
const std::string readerror = "Error reading File 8-O";
const std::string emptyfile = "warning!!\n File is empty!!\nno hashing possible";
const std::string notwritten = "hashtext not written";
const std::string sigopen = "hashtext not opened";

// The signature digits of the ten bytes 00 01 ... 09 and of the hundred bytes 00 ... 63 hex.
const std::string decimal10 =
    "8538578886786070423832207699908776078182433572768111834860946396106874755062683839244144731579"
    "77142770989609561776464814581265580042875201325375104747097559";
const std::string decimal100 =
    "2143626662595464143513506281897118848801232450613541714116599067876942270184259969661346660113"
    "626150204569106801774198803988524100705785634835713464004145967";

Bytes fromhex(const std::string& hex)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// The digest recomputed straight from the mixes, block by block, without the
// file reader: the short block first and padded, bytmix with three rounds,
// and each xormix step written out as bytmixtwin(X XOR bytmixtwin(H)).
Bytes referencedigest(const Bytes& data)
{
    const std::size_t n = data.size();
    const std::size_t first = n % 65 == 0 ? 65 : n % 65;
    std::uint8_t a[65] = {};
    std::memcpy(a, data.data(), first);
    for (std::size_t i = first; i < 65; ++i)
        a[i] = static_cast<std::uint8_t>(a[i % first] ^ i);
    std::uint8_t h[65];
    EXPECT_TRUE(bytmix(65, a, h, 3));
    for (std::size_t at = first; at < n; at += 65) {
        std::uint8_t key[65];
        EXPECT_TRUE(bytmixtwin(65, h, key, 1));
        std::uint8_t x[65];
        std::memcpy(x, data.data() + at, 65);
        for (int step = 0; step < 3; ++step) {
            std::uint8_t k[65];
            for (int i = 0; i < 65; ++i)
                k[i] = static_cast<std::uint8_t>(key[i] ^ x[i]);
            EXPECT_TRUE(bytmixtwin(65, k, x, 1));
        }
        std::memcpy(h, x, 65);
    }
    return Bytes(h, h + 65);
}

class HashFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
    void TearDown() override { sethashreadhook({}); }

    std::string path(const std::string& name) const { return folder_ / name; }
    static wxString wx(const std::string& p) { return wxString::FromUTF8(p); }

    static void writebytes(const std::string& p, const Bytes& b)
    {
        ScratchFolder::writeall(p, std::string(b.begin(), b.end()));
    }
    static void writetext(const std::string& p, const std::string& s) { ScratchFolder::writeall(p, s); }
    static std::string readtext(const std::string& p) { return ScratchFolder::readall(p); }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    // Every name in the folder: shows leftover temporary files too.
    std::set<std::string> listing() const
    {
        const std::vector<std::string> names = folder_.names();
        return std::set<std::string>(names.begin(), names.end());
    }

    ScratchFolder folder_;
};

TEST_F(HashFile, ExampleDigestsAndTheirSignatureFiles)
{
    struct Case {
        std::size_t length;
        const char* digest; // H[0] first
        const char* decimal;
        bool small;
    };
    const Case cases[] = {
        {10,
         "d7 cd 98 b5 55 b8 5b 15 35 34 2d 35 eb 5c 04 5e 7b ac 26 c5 ef 6e d2 fa 01 bb 09 15 02 01 05 "
         "a2 55 34 07 09 84 8e 18 e4 83 70 2f 26 7a 94 d0 a7 f0 09 0e 00 fd 18 07 b7 17 6d 9d f2 e1 6b "
         "02 af 3f",
         decimal10.c_str(), true},
        {100,
         "2f 73 42 f3 19 f8 56 f0 e0 46 a6 17 8c e8 cb 13 90 65 88 f1 7a 4b 95 b9 be e4 91 1a d7 74 be "
         "f6 98 80 84 ea 56 dd e9 01 14 54 b7 78 d2 86 c7 47 54 ef 24 2a ac b6 ce cf be f3 67 95 ba dd "
         "04 e1 9f",
         decimal100.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string in = path("example" + std::to_string(c.length) + ".bin");
        writebytes(in, counting(c.length));

        RecordingSink sink;
        std::uint8_t h[65];
        ASSERT_TRUE(hashdigest(wx(in), h));
        EXPECT_EQ(Bytes(h, h + 65), fromhex(c.digest));
        EXPECT_EQ(Bytes(h, h + 65), referencedigest(counting(c.length)));

        wxString text;
        ASSERT_TRUE(signaturetext(h, text));
        EXPECT_EQ(text.utf8_string(), label + c.decimal);

        sink.clear();
        EXPECT_TRUE(writesignature(wx(in)));
        EXPECT_EQ(readtext(in + ".sig"), label + c.decimal); // no line end, nothing else
        EXPECT_EQ(sink.messages, newsonly(c.small ? std::vector<std::string>{toosmall} : std::vector<std::string>{}));
    }
}

TEST_F(HashFile, BlockDivisionShortBlockFirst)
{
    // 65: one full block, unpadded, yet "too small"; 66: a padded block of one
    // byte and one full block; 130: two full blocks; 131: one byte, then two
    // full blocks. The last length spans several reads of the reader's buffer
    // with block edges that do not meet the buffer's edges.
    struct Case {
        std::size_t length;
        bool small;
    };
    const Case cases[] = {{1, true},     {2, true},   {64, true},  {65, true},
                          {66, false},   {129, false}, {130, false}, {131, false},
                          {195, false},  {2 * 66560 + 100, false}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes data = randombytes(c.length, seed++);
        const std::string in = path("data.bin");
        writebytes(in, data);
        RecordingSink sink;
        std::uint8_t h[65];
        ASSERT_TRUE(hashdigest(wx(in), h));
        EXPECT_EQ(Bytes(h, h + 65), referencedigest(data));
        EXPECT_EQ(sink.messages, newsonly(c.small ? std::vector<std::string>{toosmall} : std::vector<std::string>{}));
    }
}

TEST_F(HashFile, DigestDependsOnEveryByteAndOnTheOrderOfBlocks)
{
    const Bytes base = randombytes(300, 77);
    const std::string in = path("d.bin");
    writebytes(in, base);
    RecordingSink sink;
    std::uint8_t h0[65];
    ASSERT_TRUE(hashdigest(wx(in), h0));
    for (std::size_t at : {std::size_t{0}, std::size_t{39}, std::size_t{40}, std::size_t{299}}) {
        Bytes changed = base;
        changed[at] ^= 0x01;
        writebytes(in, changed);
        std::uint8_t h1[65];
        ASSERT_TRUE(hashdigest(wx(in), h1));
        EXPECT_NE(Bytes(h0, h0 + 65), Bytes(h1, h1 + 65)) << at;
    }
    // Two full blocks swapped.
    Bytes swapped = base;
    std::swap_ranges(swapped.begin() + 40, swapped.begin() + 105, swapped.begin() + 105);
    writebytes(in, swapped);
    std::uint8_t h2[65];
    ASSERT_TRUE(hashdigest(wx(in), h2));
    EXPECT_NE(Bytes(h0, h0 + 65), Bytes(h2, h2 + 65));
}

TEST_F(HashFile, PadblockRepeatsTheBytesReadXoredWithThePosition)
{
    std::uint8_t x[65];
    for (int i = 0; i < 65; ++i)
        x[i] = 0xee;
    x[0] = 0x10;
    x[1] = 0x21;
    x[2] = 0x32;
    padblock(x, 3);
    EXPECT_EQ(x[0], 0x10);
    EXPECT_EQ(x[2], 0x32);
    for (int i = 3; i < 65; ++i)
        EXPECT_EQ(x[i], static_cast<std::uint8_t>(x[i % 3] ^ i)) << i;
    EXPECT_EQ(x[3], 0x10 ^ 3);
    EXPECT_EQ(x[64], 0x21 ^ 64);

    // One byte read: every other position is that byte XOR its index.
    std::uint8_t y[65] = {0xa5};
    padblock(y, 1);
    for (int i = 1; i < 65; ++i)
        EXPECT_EQ(y[i], static_cast<std::uint8_t>(0xa5 ^ i)) << i;

    // Nothing to do for a full block, nothing possible for an empty one.
    for (int r : {0, 65, -1}) {
        std::uint8_t z[65];
        std::memset(z, 0x5a, 65);
        padblock(z, r);
        for (int i = 0; i < 65; ++i)
            ASSERT_EQ(z[i], 0x5a) << r;
    }
}

TEST(HashLayoutTest, WholeLengthCountsAlsoBeyondFourGiB)
{
    struct Case {
        std::uint64_t length, blocks;
        int first;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {65, 1, 65},
        {66, 2, 1},
        {100, 2, 35},
        {130, 2, 65},
        {131, 3, 1},
        // 2^32 = 66076419 * 65 + 61: a 32-bit length would see an empty file
        // here, and 10 bytes in the next one.
        {4294967296ull, 66076420, 61},
        {4294967296ull + 10, 66076421, 6},
        {4294967295ull * 65, 4294967295ull, 65},
        {~0ull, 283796062672454641ull, 15},
    };
    for (const Case& c : cases) {
        const HashLayout l = hashlayout(c.length);
        EXPECT_EQ(l.blocks, c.blocks) << c.length;
        EXPECT_EQ(l.first, c.first) << c.length;
        if (c.length) {
            EXPECT_EQ((l.blocks - 1) * 65 + static_cast<std::uint64_t>(l.first), c.length);
        }
    }
}

TEST_F(HashFile, MissingInputWritesNothing)
{
    RecordingSink sink;
    std::uint8_t h[65];
    std::memset(h, 0x33, 65);
    EXPECT_FALSE(hashdigest(wx(path("absent.txt")), h));
    EXPECT_EQ(h[0], 0x33);
    EXPECT_FALSE(writesignature(wx(path("absent.txt"))));
    hashfile(wx(path("absent.txt")));
    EXPECT_EQ(sink.messages, newsonly({notopened, notopened, notopened}));
    EXPECT_TRUE(listing().empty());
}

TEST_F(HashFile, FolderAsInputIsNotOpened)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    RecordingSink sink;
    EXPECT_FALSE(writesignature(wx(path("sub"))));
    EXPECT_EQ(sink.messages, newsonly({notopened}));
    EXPECT_EQ(listing(), std::set<std::string>{"sub"});
}

TEST_F(HashFile, EmptyFileIsRefusedAndAnOldSignatureKept)
{
    const std::string in = path("empty.txt");
    writebytes(in, {});
    writetext(in + ".sig", "hashing_zorls_65: 12345");
    RecordingSink sink;
    std::uint8_t h[65];
    EXPECT_FALSE(hashdigest(wx(in), h));
    EXPECT_FALSE(writesignature(wx(in)));
    EXPECT_EQ(sink.messages, newsonly({emptyfile, emptyfile}));
    EXPECT_EQ(readtext(in + ".sig"), "hashing_zorls_65: 12345");
    EXPECT_EQ(listing(), (std::set<std::string>{"empty.txt", "empty.txt.sig"}));
}

TEST_F(HashFile, SecondRunAndAnExistingSignatureAreReplacedWhole)
{
    const std::string in = path("report v2.final.odt");
    writebytes(in, counting(10));
    // A longer old file: the new text must not keep its tail, nor be appended.
    writetext(in + ".sig", label + std::string(300, '9') + "\nold tail");
    RecordingSink sink;
    ASSERT_TRUE(writesignature(wx(in)));
    const std::string first = readtext(in + ".sig");
    EXPECT_EQ(first, label + decimal10);

    hashfile(wx(in));
    EXPECT_EQ(readtext(in + ".sig"), first);
    // Beside the input under its full name plus ".sig", and nothing else left.
    EXPECT_EQ(listing(), (std::set<std::string>{"report v2.final.odt", "report v2.final.odt.sig"}));
    EXPECT_EQ(sink.messages, newsonly({toosmall, toosmall}));
}

TEST_F(HashFile, ShortReadLeavesTheOldSignatureAlone)
{
    const std::string in = path("shrinks.bin");
    const Bytes data = randombytes(1000, 5);
    const std::string old = "hashing_zorls_65: 42";
    struct Case {
        std::size_t cut; // the file shrinks to this many bytes once its length is taken
    };
    // Within the first block, at a block edge, and inside a later block.
    for (const Case c : {Case{0}, Case{20}, Case{25}, Case{90}, Case{999}}) {
        SCOPED_TRACE(c.cut);
        writebytes(in, data);
        writetext(in + ".sig", old);
        sethashreadhook([&] { ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(c.cut)), 0); });
        RecordingSink sink;
        EXPECT_FALSE(writesignature(wx(in)));
        EXPECT_EQ(sink.messages, newsonly({readerror, notwritten}));
        EXPECT_EQ(readtext(in + ".sig"), old);
        EXPECT_EQ(listing(), (std::set<std::string>{"shrinks.bin", "shrinks.bin.sig"}));

        // Without a signature file beforehand none is left behind either.
        writebytes(in, data);
        ::unlink((in + ".sig").c_str());
        sink.clear();
        EXPECT_FALSE(writesignature(wx(in)));
        EXPECT_EQ(sink.messages, newsonly({readerror, notwritten}));
        EXPECT_EQ(listing(), std::set<std::string>{"shrinks.bin"});

        writebytes(in, data);
        sink.clear();
        std::uint8_t h[65];
        EXPECT_FALSE(hashdigest(wx(in), h));
        EXPECT_EQ(sink.messages, newsonly({readerror}));
    }
}

TEST_F(HashFile, FailedSignatureWriteLeavesTheOldOneUntouched)
{
    const std::string in = path("doc.txt");
    writebytes(in, counting(100));
    const std::string old = "hashing_zorls_65: 7";
    struct Case {
        OutputStep step;
        std::string message;
    };
    const Case cases[] = {
        {OutputStep::create, sigopen}, {OutputStep::write, notwritten}, {OutputStep::sync, notwritten},
        {OutputStep::close, notwritten}, {OutputStep::name, notwritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        for (const bool hadold : {true, false}) {
            if (hadold)
                writetext(in + ".sig", old);
            else
                ::unlink((in + ".sig").c_str());
            ScopedOutputFault fault([&](OutputStep step, int) { return step == c.step; });
            RecordingSink sink;
            EXPECT_FALSE(writesignature(wx(in)));
            EXPECT_EQ(sink.messages, newsonly({c.message}));
            if (hadold) {
                EXPECT_EQ(readtext(in + ".sig"), old);
                EXPECT_EQ(listing(), (std::set<std::string>{"doc.txt", "doc.txt.sig"}));
            } else {
                EXPECT_EQ(listing(), std::set<std::string>{"doc.txt"});
            }
        }
    }
    // Once the fault is gone the same call succeeds.
    RecordingSink sink;
    EXPECT_TRUE(writesignature(wx(in)));
    EXPECT_EQ(readtext(in + ".sig"), label + decimal100);
    EXPECT_TRUE(sink.messages.empty());
}

} // namespace
