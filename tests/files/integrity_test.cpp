// Integrity tags of enciphered files: where they stand and what they are,
// damaged files refused with nothing written, files without a tag read as
// ever, and an input that changes under the encipherment refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// The tag recomputed from its definition: a keyed BLAKE2b-128 over the header
// text and the data, under BLAKE2b-256 of the passphrase keyed with the
// domain text.
Bytes referencetag(const std::string& key, const std::string& header, const std::string& data)
{
    const std::string domain = "quorvel _c3 integrity tag, version 1";
    unsigned char tagkey[32];
    crypto_generichash(tagkey, sizeof tagkey, bytes(key), key.size(), bytes(domain), domain.size());
    const std::string text = header + data;
    Bytes tag(16);
    crypto_generichash(tag.data(), tag.size(), bytes(text), text.size(), tagkey, sizeof tagkey);
    return tag;
}

class Integrity : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content)
    {
        ScratchFolder::writeall(dir / name, content);
        return dir / name;
    }

    ScratchFolder dir;
    RecordingSink sink;
};

} // namespace

TEST_F(Integrity, TheTagFollowsTheHeaderAndCoversHeaderAndData)
{
    std::mt19937 gen(4);
    for (std::size_t length : {0u, 3u, 80u, 81u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string content = randomcontent(gen, length);
        const std::string path = write("f", content);
        const Outcome enc = encipher(path, utf8Key);
        ASSERT_TRUE(enc.ok);
        EXPECT_FALSE(enc.detail.changed);
        const Bytes stream = Format(utf8Key).plainstream(ScratchFolder::readall(path + "_c3"), true);
        const std::string header = "si3:" + std::to_string(length) + " ";
        ASSERT_EQ(std::string(stream.begin(), stream.begin() + static_cast<long>(header.size())), header);
        const auto field = stream.begin() + static_cast<long>(header.size());
        EXPECT_EQ(std::string(field, field + 4), "QVt1");
        EXPECT_EQ(Bytes(field + 4, field + 20), referencetag(utf8Key, header, content));
        EXPECT_EQ(std::string(stream.end() - static_cast<long>(length), stream.end()), content);

        ASSERT_EQ(std::remove(path.c_str()), 0);
        const Outcome dec = decipher(path + "_c3", utf8Key);
        ASSERT_TRUE(dec.ok);
        EXPECT_TRUE(dec.detail.tagged);
        EXPECT_EQ(ScratchFolder::readall(path), content);
    }
}

TEST_F(Integrity, DamagedFilesAreRefusedWithNothingWritten)
{
    std::mt19937 gen(11);
    const std::size_t length = 1000; // 9 blocks
    const std::string content = randomcontent(gen, length);
    const std::string path = write("d", content);
    ASSERT_TRUE(encipher(path, oneByteKey).ok);
    const std::string good = ScratchFolder::readall(path + "_c3");
    ASSERT_EQ(good.size(), 9u * block);
    const auto blockat = [&](std::size_t k) { return good.substr(k * block, block); };

    struct Case {
        std::string what;
        std::string file;
    };
    std::vector<Case> cases;
    for (std::size_t k = 1; k < 9; ++k) {
        std::string d = good;
        d[k * block + (k * 37) % block] ^= 0x01;
        cases.push_back({"one byte changed in block " + std::to_string(k), d});
    }
    {
        std::string d = good;
        d.replace(2 * block, block, blockat(3));
        d.replace(3 * block, block, blockat(2));
        cases.push_back({"blocks 2 and 3 swapped", d});
    }
    {
        std::string d = good;
        d.replace(5 * block, block, blockat(4));
        cases.push_back({"block 4 repeated over block 5", d});
    }
    {
        std::string d = good;
        d.replace(8 * block, block, std::string(block, '\x55'));
        cases.push_back({"last block replaced", d});
    }
    {
        // The first block holds the header; a damage there is found too, by
        // the header check or by the tag.
        std::string d = good;
        d[40] ^= 0x80;
        cases.push_back({"one byte changed in block 0", d});
    }

    // The last good output stays, with or without leave to replace it.
    ScratchFolder::writeall(path, "an earlier deciphered copy, edited since");
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            SCOPED_TRACE(c.what + (replace ? ", may replace" : ""));
            write("d_c3", c.file);
            if (!replace) {
                ASSERT_EQ(std::remove(path.c_str()), 0);
            }
            const auto before = dir.snapshot();
            sink.clear();
            const Outcome dec = callservice(false, path + "_c3", oneByteKey, 1, half, replace);
            EXPECT_FALSE(dec.ok);
            EXPECT_EQ(sink.texts(), std::vector<std::string>{"Could not decipher file"});
            if (c.what.find("block 0") == std::string::npos) {
                EXPECT_TRUE(dec.detail.damaged);
            }
            EXPECT_EQ(dir.snapshot(), before);
            if (!replace)
                ScratchFolder::writeall(path, "an earlier deciphered copy, edited since");
        }
    }
    // The good file deciphers; with bytes appended beyond its blocks it is
    // not what was written.
    write("d_c3", good + "appended");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    sink.clear();
    const Outcome appended = decipher(path + "_c3", oneByteKey);
    EXPECT_FALSE(appended.ok);
    EXPECT_TRUE(appended.detail.damaged);
    EXPECT_EQ(appended.detail.extra, 8);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Could not decipher file"});
    write("d_c3", good);
    EXPECT_TRUE(decipher(path + "_c3", oneByteKey).ok);
    EXPECT_EQ(ScratchFolder::readall(path), content);
}

