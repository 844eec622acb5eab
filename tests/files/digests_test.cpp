// The digest family and the signature text: every digest against a plain
// transcription of its recipe and against the hash command's digest (the
// published example digests among them), every message, and the signature
// text byte for byte through the one output writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "files/digests.h"
#include "files/hashfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These texts are compared character for character, line breaks included. The small-file one is
// only a warning: the digest is still made and the call still returns true, whereas the others
// come with a false result.
const std::string toosmall = "warning!!\n File is too small!!\npatching necessary";
const std::string plainfile = "plainfile \n not opened error";
// hashnum reports a file it cannot open with this text, while hashtext and hashnumtwin use the one
// above.
const std::string document = "Document \n not opened error";
const std::string readerror = "Error reading File 8-O";
const std::string emptyfile = "warning!!\n File is empty!!\nno hashing possible";
const std::string badblock = "hash block length out of range:\n no digest";

// The hash command's digests of the bytes 00 01 ... 09 and 00 ... 63 hex.
const char* const digest10 =
    "d7 cd 98 b5 55 b8 5b 15 35 34 2d 35 eb 5c 04 5e 7b ac 26 c5 ef 6e d2 fa 01 bb 09 15 02 01 05 a2 55 34 07 09 "
    "84 8e 18 e4 83 70 2f 26 7a 94 d0 a7 f0 09 0e 00 fd 18 07 b7 17 6d 9d f2 e1 6b 02 af 3f";
const char* const digest100 =
    "2f 73 42 f3 19 f8 56 f0 e0 46 a6 17 8c e8 cb 13 90 65 88 f1 7a 4b 95 b9 be e4 91 1a d7 74 be f6 98 80 84 ea "
    "56 dd e9 01 14 54 b7 78 d2 86 c7 47 54 ef 24 2a ac b6 ce cf be f3 67 95 ba dd 04 e1 9f";

