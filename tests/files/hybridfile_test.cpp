// Hybrid files: round trips through the key pair and the public key, the
// exact layout checked with GMP as the referee, files written by hand from
// the format, and the refusals that leave the folder exactly as it was.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "cipher/feistel.h"
#include "files/hybridfile.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "longnumber/seed.h"
#include "publickey/testkeys.h"
#include "support/bytes.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Drives ciphrsa, ciphrsapub and deciphrsa on real files in a scratch folder and judges them by
// the returned flag, the rewritten path, the outcome record, the recorded messages and the
// folder's contents. Every test gets a fresh fixture with its own folder, message sink and key
// records, and reaches the services mostly through call(). Two helpers stand opposite the
// services: openhybrid() takes their output apart, and writehybrid() builds input they never made.
// Refusal tests share one pattern: take a snapshot, provoke the failure, compare the snapshot. All
// of them rely on a block being two half-blocks, 2 * 65 = 130 bytes.
constexpr std::int32_t rounds = 4, mixrounds = 2, half = 65, block = 130;

// The three ways to encipher. The first two go through ciphrsa with different private records, the
// last through ciphrsapub with the public record.
enum class Road { pair, primes, publickey };

const char* roadname(Road road)
{
    return road == Road::pair ? "key pair (state 2)" : road == Road::primes ? "primes (state 3)" : "public key (state 1)";
}

// What one service call left behind. The path is copied out after the call because the services
// overwrite the caller's buffer with the output's name.
struct Result {
    bool ok;
    std::string path; // the path buffer afterwards
    CipherOutcome detail;
};

using Service = bool (*)(char*, rsakey&, std::int32_t, std::int32_t, std::int32_t, const CipherOptions&,
                         CipherOutcome*);

// Runs one service with the fixed mixing rounds and half-block. Deciphering is asked for with a
// negative r, so callers pass -rounds to deciphrsa. Replacing is on by default; tests that must
// prove an output was absent pass false.
Result call(Service service, const std::string& path, rsakey& key, bool replace = true,
            std::int32_t r = rounds)
{
    char buf[pathbuffersize] = {};
    // At most pathbuffersize - 1 bytes are copied into a zeroed buffer, so the path stays
    // terminated whatever its length.
    std::memcpy(buf, path.data(), std::min(path.size(), pathbuffersize - 1));
    CipherOutcome detail;
    const bool ok = service(buf, key, r, mixrounds, half, CipherOptions{.replace = replace}, &detail);
    return {ok, buf, detail};
}

// Blocks needed for a file of this length when 50 bytes are kept for the header, rounded up. 80
// bytes give (80 + 50 + 129) / 130 = 1 block, 81 give 260 / 130 = 2.
std::size_t blocksfor(std::size_t length) { return (length + 50 + block - 1) / block; }

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Reads the bytes as a number with the least significant byte first, the order used for hidden
// keys and file keys alike. The "top" bytes of a key are therefore the last ones in its vector. No
// bytes give zero.
mpz_class frombytes(const std::uint8_t* p, std::size_t n)
{
    mpz_class z;
    if (n)
        mpz_import(z.get_mpz_t(), n, -1, 1, 0, 0, p);
    return z;
}

// Transforms one block; a positive r enciphers and the same r negated undoes it. A failure is only
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
Bytes feistel(const std::uint8_t* in, const Bytes& filekey, std::int32_t r)
{
    Bytes out(block);
    EXPECT_TRUE(dofeistel(block, static_cast<std::int32_t>(filekey.size()), in, out.data(), filekey.data(), r,
                          mixrounds, 0, nullptr));
    return out;
}

// A hybrid file taken apart with GMP and the block transform, independently
// of the services: the key header, the file key, the body's plain stream.
struct Opened {
    std::size_t k = 0;
    std::size_t headerlength = 0; // "rsa: k :"
    mpz_class hidden;
    Bytes filekey;
    Bytes stream;
};

