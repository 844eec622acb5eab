// The Feistel block transform: round trips, one round written out, the round
// count's low byte, and the refusals with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "cipher/plainmix.h"
#include "support/bytes.h"
#include "support/recording_sink.h"

namespace {

// The tests check a block transform that enciphers with a positive round count and deciphers with
// a negative one. A Keying bundles a key with the round-key block derived from it, and the feistel
// helper passes both to dofeistel. Results are compared with the inverse call, a round built by
// hand from roundfun, and plain::feistel; the many-block call and the prepared FeistelKey are also
// compared with single dofeistel calls. Where messages matter, a RecordingSink is created before
// the calls and its list is compared too.
struct Keying {
    Bytes key;
    OwnedBytes rk;
    std::int32_t rklen;
};

// The default of 65 is half of the 130-byte block that most tests use. It stays 65 for other block
// sizes, so small blocks are also run with a round key longer than their half.
Keying keying(const Bytes& key, std::int32_t rklen = 65)
{
    return {key, bytmixmalloc(static_cast<std::int32_t>(key.size()), key.data(), 6, rklen), rklen};
}

// Expects success and an even block size: for an odd size the last byte of the result would remain
// 0xEE. The key and round key are read from k, which must outlive the call.
Bytes feistel(const Bytes& in, const Keying& k, std::int32_t rounds, std::int32_t mixrounds = 2)
{
    Bytes out(in.size(), 0xEE);
    EXPECT_TRUE(dofeistel(static_cast<std::int32_t>(in.size()), static_cast<std::int32_t>(k.key.size()),
                          in.data(), out.data(), k.key.data(), rounds, mixrounds, k.rklen, k.rk.get()));
    return out;
}

} // namespace

TEST(Feistel, FourRoundsThenMinusFourRestoreEveryEvenBlock)
{
    RecordingSink sink;
    std::mt19937 gen(42);
    for (std::size_t size : {2u, 4u, 10u, 64u, 130u, 132u, 400u, 2000u}) {
        // Key lengths from one byte to 199 are combined with each block size, so the key may be
        // much longer or much shorter than the half block.
        for (std::size_t klen : {1u, 5u, 65u, 199u}) {
            const Keying k = keying(randombytes(gen, klen));
            const Bytes plain = randombytes(gen, size);
            const Bytes cipher = feistel(plain, k, 4);
            EXPECT_NE(cipher, plain) << size << "/" << klen;
            // Only the sign of the round count changes. Key, round key and mixing rounds must be
            // the same as for enciphering, or the block does not come back.
            EXPECT_EQ(feistel(cipher, k, -4), plain) << size << "/" << klen;
        }
    }
    // Without a round-key block, as the hybrid files use it.
    const Keying bare{Bytes{1, 2, 3}, nullptr, 0};
    const Bytes plain = randombytes(gen, 130);
    // An odd number of rounds and a different mixing count must be reversible too, not just the
    // usual 4 and 2.
    EXPECT_EQ(feistel(feistel(plain, bare, 3, 5), bare, -3, 5), plain);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Feistel, OneRoundIsRightThenLeftXorFOfRight)
{
    std::mt19937 gen(7);
    const Keying k = keying(randombytes(gen, 12));
    const Bytes plain = randombytes(gen, 130);
    const Bytes left(plain.begin(), plain.begin() + 65), right(plain.begin() + 65, plain.end());
    // roundfun overwrites its buffer, so it gets a copy; the untouched right half is still needed
    // as the first half of the output.
    Bytes f = right;
    ASSERT_TRUE(roundfun(65, 12, f.data(), k.key.data(), 2, 65, k.rk.get()));
    // One round maps L, R to R, L ^ F(R). It can be undone without inverting F: R stands in the
    // first half, so F(R) can be computed again and XORed away.
    Bytes expected = right;
    for (std::size_t i = 0; i < 65; ++i)
        expected.push_back(static_cast<std::uint8_t>(left[i] ^ f[i]));
    EXPECT_EQ(feistel(plain, k, 1), expected);

    // Two rounds are two single rounds; deciphering one round undoes one.
    EXPECT_EQ(feistel(plain, k, 2), feistel(feistel(plain, k, 1), k, 1));
    EXPECT_EQ(feistel(expected, k, -1), plain);
}