Bytes hexbytes(const std::string& hex)
{
    // Each byte takes three characters, two digits and a space. The bound i + 1 < size lets the
    // last pair through although no space follows it.
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The recipe of a digest, transcribed: compression step, its rounds, the
// steps for a file of one block, for the first block of a longer one, for a
// further block and for the last one, and the rounds of an absorb step.
struct Recipe {
    // Chooses bytmixtwin over bytmix for the compression steps only; further blocks are absorbed
    // with xormix in either case.
    bool twin;
    int rounds, single, first, absorb, last, xorrounds;
};
// Steps and rounds multiply: a file of one block gets 4 steps of 2 rounds here, but 4 of 1 round
// in numrecipe and 3 of 1 in twinrecipe.
const Recipe textrecipe{false, 2, 4, 3, 3, 4, 2};
const Recipe numrecipe{false, 1, 4, 3, 3, 4, 1};
const Recipe twinrecipe{true, 1, 3, 2, 2, 3, 1};

// The digest straight from the mixes, the whole file in memory, every step
// one call of bytmix, bytmixtwin or the whole xormix.
Bytes reference(const Bytes& data, std::size_t b, const Recipe& r)
{
    // The data must not be empty, since size() - 1 would wrap around. With b = 65, 65 bytes make
    // one block, 66 make two and 131 make three.
    const std::size_t blocks = (data.size() - 1) / b + 1;
    // The short block is the first one, not the last: 66 bytes split into 1 and 65, 130 into 65
    // and 65. All blocks after the first are therefore full.
    const std::size_t first = data.size() - (blocks - 1) * b;
    Bytes h(data.begin(), data.begin() + static_cast<long>(first));
    // The file's own bytes are repeated up to the block length, each mixed with its position. The
    // bytes 1, 2 with b = 7 go on with 1^2 = 3, 2^3 = 1, 1^4 = 5. The position wraps at 256, which
    // matters for the blocks of 300.
    h.resize(b);
    for (std::size_t i = first; i < b; ++i)
        h[i] = static_cast<std::uint8_t>(h[i % first] ^ (i % 256));
    const auto n = static_cast<std::int32_t>(b);
    for (int s = 0; s < (blocks == 1 ? r.single : r.first); ++s)
        EXPECT_TRUE(r.twin ? bytmixtwin(n, h.data(), h.data(), r.rounds) : bytmix(n, h.data(), h.data(), r.rounds));
    // With two blocks the only pass is k = 1, which is already the last block, so r.absorb comes
    // into play from three blocks on.
    for (std::size_t k = 1; k < blocks; ++k) {
        Bytes x(data.begin() + static_cast<long>(first + (k - 1) * b),
                data.begin() + static_cast<long>(first + k * b));
        for (int s = 0; s < (k + 1 == blocks ? r.last : r.absorb); ++s)
            EXPECT_TRUE(xormix(n, x.data(), x.data(), n, h.data(), r.xorrounds));
        // The chain value is replaced only after all steps of a block, so each of them mixes
        // against the digest of the blocks before it.
        h = x;
    }
    return h;
}

std::string decimalof(const Bytes& littleendian)
{
    mpz_class z;
    // The arguments -1 and 1 mean least significant byte first, in words of one byte: the bytes 2,
    // 1 give 2 + 256 = 258.
    mpz_import(z.get_mpz_t(), littleendian.size(), -1, 1, 0, 0, littleendian.data());
    return z.get_str(10);
}

// Takes the number's full size, zero digits at the top included, so a comparison also notices a
// number of the wrong length.
Bytes digitsof(const longnumber& n) { return Bytes(n.digits, n.digits + n.size); }

// The value's bytes without the zero bytes above it.
Bytes trimmed(Bytes b)
{
    // A value of zero ends as an empty vector, in step with a number whose used is 0.
    while (!b.empty() && b.back() == 0)
        b.pop_back();
    return b;
}

Bytes hashcommand(const std::string& path)
{
    std::uint8_t h[hashblocklen];
    // ASSERT_TRUE cannot stand here, because it returns without a value and this function returns
    // one.
    EXPECT_TRUE(hashdigest(wx(path), h));
    return Bytes(h, h + hashblocklen);
}

// Answers every progress report with false, which asks the service to stop.
class StopAtOnce : public ProgressObserver {
public:
    bool progress(std::uint64_t, std::uint64_t) override { return false; }
};

// GoogleTest builds a new fixture for each test, so no files or messages pass from one test to the
// next. Within a test the sink keeps collecting, which is why it is cleared after each check.
class Digests : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& content)
    {
        const std::string path = dir / name;
        ScratchFolder::writeall(path, std::string(content.begin(), content.end()));
        return path;
    }

    ScratchFolder dir;
    RecordingSink sink;
};

} // namespace

TEST_F(Digests, EveryDigestFollowsItsRecipe)
{
    std::mt19937 gen(36);
    // The lengths lie on and next to multiples of the block lengths 20, 65 and 300, where the
    // number of blocks changes and the first block shrinks from full to a single byte.
    for (std::size_t length : {1, 2, 7, 19, 20, 21, 40, 41, 64, 65, 66, 129, 130, 131, 300, 301, 1000}) {
        Bytes data(length);
        for (auto& c : data)
            c = static_cast<std::uint8_t>(gen());
        const std::string path = write("d", data);
        SCOPED_TRACE("length " + std::to_string(length));

        wxString text;
        ASSERT_TRUE(hashtext(text, wx(path), 0));
        EXPECT_EQ(text.utf8_string(), decimalof(reference(data, 65, textrecipe)));
        // Exactly one full block still counts as too small; 66 bytes are the first length without
        // the warning.
        EXPECT_EQ(sink.messages, length <= 65 ? newsonly({toosmall}) : newsonly({}));
        sink.clear();

        for (std::int32_t b : {2, 7, 20, 65, 300}) {
            SCOPED_TRACE("block length " + std::to_string(b));
            // The same limit as for hashtext, but at the block length given. hashnum and
            // hashnumtwin each warn once, hence two messages below.
            const bool small = length <= static_cast<std::size_t>(b);
            LocalNum n;
            ASSERT_TRUE(hashnum(wx(path), n, b));
            EXPECT_EQ(digitsof(n), reference(data, static_cast<std::size_t>(b), numrecipe));
            EXPECT_EQ(n->size, static_cast<std::uint32_t>(b));

            LocalNum t;
            ASSERT_TRUE(hashnumtwin(t, wx(path), b));
            // Unlike hashnum, which returns exactly b digits, hashnumtwin sizes its result by the
            // value, with one spare digit. Zero bytes at the top of the digest are thus not
            // counted, and both sides are trimmed before they are compared.
            const Bytes value = trimmed(reference(data, static_cast<std::size_t>(b), twinrecipe));
            EXPECT_EQ(t->used, value.size());
            EXPECT_EQ(t->size, t->used + 1);
            EXPECT_EQ(trimmed(digitsof(t)), value);
            EXPECT_EQ(sink.messages, small ? newsonly({toosmall, toosmall}) : newsonly({}));
            sink.clear();
        }
    }
}