// Works only with a well-formed file and the matching key. For "rsa: 65 :" the separator is found
// at index 7, k is read from the two characters at index 5, and the hidden key starts at index 9.
Opened openhybrid(const std::string& file, const testkeys::Key& key, std::size_t keylen)
{
    Opened o;
    const std::size_t colon = file.find(" :");
    EXPECT_EQ(file.substr(0, 5), "rsa: ");
    EXPECT_NE(colon, std::string::npos);
    o.k = std::stoul(file.substr(5, colon - 5));
    o.headerlength = colon + 2;
    o.hidden = frombytes(bytes(file) + o.headerlength, o.k);
    mpz_class s;
    // The private step, hidden^d mod n, done with GMP so that an error in the program's own
    // arithmetic cannot cancel itself out.
    mpz_powm(s.get_mpz_t(), o.hidden.get_mpz_t(), key.d.get_mpz_t(), key.n.get_mpz_t());
    o.filekey = gmpbridge::bytesof(s);
    // A number does not keep its zero top bytes, so a file key that ends in zeros comes back
    // short. Padding to keylen restores the key the blocks were enciphered with.
    o.filekey.resize(keylen, 0);
    // Each block is undone on its own with the same file key, without chaining. An incomplete
    // block at the end is left out.
    for (std::size_t at = o.headerlength + o.k; at + block <= file.size(); at += block) {
        const Bytes p = feistel(bytes(file) + at, o.filekey, -rounds);
        o.stream.insert(o.stream.end(), p.begin(), p.end());
    }
    return o;
}

// A hybrid file written by hand from the format: the file key's number
// raised to e with GMP, with one zero byte on top, and the body's plain
// stream "siz:L " + a zero byte, zero filler and the data, block by block.
std::string writehybrid(const testkeys::Key& key, const Bytes& filekey, const std::string& data,
                        const std::string& header = {})
{
    mpz_class hidden;
    const mpz_class s = frombytes(filekey.data(), filekey.size());
    mpz_powm(hidden.get_mpz_t(), s.get_mpz_t(), key.e.get_mpz_t(), key.n.get_mpz_t());
    Bytes k = gmpbridge::bytesof(hidden);
    // The extra zero is the most significant byte, so it leaves the number's value alone and makes
    // k one more than the used length.
    k.push_back(0);
    std::string file = "rsa: " + std::to_string(k.size()) + " :";
    file.append(k.begin(), k.end());

    // A caller's own header replaces the usual one, which lets a test spell the length
    // differently; it must still agree with data.size().
    std::string head = header.empty() ? "siz:" + std::to_string(data.size()) + " " : header;
    head.push_back('\0');
    // Zero-filled from the start, so the gap between header and data needs no further work. The 50
    // bytes counted by blocksfor() keep the two apart.
    Bytes stream(blocksfor(data.size()) * block, 0);
    std::memcpy(stream.data(), head.data(), head.size());
    // The data sits against the end of the stream, not behind the header. 15 bytes in one block
    // start at offset 130 - 15 = 115; 81 bytes in two blocks start at 260 - 81 = 179.
    std::memcpy(stream.data() + stream.size() - data.size(), data.data(), data.size());
    for (std::size_t at = 0; at < stream.size(); at += block) {
        const Bytes c = feistel(stream.data() + at, filekey, rounds);
        file.append(c.begin(), c.end());
    }
    return file;
}

class HybridFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // As the window does at start; a program without it gets the seed
        // loaded by the first encipherment.
        loadseed();
    }

    // Creates the file or overwrites it, and returns its full path for use in later calls.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = dir / name;
        ScratchFolder::writeall(path, content);
        return path;
    }

    // Enciphers through `road` with the records of `keys`.
    Result encipher(Road road, const std::string& path, testkeys::Records& keys, bool replace = true)
    {
        return road == Road::publickey ? call(ciphrsapub, path, keys.publickey, replace)
                                       : call(ciphrsa, path, road == Road::pair ? keys.pair : keys.primes, replace);
    }

    ScratchFolder dir;
    RecordingSink sink;
    testkeys::Key key = testkeys::make(testkeys::shortbits, 1);
    // Built from `key`, so it has to stay declared after it: members are initialised in order of
    // declaration.
    testkeys::Records keys{key};
};

} // namespace