TEST(Feistel, SharedBufferAndTheRoundCountsLowByte)
{
    std::mt19937 gen(9);
    const Keying k = keying(randombytes(gen, 20));
    const Bytes plain = randombytes(gen, 130);
    const Bytes cipher = feistel(plain, k, 4);
    Bytes shared = plain;
    ASSERT_TRUE(dofeistel(130, 20, shared.data(), shared.data(), k.key.data(), 4, 2, 65, k.rk.get()));
    EXPECT_EQ(shared, cipher);
    // Only the low byte of the count is used, read as a signed number: 260 is 0x104, so its low
    // byte gives 4 rounds.
    EXPECT_EQ(feistel(plain, k, 256 + 4), cipher);
    EXPECT_EQ(feistel(cipher, k, 252), plain);  // low byte 0xFC is -4
    EXPECT_EQ(feistel(plain, k, 0), plain);     // no rounds: the block itself
    // 256 has a low byte of 0, so it means no rounds and copies the block.
    EXPECT_EQ(feistel(plain, k, 256), plain);
    // A different key, key length, pass count or round key changes the result.
    const Keying other = keying(Bytes(k.key.begin(), k.key.end() - 1));
    EXPECT_NE(feistel(plain, other, 4), cipher);
    EXPECT_NE(feistel(plain, k, 4, 3), cipher);
}

TEST(Feistel, TwoByteBlockIsValid)
{
    RecordingSink sink;
    // Each half is one byte, and with the one-byte key the work block is 2 bytes, the shortest
    // length the mixing passes accept.
    const Keying k = keying(Bytes{'k'});
    const Bytes plain{0x00, 0xFF};
    EXPECT_EQ(feistel(feistel(plain, k, 4), k, -4), plain);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Feistel, TooSmallBlocksAreRefused)
{
    RecordingSink sink;
    const Keying k = keying(Bytes{'k'});
    Bytes in{1}, out{0xEE};
    EXPECT_FALSE(dofeistel(1, 1, in.data(), out.data(), k.key.data(), 4, 2, 65, k.rk.get()));
    EXPECT_FALSE(dofeistel(0, 1, in.data(), out.data(), k.key.data(), 4, 2, 65, k.rk.get()));
    EXPECT_EQ(out, Bytes{0xEE});
    // Each refused call reports exactly one message and leaves the output as it was.
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"block too small", "block too small"}));
    EXPECT_EQ(sink.messages[0].caption, "News:");
}

TEST(Feistel, OddSizeWarnsAndTransformsAllButTheLastByte)
{
    RecordingSink sink;
    std::mt19937 gen(11);
    const Keying k = keying(randombytes(gen, 8));
    const Bytes plain = randombytes(gen, 131);
    Bytes out(131, 0xEE);
    ASSERT_TRUE(dofeistel(131, 8, plain.data(), out.data(), k.key.data(), 4, 2, 65, k.rk.get()));
    // The odd byte is neither transformed nor copied, so the caller's old value stays in the
    // output although the call returns true.
    EXPECT_EQ(out.back(), 0xEE);
    // The first 130 bytes must equal what the even block of that size gives by itself, which shows
    // that the split is made after truncation.
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), feistel(Bytes(plain.begin(), plain.end() - 1), k, 4));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"ERROR\nblocklen must be even!!!\n truncating!!"});
}

TEST(Feistel, RoundFunctionFailureIsReported)
{
    RecordingSink sink;
    const Bytes in(10, 1), key{1};
    Bytes out(10);
    // A negative key length makes the round function fail.
    EXPECT_FALSE(dofeistel(10, -1, in.data(), out.data(), key.data(), 4, 2, 0, nullptr));
    // The inner message comes first, then the one from the block transform. The pair appears once
    // although four rounds were asked for, so the work stops at the first failure.
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"warning, something wrong in kbytmixx", "roundfun ERROR!"}));
}