TEST_F(Digests, HashnumGoesOneStepBeyondTheHashCommand)
{
    // A file of one block: a fourth compression step after the command's three.
    Bytes ten(10), hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<std::uint8_t>(i);
    std::copy(hundred.begin(), hundred.begin() + 10, ten.begin());
    const std::string file10 = write("ten", ten), file100 = write("hundred", hundred);
    Bytes expected = hexbytes(digest10);
    // The command's digest already holds three steps of one round, so one more round on it must
    // give hashnum's four.
    ASSERT_TRUE(bytmix(65, expected.data(), expected.data(), 1));
    LocalNum n;
    ASSERT_TRUE(hashnum(wx(file10), n, 65));
    EXPECT_EQ(digitsof(n), expected);

    // hashtext mixes with two rounds per step: four steps are eight rounds,
    // five beyond the command's three.
    Bytes eight = hexbytes(digest10);
    ASSERT_TRUE(bytmix(65, eight.data(), eight.data(), 5));
    wxString text;
    ASSERT_TRUE(hashtext(text, wx(file10), 1));
    EXPECT_EQ(text.utf8_string(), "s_65: " + decimalof(eight));

    // Longer files: the last block takes a fourth absorb step against the
    // chain value before it, which is the command's digest of the file
    // without its last block.
    struct Case {
        std::string path;
        Bytes digest;
        std::size_t length;
    };
    std::mt19937 gen(65);
    std::vector<Case> cases = {{file100, hexbytes(digest100), 100}};
    // With blocks of 65 these give a first block of one byte (66, 131), of 65 bytes (130, 260) and
    // of 25 bytes (1000, in 16 blocks).
    for (std::size_t length : {66, 130, 131, 260, 1000}) {
        Bytes data(length);
        for (auto& c : data)
            c = static_cast<std::uint8_t>(gen());
        const std::string path = write("r" + std::to_string(length), data);
        cases.push_back({path, hashcommand(path), length});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string all = ScratchFolder::readall(c.path);
        // Cutting 65 bytes off the end removes exactly the last block and leaves the earlier
        // division unchanged, because the short block comes first: 100 bytes become 35. Every
        // length here is above 65, so the prefix is never empty.
        const std::string prefix = write("prefix", Bytes(all.begin(), all.end() - 65));
        Bytes chain = hashcommand(prefix);
        Bytes x = c.digest;
        ASSERT_TRUE(xormix(65, x.data(), x.data(), 65, chain.data(), 1));
        ASSERT_TRUE(hashnum(wx(c.path), n, 65));
        EXPECT_EQ(digitsof(n), x);
        // Makes sure that the extra step changes the digest; otherwise the comparison above would
        // also pass without it.
        EXPECT_NE(x, c.digest);
    }
}

