// Enciphered files: round trips, the exact layout of the plain stream, the
// refusals, and that a failure never leaves a file behind or spoils one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {


// gtest builds this fixture anew for each test, so a test starts with an empty folder and an empty
// sink. The sink gathers the messages the services show, which lets a test demand silence as well
// as a certain text.
class CipherFile : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = dir / name;
        ScratchFolder::writeall(path, content);
        return path;
    }

    ScratchFolder dir;
    RecordingSink sink;
};

} // namespace

TEST_F(CipherFile, RoundTripsAtTheBlockBoundariesAndBeyond)
{
    std::mt19937 gen(1234);
    struct Case {
        std::size_t length;
        std::string key;
    };
    std::vector<Case> cases;
    // A first block takes up to 80 bytes of data and each later one 130, so 80/81 and 210/211 are
    // the last length of one block count and the first of the next. 129 to 131 lie around the bare
    // block size, where a count that forgot the header's share would go wrong.
    for (std::size_t length : {0u, 1u, 80u, 81u, 129u, 130u, 131u, 210u, 211u})
        for (const std::string& key : {oneByteKey, longKey, utf8Key})
            cases.push_back({length, key});
    cases.push_back({4321, utf8Key});
    cases.push_back({70001, longKey});
    // One MiB makes 8067 blocks, 1048710 bytes: 80 bytes go into the first block and the other
    // 1048496 need 8066 more.
    cases.push_back({1u << 20, oneByteKey});

    for (const Case& c : cases) {
        const std::string content = randomcontent(gen, c.length);
        const std::string path = write("file.bin", content);
        const Outcome enc = encipher(path, c.key);
        ASSERT_TRUE(enc.ok) << c.length;
        EXPECT_EQ(enc.path, path + "_c3");
        const std::string cipher = ScratchFolder::readall(enc.path);
        EXPECT_EQ(cipher.size(), block * blocksfor(c.length)) << c.length;
        EXPECT_EQ(ScratchFolder::readall(path), content) << "the input stays as it was";

        // The plain file has to go first. Were it left in place, the comparison below would pass
        // even if the decipherment wrote nothing.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        const Outcome dec = decipher(enc.path, c.key);
        ASSERT_TRUE(dec.ok) << c.length << " key of " << c.key.size();
        EXPECT_EQ(dec.path, path);
        EXPECT_EQ(ScratchFolder::readall(path), content) << c.length << " key of " << c.key.size();
        // The full list of names shows that no temporary file stays behind and that deciphering
        // keeps its enciphered input.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"file.bin", "file.bin_c3"}));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(CipherFile, OutputSizesFollowTheBlockCount)
{
    // The sizes are written out as numbers, so that they don't depend on blocksfor. For 1000
    // bytes: 80 in the first block, 7 full blocks of 130 and 10 bytes left over make 9 blocks,
    // 1170 bytes.
    const struct {
        std::size_t length, size;
    } cases[] = {{0, 130}, {80, 130}, {81, 260}, {210, 260}, {211, 390}, {1000, 1170}};
    for (const auto& c : cases) {
        const std::string path = write("f", std::string(c.length, 'x'));
        ASSERT_TRUE(encipher(path, oneByteKey).ok);
        EXPECT_EQ(ScratchFolder::readall(path + "_c3").size(), c.size) << c.length;
    }
}

TEST_F(CipherFile, TheEmptyFileIsHeaderAndFiller)
{
    const std::string path = write("empty", "");
    const Format format(utf8Key);
    std::vector<Bytes> fillers;
    // Two runs over the same empty file with the same key; the second replaces the first one's
    // output, so the filler is kept in memory for the comparison.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(encipher(path, utf8Key).ok);
        const std::string file = ScratchFolder::readall(path + "_c3");
        ASSERT_EQ(file.size(), 130u);
        // The negated round count runs the rounds backwards. The first block has no enciphered
        // block before it, so this alone yields its plain bytes, with no chaining to undo.
        const Bytes p0 = format.feistel(bytes(file), -rounds);
        EXPECT_EQ(std::string(p0.begin(), p0.begin() + 6), "si3:0 ");
        fillers.emplace_back(p0.begin() + 6, p0.end());
    }
    // The header "si3:0 " takes 6 of the 130 bytes, and with no data the other 124 are all filler.
    EXPECT_EQ(fillers[0].size(), 124u);
    EXPECT_NE(fillers[0], fillers[1]) << "fresh filler for every file";
}

TEST_F(CipherFile, ThePlainStreamHasHeaderFillerAndDataAtTheEnd)
{
    std::mt19937 gen(5);
    for (bool chaining : {true, false}) {
        for (std::size_t length : {3u, 100u, 500u}) {
            const std::string content = randomcontent(gen, length);
            const std::string path = write("layout", content);
            // The third argument switches chaining on or off, and Format must be told the same
            // below, or the blocks after the first would not come out plain.
            ASSERT_TRUE(encipher(path, longKey, chaining ? 1 : 0).ok);
            const std::string file = ScratchFolder::readall(path + "_c3");
            // The stream is read through Format and not through decipher: a round trip alone would
            // also pass if both directions agreed on a wrong layout.
            const Bytes stream = Format(longKey).plainstream(file, chaining);
            const std::string header = "si3:" + std::to_string(length) + " ";
            ASSERT_EQ(stream.size(), block * blocksfor(length));
            EXPECT_EQ(std::string(stream.begin(), stream.begin() + static_cast<long>(header.size())), header);
            // Counting the data from the end avoids any need to know the filler's length. For 3
            // bytes the header takes positions 0 to 5, the data 127 to 129, and the 121 bytes
            // between them are filler, which differs from run to run and is not compared.
            EXPECT_EQ(std::string(stream.end() - static_cast<long>(length), stream.end()), content)
                << length << (chaining ? " chained" : " unchained");
        }
    }
}

TEST_F(CipherFile, DeciphersAStreamBuiltByHand)
{
    // Zero filler and a header written by hand; the filler never matters.
    const std::string data = "the data at the very end of the stream";
    for (bool chaining : {true, false}) {
        const Format format(oneByteKey);
        // The one block is filled exactly: 7 bytes of header, 85 of filler and the 38 bytes of
        // data that the header announces. A change to the text of data needs the same change to
        // the number.
        const std::string path = write("crafted_c3", format.enciphered(craftstream("si3:38 ", 1, data), chaining));
        const Outcome dec = decipher(path, oneByteKey, chaining ? 1 : 0);
        ASSERT_TRUE(dec.ok);
        EXPECT_EQ(dec.path, dir / "crafted");
        EXPECT_EQ(ScratchFolder::readall(dir / "crafted"), data);
    }
    // Leading white space and a plus sign in the number are read as ever.
    const Format format(oneByteKey);
    write("spaced_c3", format.enciphered(craftstream("si3: +5 ", 1, "12345"), true));
    ASSERT_TRUE(decipher(dir / "spaced_c3", oneByteKey).ok);
    EXPECT_EQ(ScratchFolder::readall(dir / "spaced"), "12345");
}

TEST_F(CipherFile, TwoEnciphermentsDifferAndBothDecipher)
{
    std::mt19937 gen(8);
    const std::string content = randomcontent(gen, 1000);
    const std::string path = write("twice", content);
    ASSERT_TRUE(encipher(path, utf8Key).ok);
    const std::string first = ScratchFolder::readall(path + "_c3");
    // The second encipherment writes to the same name and would replace the first file, so that
    // one moves away. It keeps the ending of three bytes that deciphering takes off.
    ASSERT_TRUE(rename((path + "_c3").c_str(), (dir / "first_c3").c_str()) == 0);
    ASSERT_TRUE(encipher(path, utf8Key).ok);
    const std::string second = ScratchFolder::readall(path + "_c3");
    EXPECT_NE(first, second);
    // The size follows from the length of the content alone, so it is the same although the bytes
    // differ.
    EXPECT_EQ(first.size(), second.size());
    ASSERT_TRUE(decipher(dir / "first_c3", utf8Key).ok);
    EXPECT_EQ(ScratchFolder::readall(dir / "first"), content);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(decipher(path + "_c3", utf8Key).ok);
    EXPECT_EQ(ScratchFolder::readall(path), content);
}

TEST_F(CipherFile, AWrongKeyLeavesTheFolderAsItWas)
{
    const std::string path = write("doc.txt", "some secret text");
    ASSERT_TRUE(encipher(path, utf8Key).ok);
    // With a file already under the output's name, the snapshot also shows that a refused
    // decipherment neither overwrites nor removes what stands there.
    ScratchFolder::writeall(path, "an unrelated file of the output's name");
    const auto before = dir.snapshot();
    // The last of the three is the right key without its first byte, a near miss beside two quite
    // different keys.
    for (const std::string& wrong : {oneByteKey, longKey, utf8Key.substr(1)}) {
        const Outcome dec = decipher(path + "_c3", wrong);
        EXPECT_FALSE(dec.ok);
        // An error of 0 is how a caller tells a wrong key or a foreign file from a failing disk,
        // where the system's errno is kept here.
        EXPECT_EQ(dec.detail.error, 0) << "not the system's failure";
        // The name loses its suffix once the header has been accepted, so a caller whose key was
        // wrong still holds the name of the enciphered file.
        EXPECT_EQ(dec.path, path + "_c3") << "the path stays as it was";
    }
    EXPECT_EQ(dir.snapshot(), before);
    ASSERT_EQ(sink.messages.size(), 3u);
    for (const auto& m : sink.messages)
        EXPECT_EQ(m, (RecordedMessage{"News:", "Could not decipher file"}));
}

TEST_F(CipherFile, NotAnEncipheredFileIsRefused)
{
    // Nothing at all, less than a block, exactly one block, and 7 blocks with 90 bytes over: the
    // sizes take the refusal through an input too short to hold a header as well as through blocks
    // that decipher to something else.
    for (const std::string& content : {std::string(), std::string(5, 'a'), std::string(130, 'a'), std::string(1000, '\0')}) {
        const std::string path = write("plain_c3", content);
        const auto before = dir.snapshot();
        EXPECT_FALSE(decipher(path, oneByteKey).ok) << content.size();
        EXPECT_EQ(dir.snapshot(), before);
    }
    EXPECT_EQ(sink.texts(), std::vector<std::string>(4, "Could not decipher file"));
}

TEST_F(CipherFile, HeadersWithoutAUsableLengthAreRefused)
{
    const Format format(oneByteKey);
    const std::string refused[] = {
        "si3:-5 ",                     // negative
        "si3:- ",                      // no digits
        "si3:x ",                      //
        "si3 5 ",                      // wrong prefix
        "si3:99999999999999999999999 ", // beyond any length
        "si3:3000000000 ",             // a 3 GB length in a one-block file: cut short
        "si3:81 ",                     // needs two blocks, the file holds one
    };
    for (const std::string& header : refused) {
        // Key and chaining are the right ones, so the header does decipher to the text given and
        // the refusal can come only from what that text says.
        write("bad_c3", format.enciphered(craftstream(header, 1), true));
        const auto before = dir.snapshot();
        const Outcome dec = decipher(dir / "bad_c3", oneByteKey);
        EXPECT_FALSE(dec.ok) << header;
        EXPECT_EQ(dec.path, dir / "bad_c3");
        EXPECT_EQ(dir.snapshot(), before) << header;
    }
    // One message for each header, seven in all, and the same text for each: the user is not told
    // which part of the header was wrong.
    EXPECT_EQ(sink.texts(), std::vector<std::string>(std::size(refused), "Could not decipher file"));
}

TEST_F(CipherFile, TruncatedFilesAreRefusedAppendedBytesOnlyWithoutATag)
{
    std::mt19937 gen(2);
    const std::string content = randomcontent(gen, 700);
    const std::string path = write("t", content);
    ASSERT_TRUE(encipher(path, longKey).ok);
    // With the plain file gone, a partly deciphered output would show up in the snapshots below as
    // a new name.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    const std::string whole = ScratchFolder::readall(path + "_c3");
    // 700 bytes are 80 in the first block, 4 full blocks and 100 bytes in a sixth, 780 bytes in
    // all.
    ASSERT_EQ(whole.size(), 130u * 6);

    // Cutting 130 leaves 5 whole blocks and cutting 650 leaves just the first, so a check for a
    // broken last block would not notice them; the length in the header has to be held against the
    // file's size. The other cuts end inside a block.
    for (std::size_t cut : {1u, 129u, 130u, 131u, 650u}) {
        ScratchFolder::writeall(path + "_c3", whole.substr(0, whole.size() - cut));
        const auto before = dir.snapshot();
        EXPECT_FALSE(decipher(path + "_c3", longKey).ok) << cut;
        EXPECT_EQ(dir.snapshot(), before) << cut;
    }
    EXPECT_EQ(sink.texts(), std::vector<std::string>(5, "Could not decipher file"));

    // Bytes after the last block: a tagged file is not what was written; one
    // without a tag (as other programs write it) is read as ever.
    const std::string untagged = Format(longKey).enciphered(craftstream("si3:700 ", 6, content), true);
    for (const std::string& tail : {std::string("x"), std::string(130, '\xFF'), randomcontent(gen, 1000)}) {
        SCOPED_TRACE(tail.size());
        // Emptied for each tail, since the check below expects exactly one message.
        sink.clear();
        ScratchFolder::writeall(path + "_c3", whole + tail);
        const auto before = dir.snapshot();
        const Outcome tagged = decipher(path + "_c3", longKey);
        EXPECT_FALSE(tagged.ok);
        EXPECT_TRUE(tagged.detail.damaged);
        // The count of bytes too many is reported even though the file is refused, so that a
        // caller can say what is wrong with it.
        EXPECT_EQ(tagged.detail.extra, static_cast<std::int64_t>(tail.size()));
        EXPECT_EQ(sink.texts(), std::vector<std::string>{"Could not decipher file"});
        EXPECT_EQ(dir.snapshot(), before);

        ScratchFolder::writeall(path + "_c3", untagged + tail);
        const Outcome plain = decipher(path + "_c3", longKey);
        ASSERT_TRUE(plain.ok);
        EXPECT_FALSE(plain.detail.tagged);
        // Without a tag the same surplus does not stop the decipherment, but it is still counted
        // in the outcome.
        EXPECT_EQ(plain.detail.extra, static_cast<std::int64_t>(tail.size()));
        EXPECT_EQ(ScratchFolder::readall(path), content);
        // Removed so that the next round's content check cannot be met by this round's output.
        ASSERT_EQ(std::remove(path.c_str()), 0);
    }
    // The counterpart to the refusals above: the same tagged file without a tail deciphers, so it
    // was the tail that they turned on.
    ScratchFolder::writeall(path + "_c3", whole);
    const Outcome exact = decipher(path + "_c3", longKey);
    ASSERT_TRUE(exact.ok);
    EXPECT_EQ(exact.detail.extra, 0);
}

TEST_F(CipherFile, ADamagedByteSpoilsItsBlockAndOneByteOfTheNext)
{
    std::mt19937 gen(3);
    const std::size_t length = 1000; // 9 blocks, data from stream position 170
    const std::string content = randomcontent(gen, length);
    const std::string path = write("d", content);
    // A file as the format has it, without an integrity tag: a tagged one is
    // refused when damaged (see the integrity tests).
    const std::string good =
        Format(oneByteKey).enciphered(craftstream("si3:" + std::to_string(length) + " ", blocksfor(length), content), true);
    // 9 blocks are 1170 bytes, so the data starts at 170, inside block 1. Block 0 holds the header
    // and no data, and is left undamaged below.
    const std::size_t datastart = good.size() - length;

    for (std::size_t k : {1u, 3u, 6u}) {
        // Another place within the block each time: 28, 50 and 83 for blocks 1, 3 and 6.
        const std::size_t offset = 17 + 11 * k;
        std::string damaged = good;
        // A single bit is flipped. For k = 1 that is in byte 158 of the file, and its twin in the
        // next block is stream position 288.
        damaged[k * block + offset] ^= 0x20;
        ScratchFolder::writeall(path + "_c3", damaged);
        ASSERT_TRUE(decipher(path + "_c3", oneByteKey).ok) << k;
        const std::string out = ScratchFolder::readall(path);
        ASSERT_EQ(out.size(), length);
        std::size_t spoiledinblock = 0, datainblock = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t pos = i + datastart;
            if (pos / block == k) {
                ++datainblock;
                spoiledinblock += out[i] != content[i];
            } else if (pos == (k + 1) * block + offset) {
                // With chaining, an enciphered block is also mixed into the one after it, byte by
                // byte. The damaged byte therefore changes the byte at the same offset there, and
                // the one after that block is untouched.
                EXPECT_NE(out[i], content[i]) << "the damaged byte's twin in block " << k + 1;
            } else {
                ASSERT_EQ(out[i], content[i]) << "block " << k << ", stream position " << pos;
            }
        }
        // A scrambled byte equals the original by chance about once in 256 times, so up to 3 bytes
        // of the block may look unspoiled.
        EXPECT_GE(spoiledinblock + 3, datainblock) << "block " << k << " as a whole";
        // Guards the check above against passing on a block with hardly any data. Block 1 has the
        // least, 90 bytes from position 170 to 259.
        EXPECT_GT(datainblock, 80u);
    }
}