TEST_F(Integrity, FilesWithoutATagDecipherAsEver)
{
    // Written as the format has it, with random filler where a tag would
    // stand: every such file deciphers, and says it carries no tag.
    std::mt19937 gen(21);
    for (std::size_t length : {0u, 5u, 80u, 100u, 700u}) {
        SCOPED_TRACE(length);
        const std::string content = randomcontent(gen, length);
        const std::string header = "si3:" + std::to_string(length) + " ";
        Bytes stream = craftstream(header, blocksfor(length), content);
        for (std::size_t i = header.size(); i < stream.size() - length; ++i)
            stream[i] = static_cast<std::uint8_t>(gen());
        write("plain_c3", Format(longKey).enciphered(stream, true));
        const Outcome dec = decipher(dir / "plain_c3", longKey);
        ASSERT_TRUE(dec.ok);
        EXPECT_FALSE(dec.detail.tagged);
        EXPECT_FALSE(dec.detail.damaged);
        EXPECT_EQ(ScratchFolder::readall(dir / "plain"), content);
        ASSERT_EQ(std::remove((dir / "plain").c_str()), 0);
    }
    EXPECT_TRUE(sink.texts().empty());
}

TEST_F(Integrity, AnInputThatChangesWhileItIsReadIsRefused)
{
    // The first reading of the file is the tag's, the second the blocks'; a
    // last read after the counted length must find the end. A small file is
    // read once in each reading (reads 1 and 2, then read 3 finds the end);
    // a large one in three pieces each (reads 1 to 3 and 4 to 6, read 7).
    const std::string small(5000, 'a'), large(600000, 'a');
    struct Case {
        const char* what;
        const std::string& content;
        int read; // the file changes just before this read
        std::string now;
    };
    const Case cases[] = {
        {"changed in place between the readings", small, 2, std::string(2500, 'a') + "b" + std::string(2499, 'a')},
        {"shrunk between the readings", small, 2, std::string(100, 'a')},
        {"grown between the readings", small, 2, small + "more"},
        {"grown after its last byte was read", small, 3, small + "more"},
        {"grown during the blocks' reading", large, 5, large + "more"},
        {"grown after its last byte was read", large, 7, large + "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.content.size()) + " bytes");
        const std::string path = write("moving", c.content);
        int reads = 0;
        {
            ScopedInputFault change([&](int count) {
                reads = count;
                if (count == c.read)
                    ScratchFolder::writeall(path, c.now);
                return false;
            });
            const Outcome enc = encipher(path, oneByteKey);
            EXPECT_FALSE(enc.ok);
            EXPECT_TRUE(enc.detail.changed);
        }
        EXPECT_GE(reads, c.read);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"moving"});
        EXPECT_EQ(ScratchFolder::readall(path), c.now) << "the file did change";
    }
    // Untouched, the same files are read to their end and no further.
    for (const std::string* content : {&small, &large}) {
        const std::string path = write("still", *content);
        int reads = 0;
        ScopedInputFault count([&](int n) {
            reads = n;
            return false;
        });
        ASSERT_TRUE(encipher(path, oneByteKey).ok);
        EXPECT_EQ(reads, content == &small ? 3 : 7);
    }
}