TEST_F(Digests, TheLabelOnlyPrefixesTheText)
{
    // 200 bytes are four blocks, so no small-file warning disturbs the check for messages at the
    // end.
    const std::string path = write("l", Bytes(200, 0x5a));
    wxString bare, labelled, other;
    ASSERT_TRUE(hashtext(bare, wx(path), 0));
    ASSERT_TRUE(hashtext(labelled, wx(path), 1));
    // Only the value 1 asks for the label; 2 gives the bare text just as 0 does.
    ASSERT_TRUE(hashtext(other, wx(path), 2));
    EXPECT_EQ(labelled, wxS("s_65: ") + bare);
    EXPECT_EQ(other, bare);
    EXPECT_FALSE(bare.empty());
    EXPECT_TRUE(bare.find_first_not_of(wxS("0123456789")) == wxString::npos);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Digests, FilesWithoutADigestLeaveTheResultAsItWas)
{
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    // A plain open of a named pipe for reading waits until a writer comes. None ever does here, so
    // a service that opened it that way would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string empty = write("empty", {});
    const std::string small = write("small", Bytes(30, 1));
    const std::string large = write("large", Bytes(700000, 2)); // several reads

    struct Case {
        const char* what;
        std::string path;
        std::int32_t b;
        int failingread; // 0: none
        std::vector<std::string> text, num, twin; // the messages of hashtext, hashnum, hashnumtwin
    };
    const std::vector<Case> cases = {
        {"missing", dir / "missing", 65, 0, {plainfile}, {document}, {plainfile}},
        {"a folder", dir / "folder", 65, 0, {plainfile}, {document}, {plainfile}},
        {"a named pipe", dir / "pipe", 65, 0, {plainfile}, {document}, {plainfile}},
        {"empty", empty, 65, 0, {emptyfile}, {emptyfile}, {emptyfile}},
        {"the first read fails", small, 65, 1, {toosmall, readerror}, {toosmall, readerror}, {toosmall, readerror}},
        {"a later read fails", large, 65, 2, {readerror}, {readerror}, {readerror}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fault covers all three calls below, and each is expected to fail at the same read
        // number. For the small file the warning comes before the failing read, so both messages
        // appear in that order.
        ScopedInputFault fault([&](int count) { return count == c.failingread; });
        wxString text = wxS("as it was");
        EXPECT_FALSE(hashtext(text, wx(c.path), 1));
        EXPECT_EQ(text, wxS("as it was"));
        EXPECT_EQ(sink.messages, newsonly(c.text));
        sink.clear();

        // 4242 is 0x1092, two digits in a number of size 20. Comparing all 20 digits and used
        // afterwards shows that neither the value nor the size was touched.
        LocalNum n(20);
        ASSERT_TRUE(setint(n, 4242));
        const Bytes before = digitsof(n);
        EXPECT_FALSE(hashnum(wx(c.path), n, c.b));
        EXPECT_EQ(sink.messages, newsonly(c.num));
        sink.clear();
        EXPECT_FALSE(hashnumtwin(n, wx(c.path), c.b));
        EXPECT_EQ(sink.messages, newsonly(c.twin));
        sink.clear();
        EXPECT_EQ(digitsof(n), before);
        EXPECT_EQ(n->used, 2u);
    }

    // Block lengths from 2 to 1 << 20 are accepted; these lie on both sides of that range. The
    // refusal leaves n at the size 8 it was created with.
    for (std::int32_t b : {-3, 0, 1, (1 << 20) + 1}) {
        LocalNum n;
        EXPECT_FALSE(hashnum(wx(small), n, b)) << b;
        EXPECT_FALSE(hashnumtwin(n, wx(small), b)) << b;
        EXPECT_EQ(sink.messages, newsonly({badblock, badblock}));
        EXPECT_EQ(n->size, 8u);
        sink.clear();
    }

    StopAtOnce stop;
    // A stop makes the calls return false but is not reported as an error. The observer is
    // declared before the scope, so it outlives it.
    ScopedProgress scope(&stop);
    LocalNum n;
    wxString text;
    EXPECT_FALSE(hashnum(wx(large), n, 65));
    EXPECT_FALSE(hashtext(text, wx(large), 0));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Digests, ShafileAnnouncesThatTheDigestIsSuspended)
{
    const std::string path = write("s", Bytes{1, 2, 3});
    LocalNum n;
    // A value other than zero beforehand, so that the zeros below must come from shafile.
    ASSERT_TRUE(setint(n, 0x01020304));
    ASSERT_TRUE(shafile(n, wx(path)));
    EXPECT_EQ(sink.messages, newsonly({" sha suspended in Vambing Zorls 2.0 !"}));
    // The call succeeds with a zero of 33 digits: used is 0 and top is -1.
    EXPECT_EQ(digitsof(n), Bytes(33, 0));
    EXPECT_EQ(n->used, 0u);
    EXPECT_EQ(n->top, -1);
    sink.clear();

    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    for (const std::string& missing : {dir / "missing", dir / "folder"}) {
        LocalNum m;
        ASSERT_TRUE(setint(m, 77));
        EXPECT_FALSE(shafile(m, wx(missing)));
        EXPECT_EQ(sink.messages, newsonly({"File: " + missing + " is not readable"}));
        // On an unreadable file the number is still enlarged to 33 digits, but it keeps its value.
        EXPECT_EQ(m->size, 33u);
        EXPECT_EQ(m->used, 1u);
        EXPECT_EQ(m->digits[0], 77);
        sink.clear();
    }
}

TEST_F(Digests, WritesigWritesTheLabelAndTheDecimalText)
{
    std::mt19937 gen(5);
    Bytes big(65);
    for (auto& c : big)
        c = static_cast<std::uint8_t>(gen());
    struct Case {
        Bytes value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0}, "rsg: 0"},
        {{2, 1}, "rsg: 258"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "rsg: 18446744073709551615"},
        {big, "rsg: " + decimalof(big)},
    };
    const std::string path = dir / "f.rsg";
    // The old content is longer than any of the new texts, so a remainder of it would show up in
    // the comparison.
    ScratchFolder::writeall(path, std::string(500, 'o')); // replaced whole, not overwritten in place
    for (const Case& c : cases) {
        LocalNum n;
        ASSERT_TRUE(frombytes(n, c.value.data(), static_cast<std::uint32_t>(c.value.size())));
        ASSERT_TRUE(writesig(wx(path), n));
        EXPECT_EQ(ScratchFolder::readall(path), c.text);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Digests, WritesigNeverWritesThroughALinkNorLeavesHalfAFile)
{
    const std::string target = dir / "target";
    ScratchFolder::writeall(target, "precious");
    ASSERT_EQ(symlink("target", (dir / "link.rsg").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder.rsg").c_str(), 0700), 0);
    ScratchFolder::writeall(dir / "old.rsg", "rsg: 1");
    LocalNum n;
    ASSERT_TRUE(setint(n, 99));
    const auto before = dir.fullsnapshot();

    // A link, a folder and a path in a folder that does not exist are all refused with the same
    // message.
    for (const char* name : {"link.rsg", "folder.rsg", "nofolder/x.rsg"}) {
        EXPECT_FALSE(writesig(wx(dir / name), n)) << name;
        EXPECT_EQ(sink.messages, newsonly({"sig_text \n not opened error"})) << name;
        sink.clear();
    }
    {
        // The failure comes at the sync step, after the file could be opened, so the message is a
        // different one and the earlier old.rsg must survive.
        ScopedOutputFault fault([](OutputStep step, int) { return step == OutputStep::sync; });
        EXPECT_FALSE(writesig(wx(dir / "old.rsg"), n));
        EXPECT_EQ(sink.messages, newsonly({"sig_text \n not written error"}));
        sink.clear();
    }
    // A number too large for a text: todecimal's message, nothing written.
    LocalNum huge(13607);
    // With its top digit 1 the number is 256 to the power 13606, which has 32767 decimal digits.
    huge->digits[13606] = 1;
    huge->counted = 0;
    EXPECT_FALSE(writesig(wx(dir / "old.rsg"), huge));
    EXPECT_FALSE(writesig(wx(dir / "new.rsg"), huge));
    EXPECT_EQ(sink.messages, newsonly({"number too large\nfor wxString", "number too large\nfor wxString"}));
    // One snapshot covers all the refusals: the link and its target are unchanged, old.rsg keeps
    // its text, and neither new.rsg nor a temporary file remains.
    EXPECT_EQ(dir.fullsnapshot(), before);
}