TEST_F(CipherFile, FailingWritesLeaveNothingAndKeepAnOldOutput)
{
    std::mt19937 gen(4);
    const std::string small = write("small", "tiny");
    const std::string large = write("large", randomcontent(gen, 600000)); // output in three writes
    write("small_c3", "old small");
    write("large_c3", "old large");
    // Each failure keeps the system's reason: no space, or an I/O error.
    struct Case {
        std::string path;
        OutputStep step;
        int count;
        int error;
    };
    // The step and the count pick the call that fails: the third write of the large file comes
    // when much of the output is already on its way, the others hit the first call of their step.
    const Case cases[] = {{small, OutputStep::create, 1, ENOSPC}, {small, OutputStep::write, 1, ENOSPC},
                          {small, OutputStep::sync, 1, EIO},      {small, OutputStep::close, 1, EIO},
                          {small, OutputStep::name, 1, EIO},      {large, OutputStep::write, 3, ENOSPC}};
    for (const Case& c : cases) {
        const auto before = dir.snapshot();
        // The fault is lifted at the end of the loop's body, so the next case starts with working
        // output again.
        ScopedOutputFault fault([&](OutputStep s, int n) { return s == c.step && n == c.count; });
        const Outcome enc = encipher(c.path, utf8Key);
        EXPECT_FALSE(enc.ok) << c.path << " " << static_cast<int>(c.step);
        EXPECT_EQ(enc.detail.error, c.error) << c.path << " " << static_cast<int>(c.step);
        // Equal snapshots mean two things here: the old output still has its old content, and no
        // half-written file lies beside it.
        EXPECT_EQ(dir.snapshot(), before) << c.path << " " << static_cast<int>(c.step) << "/" << c.count;
    }

    // The same for decipherment, over a previous deciphered file.
    ASSERT_TRUE(encipher(large, utf8Key).ok);
    // The good encipherment above has replaced "old large"; now the plain file gets other content,
    // so that a failing decipherment has an old output it could spoil.
    ScratchFolder::writeall(large, "old plain");
    for (int count : {1, 3}) {
        const auto before = dir.snapshot();
        ScopedOutputFault fault([&](OutputStep s, int n) { return s == OutputStep::write && n == count; });
        const Outcome dec = decipher(large + "_c3", utf8Key);
        EXPECT_FALSE(dec.ok);
        EXPECT_EQ(dec.detail.error, ENOSPC) << count;
        EXPECT_EQ(dir.snapshot(), before) << count;
    }
    for (OutputStep step : {OutputStep::create, OutputStep::sync, OutputStep::name}) {
        ScopedOutputFault fault([&](OutputStep s, int) { return s == step; });
        const Outcome dec = decipher(large + "_c3", utf8Key);
        EXPECT_FALSE(dec.ok);
        EXPECT_EQ(dec.detail.error, step == OutputStep::create ? ENOSPC : EIO) << static_cast<int>(step);
    }
    // A failure of the system is handed back in detail.error and not shown as a message, unlike a
    // wrong key, which shows "Could not decipher file".
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(CipherFile, FailingReadsLeaveNothing)
{
    std::mt19937 gen(6);
    const std::string content = randomcontent(gen, 600000); // three reads of the large buffer
    const std::string path = write("r", content);
    // Enciphering reads its input once for the tag and again for the blocks, so the failing call
    // has to be tried in both passes.
    for (int count : {1, 2, 3, 4, 7}) { // the tag's reading, the blocks', the end
        const auto before = dir.snapshot();
        ScopedInputFault fault([&](int c) { return c == count; });
        const Outcome enc = encipher(path, oneByteKey);
        EXPECT_FALSE(enc.ok) << count;
        EXPECT_EQ(enc.detail.error, EIO) << count;
        // A read that fails in the second pass must be told as an I/O error, not as a file that
        // changed between the two.
        EXPECT_FALSE(enc.detail.changed) << count;
        EXPECT_EQ(dir.snapshot(), before) << count;
    }
    ASSERT_TRUE(encipher(path, oneByteKey).ok);
    // Again the plain file goes, so that whatever a failing decipherment left under its name would
    // be seen.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    for (int count : {1, 3}) {
        const auto before = dir.snapshot();
        ScopedInputFault fault([&](int c) { return c == count; });
        const Outcome dec = decipher(path + "_c3", oneByteKey);
        EXPECT_FALSE(dec.ok) << count;
        EXPECT_EQ(dec.detail.error, EIO) << count;
        EXPECT_EQ(dir.snapshot(), before) << count;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(CipherFile, UnreadableOrMissingInputs)
{
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    const auto before = dir.snapshot();
    EXPECT_EQ(encipher(dir / "missing", oneByteKey).detail.error, ENOENT);
    EXPECT_EQ(decipher(dir / "missing_c3", oneByteKey).detail.error, ENOENT);
    EXPECT_FALSE(encipher(dir / "missing", oneByteKey).ok);
    EXPECT_FALSE(decipher(dir / "missing_c3", oneByteKey).ok);
    // A folder exists and has a name, so this refusal rests on what kind of thing it is. The error
    // code is left open here, unlike for a missing file.
    EXPECT_FALSE(encipher(dir / "folder", oneByteKey).ok);
    EXPECT_FALSE(decipher(dir / "folder", oneByteKey).ok);
    EXPECT_FALSE(encipher("", oneByteKey).ok);
    EXPECT_EQ(dir.snapshot(), before);

    // Inputs without a length neither hang nor write anything.
    EXPECT_FALSE(encipher("/dev/zero", oneByteKey).ok);
    EXPECT_NE(access("/dev/zero_c3", F_OK), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a service
    // that just opened it would hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe_c3").c_str(), 0600), 0);
    const auto withpipe = dir.snapshot();
    EXPECT_FALSE(encipher(dir / "pipe_c3", oneByteKey).ok);
    EXPECT_FALSE(decipher(dir / "pipe_c3", oneByteKey).ok); // refused before it is read
    EXPECT_EQ(dir.snapshot(), withpipe);
    EXPECT_TRUE(sink.texts().empty());
}

TEST_F(CipherFile, RefusedParameters)
{
    const std::string path = write("p", "content");
    const auto before = dir.snapshot();
    for (bool enc : {true, false}) {
        for (std::int32_t r : {0, 256}) {
            // The services change the name in this buffer, so each call gets a new one. Starting
            // from zeros gives the copied path its terminator, as memcpy brings none.
            char buf[pathbuffersize] = {};
            std::memcpy(buf, path.data(), path.size());
            // Both functions have the same signature, so one loop serves both directions. 0 and
            // 256 are the counts on either side of 1 to 255.
            EXPECT_FALSE((enc ? ciphfile : deciphfile)(buf, bytes(oneByteKey), 1, r, passes, half, 1, {}, nullptr)) << "no rounds";
        }
        for (std::int32_t p : {0, -2}) {
            char buf[pathbuffersize] = {};
            std::memcpy(buf, path.data(), path.size());
            EXPECT_FALSE((enc ? ciphfile : deciphfile)(buf, bytes(oneByteKey), 1, rounds, p, half, 1, {}, nullptr)) << "no passes";
        }
        EXPECT_FALSE(callservice(enc, path, "").ok) << "empty key";
        EXPECT_FALSE(callservice(enc, path, oneByteKey, 1, 25).ok) << "half-block of 25";
        EXPECT_FALSE(callservice(enc, path, oneByteKey, 1, -65).ok);
    }
    EXPECT_EQ(dir.snapshot(), before);
    // A null key pointer is refused too.
    char buf[pathbuffersize] = {};
    std::memcpy(buf, path.data(), path.size());
    // The key length stays 1, so it is the null pointer that is refused and not an empty key.
    EXPECT_FALSE(ciphfile(buf, nullptr, 1, rounds, passes, half, 1));
    EXPECT_FALSE(deciphfile(buf, nullptr, 1, rounds, passes, half, 1));
    EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(CipherFile, PathLengthsAtTheBufferLimit)
{
    // Names that bring the whole path to 196 and 197 bytes.
    const std::size_t room = 196 - dir.path().size() - 1;
    // The name fills what the folder's path and the slash leave of 196 bytes: a folder's path of
    // 20 bytes gives a name of 175. In a long temporary folder the subtraction could even wrap
    // around, which this check would not notice, so keep that path short.
    ASSERT_GT(room, 10u) << "the temporary folder's path is too long for this test";
    const std::string fits = dir / std::string(room, 'a');
    const std::string toolong = dir / std::string(room + 1, 'b');
    write(std::string(room, 'a'), "fits");
    write(std::string(room + 1, 'b'), "too long");
    ASSERT_EQ(fits.size(), 196u);

    const Outcome ok = encipher(fits, oneByteKey);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.path, fits + "_c3");
    // The suffix brings 196 to 199, and the terminator makes it 200 bytes. One byte more in the
    // input has no room left.
    EXPECT_EQ(ok.path.size(), 199u);
    const Outcome refused = encipher(toolong, oneByteKey);
    EXPECT_FALSE(refused.ok);
    // The length has to be checked before the suffix is written, or the caller would get back a
    // name that leads to no file.
    EXPECT_EQ(refused.path, toolong) << "nothing appended";
    EXPECT_NE(access((toolong + "_c3").c_str(), F_OK), 0);

    // Deciphering takes the 199-byte name and writes the 196-byte one.
    ASSERT_EQ(std::remove(fits.c_str()), 0);
    ASSERT_TRUE(decipher(fits + "_c3", oneByteKey).ok);
    EXPECT_EQ(ScratchFolder::readall(fits), "fits");

    // A buffer without a terminator is refused by both.
    char full[pathbuffersize];
    // No zero byte anywhere in the array: the search for the name's end must stop at the buffer's
    // size and not run on behind it.
    std::memset(full, 'z', sizeof full);
    EXPECT_FALSE(ciphfile(full, bytes(oneByteKey), 1, rounds, passes, half, 1));
    EXPECT_FALSE(deciphfile(full, bytes(oneByteKey), 1, rounds, passes, half, 1));
    EXPECT_EQ(std::string(full, sizeof full), std::string(pathbuffersize, 'z'));
}

TEST_F(CipherFile, NamesGainAndLoseThreeBytes)
{
    const std::string path = write("again_c3", "already ends in the suffix");
    const Outcome enc = encipher(path, oneByteKey);
    ASSERT_TRUE(enc.ok);
    // A name that already has the suffix gets a second one, again_c3_c3; enciphering does not look
    // at how the name ends.
    EXPECT_EQ(enc.path, path + "_c3");

    // Deciphering takes off the last three bytes whatever they are, so "data.enc" becomes "data."
    // with the dot left standing.
    ASSERT_EQ(rename(enc.path.c_str(), (dir / "data.enc").c_str()), 0);
    const Outcome dec = decipher(dir / "data.enc", oneByteKey);
    ASSERT_TRUE(dec.ok);
    EXPECT_EQ(dec.path, dir / "data.");
    EXPECT_EQ(ScratchFolder::readall(dir / "data."), "already ends in the suffix");

    // Fewer than three bytes cannot lose three.
    for (const std::string& shortname : {std::string("ab"), std::string("a"), std::string()}) {
        char buf[pathbuffersize] = {};
        std::memcpy(buf, shortname.data(), shortname.size());
        // Refused for the name alone, before any file matters, and the buffer comes back
        // unchanged.
        EXPECT_FALSE(deciphfile(buf, bytes(oneByteKey), 1, rounds, passes, half, 1));
        EXPECT_EQ(std::string(buf), shortname);
    }
}

TEST_F(CipherFile, AnExistingOutputIsReplacedWhole)
{
    const std::string path = write("x", "new content");
    // The old output is far longer than the 130 bytes of the new one, so writing over it without
    // cutting it off would leave 5000 bytes and show in the size.
    write("x_c3", std::string(5000, 'o'));
    ASSERT_TRUE(encipher(path, oneByteKey).ok);
    EXPECT_EQ(ScratchFolder::readall(path + "_c3").size(), 130u);
    ASSERT_TRUE(decipher(path + "_c3", oneByteKey).ok);
    EXPECT_EQ(ScratchFolder::readall(path), "new content");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x", "x_c3"}));
}

TEST_F(CipherFile, AnOutputNameLeadingToTheSourceIsRefused)
{
    // doc_c3 -> doc: enciphering doc would replace doc by its enciphered copy.
    const std::string doc = write("doc", "the only copy");
    // The link's target is relative to the folder it lies in, so doc_c3 leads to doc beside it.
    ASSERT_EQ(symlink("doc", (dir / "doc_c3").c_str()), 0);
    auto before = dir.snapshot();
    const Outcome enc = encipher(doc, oneByteKey);
    EXPECT_FALSE(enc.ok);
    // The flag gives the caller the reason, which neither an errno nor a message would tell.
    EXPECT_TRUE(enc.detail.outputisinput);
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_EQ(ScratchFolder::readall(doc), "the only copy");

    // note -> note_c3: deciphering note_c3 would replace the enciphered file.
    const std::string note = write("note", "plain");
    ASSERT_TRUE(encipher(note, oneByteKey).ok);
    // The plain file must be gone before the link can take its name, because symlink fails on a
    // name that exists.
    ASSERT_EQ(std::remove(note.c_str()), 0);
    ASSERT_EQ(symlink("note_c3", note.c_str()), 0);
    before = dir.snapshot();
    const Outcome dec = decipher(note + "_c3", oneByteKey);
    EXPECT_FALSE(dec.ok);
    EXPECT_TRUE(dec.detail.outputisinput);
    // The name has already lost its suffix, so this refusal comes after the header was read, later
    // than the one for a wrong key.
    EXPECT_EQ(dec.path, note) << "the header was accepted";
    EXPECT_EQ(dir.snapshot(), before);

    // A hard link under the output name is the same file as well.
    const std::string hard = write("hard", "also the only copy");
    // Here there is no link to follow: both names are equal entries for one file, so comparing
    // paths, even resolved ones, would not find it.
    ASSERT_EQ(link(hard.c_str(), (hard + "_c3").c_str()), 0);
    before = dir.snapshot();
    EXPECT_FALSE(encipher(hard, oneByteKey).ok);
    EXPECT_EQ(dir.snapshot(), before);
}
