// The Feistel block transform: round trips, one round written out, the round
// count's low byte, and the refusals with their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "support/bytes.h"
#include "support/recording_sink.h"

namespace {

struct Keying {
    Bytes key;
    OwnedBytes rk;
    std::int32_t rklen;
};

Keying keying(const Bytes& key, std::int32_t rklen = 65)
{
    return {key, bytmixmalloc(static_cast<std::int32_t>(key.size()), key.data(), 6, rklen), rklen};
}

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
        for (std::size_t klen : {1u, 5u, 65u, 199u}) {
            const Keying k = keying(randombytes(gen, klen));
            const Bytes plain = randombytes(gen, size);
            const Bytes cipher = feistel(plain, k, 4);
            EXPECT_NE(cipher, plain) << size << "/" << klen;
            EXPECT_EQ(feistel(cipher, k, -4), plain) << size << "/" << klen;
        }
    }
    // Without a round-key block, as the hybrid files use it.
    const Keying bare{Bytes{1, 2, 3}, nullptr, 0};
    const Bytes plain = randombytes(gen, 130);
    EXPECT_EQ(feistel(feistel(plain, bare, 3, 5), bare, -3, 5), plain);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Feistel, OneRoundIsRightThenLeftXorFOfRight)
{
    std::mt19937 gen(7);
    const Keying k = keying(randombytes(gen, 12));
    const Bytes plain = randombytes(gen, 130);
    const Bytes left(plain.begin(), plain.begin() + 65), right(plain.begin() + 65, plain.end());
    Bytes f = right;
    ASSERT_TRUE(roundfun(65, 12, f.data(), k.key.data(), 2, 65, k.rk.get()));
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
    EXPECT_EQ(feistel(plain, k, 256 + 4), cipher);
    EXPECT_EQ(feistel(cipher, k, 252), plain);  // low byte 0xFC is -4
    EXPECT_EQ(feistel(plain, k, 0), plain);     // no rounds: the block itself
    EXPECT_EQ(feistel(plain, k, 256), plain);
    // A different key, key length, pass count or round key changes the result.
    const Keying other = keying(Bytes(k.key.begin(), k.key.end() - 1));
    EXPECT_NE(feistel(plain, other, 4), cipher);
    EXPECT_NE(feistel(plain, k, 4, 3), cipher);
}

TEST(Feistel, TwoByteBlockIsValid)
{
    RecordingSink sink;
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
    EXPECT_EQ(out.back(), 0xEE);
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
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"warning, something wrong in kbytmixx", "roundfun ERROR!"}));
}
