// Key expansion, keyed mixing, the round function and the hash chaining step,
// each against its definition written out over bytmixtwin.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "cipher/plainmix.h"
#include "support/bytes.h"
#include "support/recording_sink.h"

namespace {

Bytes twin(Bytes in, std::int32_t rounds)
{
    EXPECT_TRUE(bytmixtwin(static_cast<std::int32_t>(in.size()), in.data(), in.data(), rounds));
    return in;
}

Bytes expand(const Bytes& key, std::int32_t rounds, std::int32_t outlen)
{
    OwnedBytes block = bytmixmalloc(static_cast<std::int32_t>(key.size()), key.data(), rounds, outlen);
    if (!block)
        return {};
    return Bytes(block.get(), block.get() + outlen);
}

const std::string mixfailed = "warning, something wrong in kbytmixx";
const std::string expansionfailed = "error in bytmixmalloc";

} // namespace

TEST(KeyExpansion, RepeatsShortKeysMixesExactOnesAndCutsLongOnes)
{
    RecordingSink sink;
    std::mt19937 gen(1);
    // Shorter: repeated cyclically to the wanted length before mixing.
    const Bytes shortkey{'a', 'b', 'c'};
    Bytes repeated;
    for (int i = 0; i < 65; ++i)
        repeated.push_back(shortkey[static_cast<std::size_t>(i % 3)]);
    EXPECT_EQ(expand(shortkey, 6, 65), twin(repeated, 6));
    // Exactly as long: mixed unchanged.
    const Bytes exact = randombytes(gen, 65);
    EXPECT_EQ(expand(exact, 6, 65), twin(exact, 6));
    // Longer: mixed whole, then cut.
    const Bytes longkey = randombytes(gen, 199);
    const Bytes mixed = twin(longkey, 6);
    EXPECT_EQ(expand(longkey, 6, 65), Bytes(mixed.begin(), mixed.begin() + 65));
    // A one-byte key is enough.
    EXPECT_EQ(expand(Bytes{7}, 1, 20), twin(Bytes(20, 7), 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(KeyExpansion, RefusesWhatCannotBeMixed)
{
    RecordingSink sink;
    const Bytes one{9};
    EXPECT_EQ(bytmixmalloc(1, one.data(), 1, 1), nullptr); // one byte to mix
    EXPECT_EQ(bytmixmalloc(0, one.data(), 6, 65), nullptr); // empty key
    EXPECT_EQ(bytmixmalloc(-1, one.data(), 6, 65), nullptr);
    EXPECT_EQ(bytmixmalloc(1, one.data(), 6, -5), nullptr);
    EXPECT_EQ(sink.texts(), std::vector<std::string>(4, expansionfailed));
    EXPECT_EQ(sink.messages[0].caption, "News:");
}

TEST(KeyedMix, LaysOutDataKeyAndPositionNumbers)
{
    RecordingSink sink;
    std::mt19937 gen(2);
    struct Case {
        std::size_t n, klen, rklen;
        std::int32_t minsize;
        bool withrk;
    };
    const Case cases[] = {
        {65, 10, 65, 20, true}, // the round function of the file services
        {65, 199, 65, 20, true},
        {3, 2, 3, 20, true},    // short block and key: filled with positions up to 20
        {5, 4, 2, 30, true},    // round key shorter than the data: repeated
        {8, 3, 0, 20, true},    // rklen 0: data copied unchanged
        {8, 3, 5, 20, false},   // no round-key block
        {1, 0, 1, 20, true},
        {40, 7, 40, 0, true},   // minsize below the total
    };
    for (const Case& c : cases) {
        const Bytes src = randombytes(gen, c.n), key = randombytes(gen, c.klen), rk = randombytes(gen, 65);
        const std::size_t size = std::max(static_cast<std::size_t>(c.minsize), c.n + c.klen);
        Bytes w(size);
        for (std::size_t i = 0; i < c.n; ++i)
            w[i] = c.withrk && c.rklen != 0 ? static_cast<std::uint8_t>(rk[i % c.rklen] + src[i]) : src[i];
        for (std::size_t i = 0; i < c.klen; ++i)
            w[c.n + i] = key[i];
        for (std::size_t i = c.n + c.klen; i < size; ++i)
            w[i] = static_cast<std::uint8_t>(i);
        const Bytes mixed = twin(w, 2);
        const Bytes expected(mixed.begin() + static_cast<long>(c.klen / 2),
                             mixed.begin() + static_cast<long>(c.klen / 2 + c.n));

        Bytes dst(c.n, 0xEE);
        EXPECT_TRUE(kbytmixx(static_cast<std::int32_t>(c.n), src.data(), dst.data(),
                             static_cast<std::int32_t>(c.klen), key.data(), 2, c.minsize,
                             static_cast<std::int32_t>(c.rklen), c.withrk ? rk.data() : nullptr));
        EXPECT_EQ(dst, expected) << "n=" << c.n << " klen=" << c.klen;
        Bytes shared = src;
        EXPECT_TRUE(kbytmixx(static_cast<std::int32_t>(c.n), shared.data(), shared.data(),
                             static_cast<std::int32_t>(c.klen), key.data(), 2, c.minsize,
                             static_cast<std::int32_t>(c.rklen), c.withrk ? rk.data() : nullptr));
        EXPECT_EQ(shared, expected) << "in place, n=" << c.n;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(KeyedMix, FailureLeavesTheOutputAlone)
{
    RecordingSink sink;
    const Bytes src{1};
    Bytes dst{0xEE};
    // One byte of data, no key, no least size: nothing to mix.
    EXPECT_FALSE(kbytmixx(1, src.data(), dst.data(), 0, nullptr, 1, 0, 0, nullptr));
    EXPECT_FALSE(kbytmixx(-1, src.data(), dst.data(), 0, nullptr, 1, 20, 0, nullptr));
    EXPECT_FALSE(kbytmixx(1, src.data(), dst.data(), 0, nullptr, 1, -20, 0, nullptr));
    EXPECT_EQ(dst, Bytes{0xEE});
    EXPECT_EQ(sink.texts(), std::vector<std::string>(3, mixfailed));
}

TEST(RoundFunction, IsTheKeyedMixInPlaceAndKeepsTheKey)
{
    RecordingSink sink;
    std::mt19937 gen(3);
    for (std::size_t klen : {1u, 10u, 199u}) {
        const Bytes half = randombytes(gen, 65), rk = randombytes(gen, 65);
        const Bytes key = randombytes(gen, klen);
        Bytes keycopy = key;
        Bytes expected(65);
        ASSERT_TRUE(kbytmixx(65, half.data(), expected.data(), static_cast<std::int32_t>(klen),
                             key.data(), 2, 20, 65, rk.data()));
        // Written out: F(H) = bytes k/2 .. k/2+64 of bytmixtwin(rk + H, key) with 2 rounds.
        Bytes w(65 + klen);
        for (std::size_t i = 0; i < 65; ++i)
            w[i] = static_cast<std::uint8_t>(rk[i] + half[i]);
        std::copy(key.begin(), key.end(), w.begin() + 65);
        const Bytes o = twin(w, 2);
        EXPECT_EQ(expected, Bytes(o.begin() + static_cast<long>(klen / 2), o.begin() + static_cast<long>(klen / 2 + 65)));

        Bytes h = half;
        EXPECT_TRUE(roundfun(65, static_cast<std::int32_t>(klen), h.data(), keycopy.data(), 2, 65, rk.data()));
        EXPECT_EQ(h, expected);
        EXPECT_EQ(keycopy, key);
    }
    // A one-byte half with no key still has a 20-byte work block.
    Bytes tiny{5};
    EXPECT_TRUE(roundfun(1, 0, tiny.data(), nullptr, 1, 0, nullptr));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(HashChaining, ExtendsShortChainValuesAndExpandsLongOnes)
{
    RecordingSink sink;
    std::mt19937 gen(4);
    struct Case {
        std::size_t size, klen;
        std::int32_t rounds;
    };
    for (const Case& c : {Case{65, 65, 1}, Case{65, 10, 1}, Case{20, 130, 2}, Case{65, 1, 3}}) {
        const Bytes data = randombytes(gen, c.size), chain = randombytes(gen, c.klen);
        Bytes k(c.size);
        if (c.klen < c.size) {
            std::copy(chain.begin(), chain.end(), k.begin());
            for (std::size_t i = c.klen; i < c.size; ++i)
                k[i] = static_cast<std::uint8_t>(k[i % c.klen] ^ (i % 256));
        } else {
            k = expand(chain, 1, static_cast<std::int32_t>(c.size));
        }
        for (std::size_t i = 0; i < c.size; ++i)
            k[i] ^= data[i];
        const Bytes expected = twin(k, c.rounds);

        Bytes dst(c.size);
        EXPECT_TRUE(xormix(static_cast<std::int32_t>(c.size), data.data(), dst.data(),
                           static_cast<std::int32_t>(c.klen), chain.data(), c.rounds));
        EXPECT_EQ(dst, expected) << "size=" << c.size << " klen=" << c.klen;
        Bytes shared = data;
        EXPECT_TRUE(xormix(static_cast<std::int32_t>(c.size), shared.data(), shared.data(),
                           static_cast<std::int32_t>(c.klen), chain.data(), c.rounds));
        EXPECT_EQ(shared, expected);
    }
    // With the hash's parameters the key block is the chain value mixed once.
    const Bytes data = randombytes(gen, 65), chain = randombytes(gen, 65);
    Bytes k = twin(chain, 1);
    for (std::size_t i = 0; i < 65; ++i)
        k[i] ^= data[i];
    Bytes dst(65);
    EXPECT_TRUE(xormix(65, data.data(), dst.data(), 65, chain.data(), 1));
    EXPECT_EQ(dst, twin(k, 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(HashChaining, Failures)
{
    RecordingSink sink;
    const Bytes one{1}, two{1, 2};
    Bytes dst{0xEE};
    EXPECT_FALSE(xormix(1, one.data(), dst.data(), 0, one.data(), 1)); // empty chain value
    EXPECT_FALSE(xormix(1, one.data(), dst.data(), 1, one.data(), 1)); // one byte: expansion fails
    EXPECT_FALSE(xormix(1, one.data(), dst.data(), 2, two.data(), 1)); // one byte to mix
    EXPECT_EQ(dst, Bytes{0xEE});
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{mixfailed, expansionfailed, mixfailed}));
}

TEST(HashChaining, TheTwoHalvesMakeXormix)
{
    RecordingSink sink;
    std::mt19937 gen(5);
    struct Case {
        std::size_t size, klen;
        std::int32_t rounds;
    };
    // Short chain values (extended), equal lengths and long ones (expanded),
    // from the smallest block that mixes to ones beyond the stack scratch.
    const Case cases[] = {
        {2, 1, 1},    {3, 2, 1},    {20, 7, 2},  {64, 63, 1}, {65, 1, 1},   {65, 10, 1},
        {65, 64, 1},  {65, 65, 1},  {65, 65, 3}, {65, 66, 1}, {65, 199, 2}, {2, 2, 1},
        {2, 300, 1},  {20, 130, 2}, {128, 64, 1}, {130, 65, 2}, {1500, 40, 1}, {40, 1500, 1},
    };
    for (const Case& c : cases) {
        for (int trial = 0; trial < 3; ++trial) {
            const Bytes data = randombytes(gen, c.size), chain = randombytes(gen, c.klen);
            const auto size = static_cast<std::int32_t>(c.size);
            const auto klen = static_cast<std::int32_t>(c.klen);
            Bytes whole(c.size);
            ASSERT_TRUE(xormix(size, data.data(), whole.data(), klen, chain.data(), c.rounds));

            // One key block serves several steps, as in the hash.
            Bytes key(c.size, 0xEE);
            ASSERT_TRUE(xormixkey(size, klen, chain.data(), key.data()));
            const Bytes keycopy = key;
            Bytes split(c.size);
            ASSERT_TRUE(xormixwith(size, data.data(), split.data(), key.data(), c.rounds));
            EXPECT_EQ(split, whole) << "size=" << c.size << " klen=" << c.klen;
            EXPECT_EQ(key, keycopy);
            Bytes shared = data;
            ASSERT_TRUE(xormixwith(size, shared.data(), shared.data(), key.data(), c.rounds));
            EXPECT_EQ(shared, whole);
            // A second step under the same chain value.
            ASSERT_TRUE(xormix(size, whole.data(), whole.data(), klen, chain.data(), c.rounds));
            ASSERT_TRUE(xormixwith(size, shared.data(), shared.data(), key.data(), c.rounds));
            EXPECT_EQ(shared, whole) << "second step, size=" << c.size << " klen=" << c.klen;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(HashChaining, TheTwoHalvesFailAsXormixDoes)
{
    RecordingSink sink;
    const Bytes one{1}, two{1, 2};
    Bytes key{0xEE, 0xEE};
    Bytes dst{0xEE};
    EXPECT_FALSE(xormixkey(1, 0, one.data(), key.data()));    // empty chain value
    EXPECT_FALSE(xormixkey(1, 1, nullptr, key.data()));
    EXPECT_FALSE(xormixkey(-1, 1, one.data(), key.data()));   // negative size
    EXPECT_FALSE(xormixkey(1, 1, one.data(), key.data()));    // one byte: expansion fails
    EXPECT_EQ(key, (Bytes{0xEE, 0xEE}));
    EXPECT_TRUE(xormixkey(1, 2, two.data(), key.data()));     // expansion of two bytes works
    EXPECT_FALSE(xormixwith(1, one.data(), dst.data(), key.data(), 1)); // one byte to mix
    EXPECT_FALSE(xormixwith(-1, one.data(), dst.data(), key.data(), 1));
    EXPECT_EQ(dst, Bytes{0xEE});
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{mixfailed, mixfailed, mixfailed, expansionfailed,
                                                      mixfailed, mixfailed}));
    sink.messages.clear();
    // xormix says each failure once, whichever half meets it.
    EXPECT_FALSE(xormix(-1, one.data(), dst.data(), 1, one.data(), 1));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{mixfailed});
}

// The keyed layer against the plain transcription of the whole cipher, on
// random keys and blocks of the lengths the file services use and around them.
TEST(KeyedMix, AgreesWithThePlainTranscription)
{
    RecordingSink sink;
    std::mt19937 gen(8);
    for (std::size_t klen : {1u, 2u, 19u, 20u, 64u, 65u, 66u, 130u, 191u, 199u}) {
        const Bytes key = randombytes(gen, klen);
        for (std::int32_t rounds : {1, 6}) {
            OwnedBytes rk = bytmixmalloc(static_cast<std::int32_t>(klen), key.data(), rounds, 65);
            ASSERT_TRUE(rk);
            const Bytes expanded(rk.get(), rk.get() + 65);
            EXPECT_EQ(expanded, plain::expand(key, rounds, 65)) << klen;
        }
        const Bytes rk = plain::expand(key, 6, 65);
        for (std::int32_t mix : {1, 2}) {
            Bytes half = randombytes(gen, 65);
            const Bytes expected = plain::roundfunction(half, key, mix, rk);
            ASSERT_TRUE(roundfun(65, static_cast<std::int32_t>(klen), half.data(), key.data(), mix, 65, rk.data()));
            EXPECT_EQ(half, expected) << klen << "/" << mix;
        }
    }
    // The hash chaining step as the hash takes it: 65-byte blocks and chain values.
    for (int trial = 0; trial < 20; ++trial) {
        const Bytes data = randombytes(gen, 65), chain = randombytes(gen, 65);
        Bytes out(65);
        ASSERT_TRUE(xormix(65, data.data(), out.data(), 65, chain.data(), 1));
        EXPECT_EQ(out, plain::xormix(data, chain));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The chaining step's halves with a prepared TwinMix give what they give
// without: where its length fits (the block, the expanded chain value) and
// where it does not, with the same messages on failure.
TEST(HashChaining, PreparedHalvesEqualThePlainOnes)
{
    std::mt19937 gen(12);
    struct Case {
        std::int32_t size, klen, prepared;
    };
    const Case cases[] = {{65, 65, 65}, {65, 80, 80}, {65, 80, 65}, {65, 30, 65}, {20, 20, 65},
                          {2, 2, 2},    {1, 1, 1},    {0, 3, 0},    {-1, 3, 65}, {65, 0, 65}};
    for (const Case& c : cases) {
        const TwinMix mix(c.prepared);
        const auto size = static_cast<std::size_t>(std::max(c.size, 0));
        const Bytes chain = randombytes(gen, static_cast<std::size_t>(std::max(c.klen, 1)));
        const Bytes data = randombytes(gen, size);
        Bytes key(size + 1, 0xEE), keyprepared = key, out(size + 1, 0xEE), outprepared = out;

        RecordingSink sink;
        const bool keyed = xormixkey(c.size, c.klen, chain.data(), key.data());
        const bool mixed = xormixwith(c.size, data.data(), out.data(), key.data(), 1);
        const auto messages = sink.messages;
        sink.clear();
        EXPECT_EQ(xormixkey(c.size, c.klen, chain.data(), keyprepared.data(), mix), keyed) << c.size << "/" << c.klen;
        EXPECT_EQ(xormixwith(c.size, data.data(), outprepared.data(), keyprepared.data(), 1, mix), mixed)
            << c.size << "/" << c.klen;
        EXPECT_EQ(keyprepared, key) << c.size << "/" << c.klen;
        EXPECT_EQ(outprepared, out) << c.size << "/" << c.klen;
        EXPECT_EQ(sink.messages, messages) << c.size << "/" << c.klen;
    }
}