TEST(Feistel, AgreesWithThePlainTranscription)
{
    RecordingSink sink;
    std::mt19937 gen(2024);
    struct Case {
        std::size_t size, klen, rklen;
        std::int32_t rounds, mixrounds;
    };
    // Most round keys here are as long as the half block, such as 65 for 130 bytes. The exceptions
    // are 400 bytes, whose half of 200 is longer than the 65-byte round key, and 64 bytes with
    // none. Key length 0 and a mixing count of 0 are valid settings.
    const Case cases[] = {
        {130, 20, 65, 4, 2},  {130, 20, 65, -4, 2}, {130, 1, 65, 4, 2},   {130, 199, 65, -4, 2},
        {2, 1, 65, 3, 1},     {10, 0, 5, 2, 2},     {64, 7, 0, -3, 1},    {132, 12, 66, 1, 3},
        {400, 40, 65, -2, 1}, {26, 3, 13, 5, 2},    {130, 191, 65, 1, 1}, {130, 20, 65, 4, 0},
    };
    for (const Case& c : cases) {
        const Bytes key = randombytes(gen, c.klen), rk = randombytes(gen, c.rklen);
        const Bytes in = randombytes(gen, c.size);
        Bytes out(c.size);
        ASSERT_TRUE(dofeistel(static_cast<std::int32_t>(c.size), static_cast<std::int32_t>(c.klen), in.data(),
                              out.data(), key.data(), c.rounds, c.mixrounds, static_cast<std::int32_t>(c.rklen),
                              rk.empty() ? nullptr : rk.data()));
        EXPECT_EQ(out, plain::feistel(in, key, c.rounds, c.mixrounds, rk)) << c.size << "/" << c.klen << "/" << c.rounds;
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The many-block call against one call per block: outputs, result and
// messages, for the file cipher's settings and the odd corners (tiny and odd
// blocks, no key, no round key, counts that leave a lone block).
TEST(Feistel, ManyBlocksAtOnceEqualOneCallEach)
{
    std::mt19937 gen(77);
    struct Case {
        std::int32_t size, klen, rklen, rounds, mixrounds, count;
        bool shared; // out[i] is in[i]
    };
    const Case cases[] = {
        {130, 20, 65, -4, 2, 7, false}, {130, 20, 65, 4, 2, 2, true},  {130, 1, 65, -4, 2, 3, true},
        {130, 199, 65, -4, 2, 4, false}, {2, 1, 1, 4, 2, 5, false},     {4, 0, 0, -3, 1, 3, false},
        {10, 5, 0, 252, 2, 2, true},     {64, 3, 65, 256, 2, 3, false}, {132, 7, 66, -1, 3, 6, false},
        {130, 20, 65, -4, 0, 2, false},  {130, 20, 65, -4, 2, 1, false}, {130, 20, 65, -4, 2, 0, false},
        {131, 8, 65, -4, 2, 3, false},   {1, 8, 65, -4, 2, 2, false},   {10, -1, 0, 4, 2, 2, false},
    };
    for (const Case& c : cases) {
        // Lengths of 0 and -1 still get a one-byte buffer, so the pointer is valid while the
        // length passed on remains the odd one.
        const Bytes key = randombytes(gen, static_cast<std::size_t>(std::max(c.klen, 1)));
        const Bytes rk = randombytes(gen, static_cast<std::size_t>(std::max(c.rklen, 1)));
        // With no round key, the 4-byte block gets a null pointer and the 10-byte blocks a real
        // pointer with length 0, so both ways of leaving it out are covered.
        const std::uint8_t* rkp = c.rklen == 0 && c.size % 4 == 0 ? nullptr : rk.data();
        const auto room = static_cast<std::size_t>(std::max(c.size, 1));
        std::vector<Bytes> ins, single, many;
        for (std::int32_t i = 0; i < c.count; ++i) {
            ins.push_back(randombytes(gen, room));
            single.push_back(Bytes(room, 0xEE));
            // When buffers are shared, the many-block call works on a copy of the input. The
            // original in ins remains for the single calls.
            many.push_back(c.shared ? ins.back() : Bytes(room, 0xEE));
        }

        RecordingSink one;
        bool all = true;
        // The call stands to the left of && so that it runs for each block even after an earlier
        // one failed. Otherwise the outputs and messages of the later blocks would be missing from
        // the expectation.
        for (std::int32_t i = 0; i < c.count; ++i)
            all = dofeistel(c.size, c.klen, ins[static_cast<std::size_t>(i)].data(),
                            single[static_cast<std::size_t>(i)].data(), key.data(), c.rounds, c.mixrounds, c.rklen,
                            rkp) && all;
        // The messages are copied before the list is cleared, because the same sink then collects
        // those of the many-block call.
        const auto expected = one.messages;
        one.clear();

        std::vector<const std::uint8_t*> in;
        std::vector<std::uint8_t*> out;
        for (std::int32_t i = 0; i < c.count; ++i) {
            auto& o = many[static_cast<std::size_t>(i)];
            out.push_back(o.data());
            in.push_back(c.shared ? o.data() : ins[static_cast<std::size_t>(i)].data());
        }
        const bool got = dofeistelmany(c.count, c.size, c.klen, in.data(), out.data(), key.data(), c.rounds,
                                       c.mixrounds, c.rklen, rkp);
        EXPECT_EQ(got, all) << c.size << "/" << c.klen << "/" << c.count;
        EXPECT_EQ(many, single) << c.size << "/" << c.klen << "/" << c.count;
        // The lists must match in number and order, so three blocks of 131 bytes have to warn just
        // as three separate calls do.
        EXPECT_EQ(one.messages, expected) << c.size << "/" << c.klen << "/" << c.count;
    }
}

// A FeistelKey is made once and used for block after block: against the
// plain transcription at the key lengths where the work block (half plus
// key) changes how its remainders are taken: by table (up to 255 bytes), by
// mask (128, 256) and by subtraction (from 257), up to the longest key.
TEST(PreparedFeistel, AgreesWithThePlainTranscriptionBlockAfterBlock)
{
    RecordingSink sink;
    std::mt19937 gen(515);
    // The half block is 65 bytes, so key lengths 62, 63 and 64 give work blocks of 127, 128 and
    // 129. Lengths 190, 191 and 192 give 255, 256 and 257, and 199 gives 264.
    for (std::size_t klen : {1u, 2u, 20u, 62u, 63u, 64u, 190u, 191u, 192u, 199u}) {
        const Bytes key = randombytes(gen, klen), rk = randombytes(gen, 65);
        const FeistelKey prepared(130, static_cast<std::int32_t>(klen), key.data(), 2, 65, rk.data());
        // One prepared key enciphers, deciphers and enciphers again. Each pass gets fresh random
        // input, so -4 is checked against the plain version and not merely as the inverse of the
        // call before.
        for (std::int32_t rounds : {4, -4, 4}) {
            const Bytes in = randombytes(gen, 130);
            Bytes out(130, 0xEE);
            ASSERT_TRUE(prepared.transform(in.data(), out.data(), rounds));
            EXPECT_EQ(out, plain::feistel(in, key, rounds, 2, rk)) << klen << "/" << rounds;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Everywhere else the prepared form does what dofeistel does: bytes, result
// and messages, for the odd corners too (tiny and odd blocks, no key, no
// round key, a round key shorter or longer than the half, refused lengths).
TEST(PreparedFeistel, EqualsDofeistelInTheCorners)
{
    std::mt19937 gen(616);
    struct Case {
        std::int32_t size, klen, rklen, rounds, mixrounds;
    };
    // Both refusals and successes belong here, as the expectation is whatever dofeistel does.
    // Sizes 0 and 1, key length -1 and round-key length -1 reach the constructor as they are.
    const Case cases[] = {
        {2, 1, 1, 4, 2},    {4, 0, 0, -3, 1},  {10, 5, 3, 252, 2}, {64, 3, 65, 256, 2}, {132, 7, 66, -1, 3},
        {130, 20, 65, 4, 0}, {131, 8, 65, -4, 2}, {1, 8, 65, 4, 2},  {0, 8, 65, 4, 2},    {10, -1, 0, 4, 2},
        {10, 3, -1, 4, 2},  {400, 40, 65, 2, 1}, {130, 20, 65, 0, 2},
    };
    for (const Case& c : cases) {
        const Bytes key = randombytes(gen, static_cast<std::size_t>(std::max(c.klen, 1)));
        const Bytes rk = randombytes(gen, static_cast<std::size_t>(std::max(c.rklen, 1)));
        const std::uint8_t* rkp = c.rklen == 0 ? nullptr : rk.data();
        const auto room = static_cast<std::size_t>(std::max(c.size, 1));
        const Bytes in = randombytes(gen, room);
        Bytes single(room, 0xEE), prepared(room, 0xEE);

        RecordingSink sink;
        const bool expected = dofeistel(c.size, c.klen, in.data(), single.data(), key.data(), c.rounds,
                                        c.mixrounds, c.rklen, rkp);
        const auto messages = sink.messages;
        sink.clear();
        // The key is built after the sink was cleared, so a message raised by the constructor
        // counts in the comparison as much as one from transform.
        const FeistelKey k(c.size, c.klen, key.data(), c.mixrounds, c.rklen, rkp);
        EXPECT_EQ(k.transform(in.data(), prepared.data(), c.rounds), expected) << c.size << "/" << c.klen;
        EXPECT_EQ(prepared, single) << c.size << "/" << c.klen;
        EXPECT_EQ(sink.messages, messages) << c.size << "/" << c.klen;
    }
}