TEST_F(HybridFile, RoundTripsAtTheBlockBoundariesThroughEveryRoad)
{
    // A fixed seed gives the same contents on every run, so a failure can be repeated.
    std::mt19937 gen(77);
    const std::size_t keylen = testkeys::shortbits / 8 - 1;
    for (Road road : {Road::pair, Road::primes, Road::publickey}) {
        // The steps in size lie where length + 50 passes a multiple of 130: 80 still fits one
        // block and 81 needs two, 210 still fits two and 211 needs three. 129 to 131 surround the
        // block size itself, and 0 must still give one block for the header.
        for (std::size_t length : {0u, 1u, 79u, 80u, 81u, 129u, 130u, 131u, 209u, 210u, 211u, 5000u}) {
            SCOPED_TRACE(std::string(roadname(road)) + ", " + std::to_string(length) + " bytes");
            const std::string content = randomtext(length, static_cast<unsigned>(gen()));
            const std::string path = write("data.bin", content);
            const Result enc = encipher(road, path, keys);
            ASSERT_TRUE(enc.ok);
            EXPECT_EQ(enc.path, path + "_rsa");
            EXPECT_EQ(ScratchFolder::readall(path), content) << "the input stays as it was";

            // The layout, taken apart with GMP.
            const std::string file = ScratchFolder::readall(enc.path);
            const Opened o = openhybrid(file, key, keylen);
            // A result of the modular power is always below the modulus; anything larger would not
            // be a reduced value.
            EXPECT_LT(o.hidden, key.n);
            EXPECT_EQ(o.k, gmpbridge::bytesof(o.hidden).size() + 1) << "used length and one zero byte";
            // With the least significant byte first, the zero on top is the last byte before the
            // body.
            EXPECT_EQ(file[o.headerlength + o.k - 1], '\0');
            EXPECT_EQ(file.size(), o.headerlength + o.k + block * blocksfor(length));
            const std::string head = "siz:" + std::to_string(length) + " " + std::string(1, '\0');
            ASSERT_EQ(o.stream.size(), block * blocksfor(length));
            EXPECT_EQ(std::string(o.stream.begin(), o.stream.begin() + static_cast<long>(head.size())), head);
            // The services put the marker directly behind the header's zero byte. It is what makes
            // the later deciphering report `tagged`.
            EXPECT_EQ(std::memcmp(o.stream.data() + head.size(), tagmarker, tagmarkerlen), 0);
            // Counted from the end of the stream, because that is where the data is aligned.
            EXPECT_EQ(std::string(o.stream.end() - static_cast<long>(length), o.stream.end()), content);

            // Both private records decipher every road's file.
            for (rsakey* priv : {&keys.pair, &keys.primes}) {
                // Clears the way, since the call below may not replace anything. For the first
                // record there must be nothing to remove (-1); for the second the first one's
                // output must be there (0), which proves that each record wrote its own.
                ASSERT_EQ(std::remove((dir / "data.bin_p").c_str()), priv == &keys.pair ? -1 : 0);
                const Result dec = call(deciphrsa, enc.path, *priv, false, -rounds);
                ASSERT_TRUE(dec.ok) << "state " << int(priv->state);
                // The last three bytes of the name give way to "p": "data.bin_rsa" becomes
                // "data.bin_p".
                EXPECT_EQ(dec.path, path + "_p");
                EXPECT_TRUE(dec.detail.tagged);
                EXPECT_EQ(ScratchFolder::readall(dec.path), content);
            }
            // Exactly the input and the two outputs; a temporary file left behind would show up
            // here.
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"data.bin", "data.bin_p", "data.bin_rsa"}));
            // The next length starts again with no deciphered file, as the first removal above
            // expects. The enciphered file may stay, because enciphering replaces it.
            std::remove((dir / "data.bin_p").c_str());
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, RoundTripsWithALongKey)
{
    const testkeys::Key longkey = testkeys::make(testkeys::longbits, 3);
    testkeys::Records longkeys(longkey);
    const std::string content = randomtext(1000, 5);
    for (Road road : {Road::pair, Road::primes, Road::publickey}) {
        const std::string path = write("long", content);
        const Result enc = encipher(road, path, longkeys);
        ASSERT_TRUE(enc.ok) << roadname(road);
        const Opened o = openhybrid(ScratchFolder::readall(enc.path), longkey, testkeys::longbits / 8 - 1);
        EXPECT_EQ(std::string(o.stream.end() - 1000, o.stream.end()), content) << roadname(road);
        // With the source gone, the deciphered content can come only from the hybrid file.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        // The public record cannot decipher, so the file made with it is opened with the primes.
        const Result dec = call(deciphrsa, enc.path, road == Road::pair ? longkeys.pair : longkeys.primes, false,
                                -rounds);
        ASSERT_TRUE(dec.ok) << roadname(road);
        EXPECT_EQ(ScratchFolder::readall(dir / "long_p"), content);
        std::remove((dir / "long_p").c_str());
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, EveryEnciphermentHasAFileKeyOfItsOwn)
{
    // Even from the same seed, as every run of the program starts.
    const std::string content = randomtext(500, 9);
    const std::string path = write("same", content);
    std::vector<std::string> files;
    std::vector<Bytes> filekeys;
    for (int i = 0; i < 3; ++i) {
        // Puts the generator back to the same start before every pass. Without this the file keys
        // could differ merely because the generator had moved on.
        ASSERT_TRUE(loadseed());
        // Passes 0 and 1 use the same road and the same input, so only a fresh file key can make
        // their files differ. Pass 2 brings in the public road.
        ASSERT_TRUE(encipher(i == 2 ? Road::publickey : Road::primes, path, keys).ok);
        files.push_back(ScratchFolder::readall(path + "_rsa"));
        filekeys.push_back(openhybrid(files.back(), key, testkeys::shortbits / 8 - 1).filekey);
        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_TRUE(call(deciphrsa, path + "_rsa", keys.pair, false, -rounds).ok);
        EXPECT_EQ(ScratchFolder::readall(dir / "same_p"), content);
        std::remove((dir / "same_p").c_str());
        // The source was removed to prove the round trip and has to be back for the next pass.
        ScratchFolder::writeall(path, content);
    }
    EXPECT_NE(files[0], files[1]);
    EXPECT_NE(filekeys[0], filekeys[1]);
    EXPECT_NE(filekeys[1], filekeys[2]);
    EXPECT_NE(filekeys[0], filekeys[2]);
}

TEST_F(HybridFile, FilesWrittenByHandFromTheFormatDecipher)
{
    // No marker: deciphered as the format says. File keys whose top bytes are
    // zero come back as shorter numbers; their missing bytes are zero.
    const std::size_t keylen = testkeys::shortbits / 8 - 1;
    Bytes ordinary = randombytes(keylen, 11);
    // Makes the top byte nonzero, so that this key's number has its full length and needs no
    // padding.
    ordinary.back() |= 1;
    Bytes onezero = randombytes(keylen, 12);
    onezero.back() = 0;
    Bytes manyzero = randombytes(keylen, 13);
    // Keeps the five lowest bytes; the number read back is at most five bytes long and the rest
    // must be filled with zeros.
    std::fill(manyzero.begin() + 5, manyzero.end(), 0);
    // Zero raised to e is zero again, so the hidden key holds no nonzero byte at all.
    Bytes zero(keylen, 0);
    struct Case {
        const char* what;
        Bytes filekey;
        std::string data;
        std::string header;
    } cases[] = {
        {"an ordinary key", ordinary, "written by hand", ""},
        {"a zero top byte", onezero, randomtext(300, 14), ""},
        {"all but five bytes zero", manyzero, randomtext(81, 15), ""},
        {"the zero key", zero, "z", ""},
        {"the empty file", ordinary, "", ""},
        {"space and sign before the length", ordinary, "12345", "siz: +5 "},
    };
    for (const Case& c : cases) {
        const std::string path = write("hand_rsa", writehybrid(key, c.filekey, c.data, c.header));
        for (rsakey* priv : {&keys.pair, &keys.primes}) {
            // Replacing is off below, so the output of the previous record or case has to go
            // first.
            std::remove((dir / "hand_p").c_str());
            const Result dec = call(deciphrsa, path, *priv, false, -rounds);
            ASSERT_TRUE(dec.ok) << c.what << ", state " << int(priv->state);
            // The handwritten stream has zero filler where the services put the marker, so the
            // file passes without a tag check.
            EXPECT_FALSE(dec.detail.tagged) << c.what;
            EXPECT_EQ(dec.path, dir / "hand_p");
            EXPECT_EQ(ScratchFolder::readall(dir / "hand_p"), c.data) << c.what << ", state " << int(priv->state);
        }
    }
    // Any name loses its last three bytes for the "p"; bytes beyond the
    // blocks are ignored; white space and a sign around k are read.
    std::string file = writehybrid(key, ordinary, "tail");
    // The search starts at index 4 to step over the colon of "rsa:" and find the one after the
    // number. A header "rsa: 65 :" turns into "rsa:", a tab, " +65 ", a line feed and ":", with
    // the same k.
    file.replace(0, file.find(':', 4) + 1, "rsa:\t +" + file.substr(5, file.find(" :") - 5) + " \n:");
    write("other.hyb", file + "trailing bytes");
    const Result trailing = call(deciphrsa, dir / "other.hyb", keys.pair, false, -rounds);
    ASSERT_TRUE(trailing.ok);
    // "trailing bytes" has 14 characters. A file without a tag is accepted with such a surplus and
    // the count reported; a tagged one is refused, as the damage cases below show.
    EXPECT_EQ(trailing.detail.extra, 14);
    EXPECT_EQ(ScratchFolder::readall(dir / "other.p"), "tail");
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, AWrongKeyLeavesNothingAndSaysSo)
{
    const std::string path = write("doc", randomtext(400, 21));
    ASSERT_TRUE(encipher(Road::primes, path, keys).ok);
    // The calls below may replace this file, so its survival shows that an output is put in place
    // only after deciphering has succeeded.
    ScratchFolder::writeall(dir / "doc_p", "an unrelated file of the output's name");
    const auto before = dir.fullsnapshot();

    testkeys::Records other(testkeys::make(testkeys::shortbits, 2));
    testkeys::Records longer(testkeys::make(testkeys::longbits, 3));
    for (rsakey* wrong : {&other.pair, &other.primes, &longer.primes}) {
        const Result dec = call(deciphrsa, path + "_rsa", *wrong, true, -rounds);
        EXPECT_FALSE(dec.ok);
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
    // One message for each of the three refusals and nothing besides.
    EXPECT_EQ(sink.messages, newsonly(std::vector<std::string>(3, "Could not decipher file")));

    // A file for the long key holds a k that no number below the short
    // key's modulus needs.
    ASSERT_TRUE(encipher(Road::publickey, path, longer).ok);
    sink.clear();
    // A new snapshot is needed because the encipherment above replaced doc_rsa.
    const auto again = dir.fullsnapshot();
    EXPECT_FALSE(call(deciphrsa, path + "_rsa", keys.primes, true, -rounds).ok);
    EXPECT_EQ(dir.fullsnapshot(), again);
    EXPECT_EQ(sink.messages, newsonly({"Could not decipher file"}));
}

TEST_F(HybridFile, DamagedFilesAreRefusedWithNothingWritten)
{
    const std::string content = randomtext(300, 31); // three body blocks
    const std::string path = write("doc", content);
    ASSERT_TRUE(encipher(Road::pair, path, keys).ok);
    const std::string good = ScratchFolder::readall(path + "_rsa");
    const std::size_t colon = good.find(" :");
    const std::size_t headlen = colon + 2;
    const std::size_t k = std::stoul(good.substr(5, colon - 5));
    const std::size_t body = headlen + k;
    // Exchanges only the digits of k. The separator, the hidden key and the body follow unchanged,
    // so k alone is at fault.
    auto withk = [&](const std::string& number) { return "rsa: " + number + good.substr(colon); };
    // Inverts a single bit of one byte in a copy; the length stays the same and `good` is
    // untouched.
    auto flipped = [&](std::size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x20);
        return s;
    };
    const std::size_t modulusbytes = testkeys::shortbits / 8;
    const struct {
        const char* what;
        std::string file;
        // Separates two kinds of refusal. With false the file fails on its header, its hidden key
        // or its number of blocks; with true all of these fit and only the tag disagrees. Changing
        // a byte of the hidden key or of block 0 counts as the first kind, since the "siz:" header
        // no longer comes out right.
        bool damaged; // found out only by the tag
    } cases[] = {
        {"empty", "", false},
        {"cut inside the key header", good.substr(0, 6), false},
        {"cut after the key header", good.substr(0, headlen), false},
        {"cut inside the hidden key", good.substr(0, headlen + k / 2), false},
        {"no body", good.substr(0, body), false},
        {"body cut short by one byte", good.substr(0, good.size() - 1), false},
        {"body cut short by one block", good.substr(0, good.size() - block), false},
        {"another prefix", "rsb:" + good.substr(4), false},
        {"no colon", good.substr(0, colon) + " ;" + good.substr(headlen), false},
        {"no number", "rsa:  :" + good.substr(headlen), false},
        {"k of 0", withk("0"), false},
        {"k negative", withk("-" + std::to_string(k)), false},
        {"k beyond what the modulus needs", withk(std::to_string(modulusbytes + 2)), false},
        {"k beyond the file", "rsa: " + std::to_string(modulusbytes) + " :" + std::string(10, '\x01'), false},
        {"k of endless digits", withk(std::string(40, '9')), false},
        {"a byte of the hidden key changed", flipped(headlen + 3), false},
        {"block 0 changed", flipped(body + 100), false},
        {"the last block changed", flipped(good.size() - 1), true},
        {"the middle block changed", flipped(body + block + 7), true},
        {"bytes appended", good + "appended", true},
        {"a block appended", good + good.substr(good.size() - block), true},
    };
    ScratchFolder::writeall(dir / "doc_p", "an unrelated file of the output's name");
    for (const auto& c : cases) {
        // Each case overwrites the same input, so the snapshot has to be taken after this line and
        // not once before the loop.
        write("doc_rsa", c.file);
        const auto before = dir.fullsnapshot();
        sink.clear();
        const Result dec = call(deciphrsa, dir / "doc_rsa", keys.primes, true, -rounds);
        EXPECT_FALSE(dec.ok) << c.what;
        EXPECT_EQ(dec.detail.damaged, c.damaged) << c.what;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.what;
        EXPECT_EQ(sink.messages, newsonly({"Could not decipher file"})) << c.what;
    }
    // The good file deciphers.
    write("doc_rsa", good);
    sink.clear();
    const Result dec = call(deciphrsa, dir / "doc_rsa", keys.primes, true, -rounds);
    ASSERT_TRUE(dec.ok);
    EXPECT_EQ(dec.detail.extra, 0);
    EXPECT_EQ(ScratchFolder::readall(dir / "doc_p"), content);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, KeysThatCannotServeAreRefusedBeforeAnythingIsTouched)
{
    const std::string path = write("doc", "some text");
    // A default record, which the services treat as state 0: neither half of the key is known.
    rsakey untested;
    testkeys::Num e1(1);
    // With an exponent of 1 the power is the number itself, so the file key would stand readable
    // in the file.
    rsakey clearexponent(wxS("e1"), wxS("E One"), 0, e1, keys.n);
    // The usual file key is one byte shorter than the modulus, so its number is always below n. At
    // the full length it could reach n or more and would not survive the reduction.
    rsakey toolong(wxS("long"), wxS("Lo Ng"), testkeys::shortbits / 8, keys.e, keys.n);
    const struct {
        const char* what;
        Service service;
        rsakey* key;
        std::vector<std::string> messages;
    } cases[] = {
        {"ciphrsa, state 0", ciphrsa, &untested,
         {"warning!\n unable to rsa-decipher \n with incomplete keyset!", "warning , untested keyset!"}},
        {"ciphrsa, state 1", ciphrsa, &keys.publickey, {"warning!\n unable to rsa-decipher \n with incomplete keyset!"}},
        {"ciphrsapub, state 0", ciphrsapub, &untested, {"warning , untested keyset!"}},
        {"ciphrsapub, e of 1", ciphrsapub, &clearexponent, {"unusable key: nothing written"}},
        {"ciphrsapub, blosiz the modulus length", ciphrsapub, &toolong, {"unusable key: nothing written"}},
        {"deciphrsa, state 0", deciphrsa, &untested, {"cannot decipher, unknown private key!"}},
        {"deciphrsa, state 1", deciphrsa, &keys.publickey, {"cannot decipher, unknown private key!"}},
    };
    // Provides the input for the deciphering cases and shows that the same text is accepted with a
    // good key.
    ASSERT_TRUE(encipher(Road::pair, path, keys).ok);
    ASSERT_TRUE(sink.messages.empty());
    const auto before = dir.fullsnapshot();
    for (const auto& c : cases) {
        sink.clear();
        const bool deciphering = c.service == deciphrsa;
        const Result r = call(c.service, deciphering ? path + "_rsa" : path, *c.key, true,
                              deciphering ? -rounds : rounds);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(sink.messages, newsonly(c.messages)) << c.what;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.what;
    }
    // Parameters that would leave the data in clear, or too short a
    // half-block: false, nothing said.
    sink.clear();
    // Each row departs in one value from the working set 4, 2, 65: r too low, r too high, m of 0,
    // n too small. The services are called directly because call() fixes the last two.
    for (const auto& [r, m, n] : {std::tuple{0, 2, 65}, {256, 2, 65}, {4, 0, 65}, {4, 2, 25}}) {
        char buf[pathbuffersize] = {};
        std::strcpy(buf, path.c_str());
        EXPECT_FALSE(ciphrsa(buf, keys.primes, r, m, n, {}, nullptr)) << r << " " << m << " " << n;
        // The buffer is filled again because a service may rewrite it, and this call needs the
        // enciphered file's name.
        std::strcpy(buf, (path + "_rsa").c_str());
        EXPECT_FALSE(deciphrsa(buf, keys.primes, -r, m, n, {}, nullptr)) << r << " " << m << " " << n;
    }
    EXPECT_EQ(dir.fullsnapshot(), before);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, OutputsFollowTheRulesOfTheOneWriter)
{
    const std::string path = write("doc", "content of the document");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(encipher(Road::primes, path, keys).ok);
    struct stat st;
    ASSERT_EQ(stat((path + "_rsa").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the permissions of the source";
    // A mode different from the source's 0640, so that the check on doc_p can tell which file its
    // permissions came from.
    ASSERT_EQ(chmod((path + "_rsa").c_str(), 0600), 0);

    // An existing output is replaced only when the caller says so.
    ScratchFolder::writeall(dir / "doc_p", "older");
    auto before = dir.fullsnapshot();
    const Result kept = call(deciphrsa, path + "_rsa", keys.pair, false, -rounds);
    EXPECT_FALSE(kept.ok);
    // The outcome names the reason, so a caller can tell an occupied name from a failed
    // decipherment; no message is recorded for it.
    EXPECT_EQ(kept.detail.output, OutputProblem::exists);
    const Result refused = call(ciphrsa, path, keys.pair, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.detail.output, OutputProblem::exists);
    EXPECT_EQ(dir.fullsnapshot(), before);
    ASSERT_TRUE(call(deciphrsa, path + "_rsa", keys.pair, true, -rounds).ok);
    EXPECT_EQ(ScratchFolder::readall(dir / "doc_p"), "content of the document");
    ASSERT_EQ(stat((dir / "doc_p").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the permissions of the hybrid file";

    // A link, a folder, or a link to the input itself in the output's place
    // is never written through.
    ASSERT_EQ(std::remove((dir / "doc_p").c_str()), 0);
    // The target does not exist. Writing through the link would create "elsewhere", which the
    // snapshot comparison would show.
    ASSERT_EQ(symlink("elsewhere", (dir / "doc_p").c_str()), 0);
    const std::string other = write("other", "x");
    ASSERT_EQ(mkdir((other + "_rsa").c_str(), 0700), 0);
    const std::string self = write("self", "y");
    // Here the output's name leads back to the input, so writing through it would destroy the
    // source.
    ASSERT_EQ(symlink("self", (self + "_rsa").c_str()), 0);
    before = dir.fullsnapshot();
    EXPECT_EQ(call(deciphrsa, path + "_rsa", keys.pair, true, -rounds).detail.output, OutputProblem::symlink);
    EXPECT_EQ(call(ciphrsa, other, keys.pair).detail.output, OutputProblem::folder);
    EXPECT_FALSE(call(ciphrsa, self, keys.pair).ok);
    EXPECT_EQ(dir.fullsnapshot(), before);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, FailingReadsAndWritesLeaveNothing)
{
    const std::string content = randomtext(1000, 41);
    const std::string path = write("doc", content);
    ASSERT_TRUE(encipher(Road::pair, path, keys).ok);
    // Under another name the good file is out of the way of the outputs of `doc`, and its own
    // output becomes good_p.
    ASSERT_EQ(rename((path + "_rsa").c_str(), (dir / "good_rsa").c_str()), 0);
    const auto before = dir.fullsnapshot();

    // Every read failing in turn, until the services need no more reads.
    bool enciphered = false, deciphered = false;
    // Each pass lets one later read fail. A service that succeeds has fewer reads than `count` and
    // is not run again; the bound of 10 stops the loop if one never succeeds.
    for (int count = 1; !enciphered || !deciphered; ++count) {
        ASSERT_LE(count, 10);
        ScopedInputFault fault([count](int n) { return n == count; });
        if (!enciphered) {
            const Result enc = encipher(Road::pair, path, keys);
            enciphered = enc.ok;
            if (enc.ok) {
                EXPECT_GT(count, 3) << "the tag's reading, the blocks' reading and the end";
                // A success leaves an output, which must go before the folder is compared with the
                // snapshot below.
                ASSERT_EQ(std::remove((path + "_rsa").c_str()), 0);
            } else {
                EXPECT_EQ(enc.detail.error, EIO) << "read " << count;
            }
        }
        if (!deciphered) {
            const Result dec = call(deciphrsa, dir / "good_rsa", keys.pair, true, -rounds);
            deciphered = dec.ok;
            if (dec.ok) {
                EXPECT_GT(count, 1);
                EXPECT_EQ(ScratchFolder::readall(dir / "good_p"), content);
                ASSERT_EQ(std::remove((dir / "good_p").c_str()), 0);
            } else {
                EXPECT_EQ(dec.detail.error, EIO) << "read " << count;
            }
        }
        EXPECT_EQ(dir.fullsnapshot(), before) << "read " << count;
    }
    // Every step of the writer failing.
    for (OutputStep step : {OutputStep::create, OutputStep::write, OutputStep::sync, OutputStep::name}) {
        ScopedOutputFault fault([step](OutputStep s, int) { return s == step; });
        // The error expected from the injected fault: no space left for creating and writing, an
        // input/output error for syncing and naming. The outcome must pass it on unchanged.
        const int error = step == OutputStep::create || step == OutputStep::write ? ENOSPC : EIO;
        const Result enc = encipher(Road::pair, path, keys);
        EXPECT_FALSE(enc.ok) << int(step);
        EXPECT_EQ(enc.detail.error, error) << int(step);
        const Result dec = call(deciphrsa, dir / "good_rsa", keys.pair, true, -rounds);
        EXPECT_FALSE(dec.ok) << int(step);
        EXPECT_EQ(dec.detail.error, error) << int(step);
        EXPECT_EQ(dir.fullsnapshot(), before) << int(step);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, AnInputThatChangesWhileItIsReadIsRefused)
{
    // Read 1 is the tag's reading, read 2 the blocks', read 3 must find the end.
    const std::string content = randomtext(5000, 45);
    // The first case keeps the length at 5000, so a comparison of sizes cannot notice it. The last
    // one leaves everything already read valid and adds one byte, which only the read that expects
    // the end can find.
    const struct {
        const char* what;
        int read; // the file changes just before this read
        std::string now;
    } cases[] = {
        {"changed in place", 2, content.substr(0, 4999) + "!"},
        {"shrunk", 2, content.substr(0, 4000)},
        {"grown between the readings", 2, content + "more"},
        {"grown after its last byte was read", 3, content + "m"},
    };
    for (Road road : {Road::primes, Road::publickey}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(roadname(road)) + ", " + c.what);
            const std::string path = write("moving", content);
            // The fault hook serves as a timer: it rewrites the file just before the chosen read,
            // then returns false so that the read itself goes ahead normally.
            ScopedInputFault change([&](int count) {
                if (count == c.read)
                    ScratchFolder::writeall(path, c.now);
                return false;
            });
            const Result enc = encipher(road, path, keys);
            EXPECT_FALSE(enc.ok);
            EXPECT_TRUE(enc.detail.changed);
            // Only the input is left: neither an output nor a temporary file.
            EXPECT_EQ(dir.names(), std::vector<std::string>{"moving"});
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(HybridFile, AStopAskedAtAnyReportLeavesNothing)
{
    // Long enough for reports before, within and after the blocks.
    const std::string content = randomtext(270000, 43);
    const std::string path = write("big", content);
    ASSERT_TRUE(encipher(Road::pair, path, keys).ok);
    ASSERT_EQ(rename((path + "_rsa").c_str(), (dir / "good_rsa").c_str()), 0);
    const auto before = dir.fullsnapshot();

    // Lets reports pass until number `stopat` and answers that one with false, which asks for the
    // stop. With stopat 1 the first report already stops; with 3 two pass and the third stops.
    struct Stopper : ProgressObserver {
        int reports = 0, stopat = 0;
        bool progress(std::uint64_t, std::uint64_t) override { return ++reports < stopat; }
    };
    // Each service has to report at least three times for this to hold; with fewer reports it
    // would finish and the checks would fail.
    for (int stopat : {1, 2, 3}) {
        Stopper stopper;
        stopper.stopat = stopat;
        ScopedProgress scope(&stopper);
        const Result enc = encipher(Road::pair, path, keys);
        EXPECT_FALSE(enc.ok) << stopat;
        EXPECT_TRUE(enc.detail.cancelled) << stopat;
        // Counting starts again, so that deciphering is stopped at the same report number as
        // enciphering was.
        stopper.reports = 0;
        const Result dec = call(deciphrsa, dir / "good_rsa", keys.pair, true, -rounds);
        EXPECT_FALSE(dec.ok) << stopat;
        EXPECT_TRUE(dec.detail.cancelled) << stopat;
        EXPECT_EQ(dir.fullsnapshot(), before) << stopat;
    }
    EXPECT_TRUE(sink.messages.empty());
}
