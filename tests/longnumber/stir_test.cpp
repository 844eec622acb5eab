#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "longnumber/stir.h"
#include "support/bytes.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::bookkeepingexact;
using gmpbridge::holds;
using gmpbridge::tompz;
namespace {

const std::string weakwarning = "Warning, using weak random numbers";
const std::string shortwarning = "Warning!!!\n Random Longnumber too short\n WEAK random numbers!";

Bytes digitsof(const longnumber& n)
{
    return Bytes(n.digits, n.digits + n.size);
}

// Loads exactly these storage bytes (the top ones may be zero slack).
void load(longnumber& n, const Bytes& bytes)
{
    ASSERT_TRUE(frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}

std::uint32_t usedof(const Bytes& d)
{
    std::uint32_t used = static_cast<std::uint32_t>(d.size());
    while (used > 0 && d[used - 1] == 0)
        --used;
    return used;
}

// A plain rendering of the stirring passes over a byte vector, written from
// the description of each pass, as referee for the in-place versions.
namespace ref {

void chainmix(Bytes& d, std::uint32_t used, std::uint8_t a, std::uint8_t b, int mode)
{
    const long size = static_cast<long>(d.size());
    d[0] = static_cast<std::uint8_t>(d[0] + a);
    for (long i = 1; i <= size - 2; ++i)
        d[i] = static_cast<std::uint8_t>(d[i] + b + d[i - 1]);
    if (mode == 2) {
        d[used - 1] = static_cast<std::uint8_t>(d[used - 1] + a);
        for (long i = size - 2; i >= 1; --i)
            d[i - 1] = static_cast<std::uint8_t>(d[i - 1] + b + d[i]);
    }
}

// bytmixa (mul) or bytmixb (per) on the bytes below the top storage byte.
void mix(Bytes& d, bool mul)
{
    const std::int32_t m = static_cast<std::int32_t>(d.size()) - 1;
    if (m < 2)
        return;
    if (mul)
        bytmixa(m, d.data(), d.data(), 1);
    else
        bytmixb(m, d.data(), d.data(), 1);
}

void repair(Bytes& d, std::uint32_t L)
{
    for (std::size_t i = L; i < d.size(); ++i)
        d[i] = 0;
    std::uint32_t used = usedof(d);
    if (used < L) {
        d[L - 1] = static_cast<std::uint8_t>(L * used);
        if (usedof(d) < L)
            d[L - 1] = 42;
    }
}

void forward(Bytes& d, std::uint32_t L, int count)
{
    for (int i = 0; i < count; ++i) {
        chainmix(d, L, 127, 1, 2);
        mix(d, true);
        mix(d, false);
    }
}

// The stirred bytes before the length repair.
Bytes stirnumraw(Bytes d, int count)
{
    forward(d, usedof(d), count);
    return d;
}

Bytes stirxorraw(Bytes d, int count)
{
    const std::uint32_t L = usedof(d);
    Bytes q = d;
    forward(d, L, count);
    for (int i = 0; i < count; ++i) {
        chainmix(q, L, 63, 7, 2);
        mix(q, false);
        mix(q, true);
    }
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] ^= q[i];
    return d;
}

Bytes stirnum(const Bytes& d, int count)
{
    Bytes out = stirnumraw(d, count);
    repair(out, usedof(d));
    return out;
}

Bytes stirxor(const Bytes& d, int count)
{
    Bytes out = stirxorraw(d, count);
    repair(out, usedof(d));
    return out;
}

// `second` empty means none; `secondsize` is its storage size.
Bytes stirexpand(const Bytes& n, int count, const Bytes& second, std::size_t len, std::size_t minlen)
{
    const std::uint32_t nu = usedof(n);
    const std::uint32_t su = usedof(second);
    const std::size_t s = n.size() + su;
    const std::size_t w = std::max({len, minlen, s});
    Bytes p = n;
    p.insert(p.end(), second.begin(), second.end());
    p.resize(w, 0);
    for (std::size_t i = s; i < w; ++i) {
        p[i] = n[i % nu];
        if (su)
            p[i] ^= second[i % su];
    }
    p = stirxor(p, count);
    return Bytes(p.begin() + static_cast<long>((w - len) / 2), p.begin() + static_cast<long>((w - len) / 2 + len));
}

// The keyed transform through the block cipher's own Feistel network, with
// the round-key block expanded from the key as the keyed transform does.
Bytes feistel(Bytes block, const Bytes& key, int passes, int rounds)
{
    if (block.size() % 2)
        block.push_back(0);
    const auto L = static_cast<std::int32_t>(block.size());
    const auto klen = static_cast<std::int32_t>(key.size());
    OwnedBytes rk = bytmixmalloc(klen, key.data(), 6, L);
    Bytes out(block.size());
    EXPECT_TRUE(dofeistel(L, klen, block.data(), out.data(), key.data(), rounds, passes, L, rk.get()));
    return out;
}

} // namespace ref

std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- makerand

namespace {

// Runs in a fresh process: 0 when the first drawn byte alone warned.
int warnsonce()
{
    bool ok;
    {
        RecordingSink sink;
        LocalNum n(8);
        makerand(n, 0); // draws nothing, so no warning yet
        ok = sink.messages.empty();
        makerand(n, 4);
        makerand(n, 4);
        makerand(n, 100);
        const std::vector<RecordedMessage> once{{"News:", weakwarning}};
        ok = ok && sink.messages == once;
    }
    return ok ? 0 : 1;
}

} // namespace

// The warning flag lives for the whole run, so its once-only rule is checked
// in a fresh process of this test program.
TEST(MakerandDeathTest, WarnsOnFirstDrawnByteOfTheRunOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(warnsonce()), ::testing::ExitedWithCode(0), "");
}

TEST(Makerand, DrawsLowBytesOfRandWithZeroByteOnTop)
{
    RecordingSink sink;
    for (std::uint32_t k : {1u, 2u, 4u, 17u, 64u}) {
        SCOPED_TRACE(k);
        std::srand(1000 + k);
        Bytes expected;
        for (std::uint32_t i = 0; i < k; ++i)
            expected.push_back(static_cast<std::uint8_t>(std::rand() & 0xFF));
        expected.push_back(0);
        if (usedof(expected) == 0)
            expected[0] = 1;

        std::srand(1000 + k);
        LocalNum n(8);
        setint(n, 0xFFFFFFFFu); // old digits must not survive
        makerand(n, k);
        EXPECT_EQ(n->size, k + 1);
        EXPECT_EQ(digitsof(n), expected);
        EXPECT_TRUE(bookkeepingexact(n));
        EXPECT_GT(n->used, 0u);
    }
    for (const auto& m : sink.messages)
        EXPECT_EQ(m.text, weakwarning);
}

TEST(Makerand, ZeroBytesGiveOne)
{
    RecordingSink sink;
    LocalNum n(8);
    setint(n, 77);
    makerand(n, 0);
    EXPECT_EQ(n->size, 1u);
    EXPECT_TRUE(holds(n, 1));

    // Seeds whose first one and first two draws have zero low bytes.
    for (std::uint32_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        unsigned seed = 1;
        for (;; ++seed) {
            std::srand(seed);
            bool zero = true;
            for (std::uint32_t i = 0; i < k; ++i)
                zero = (std::rand() & 0xFF) == 0 && zero;
            if (zero)
                break;
        }
        std::srand(seed);
        makerand(n, k);
        EXPECT_EQ(n->size, k + 1);
        EXPECT_TRUE(holds(n, 1));
    }
}

// ---------------------------------------------------------------- chainmix

TEST(Chainmix, Cases)
{
    struct Case {
        Bytes in;
        std::uint8_t a, b;
        int mode;
        Bytes out;
    };
    const Case cases[] = {
        // used 1 in 3 bytes: the top digit is byte 0, the top storage byte stays.
        {{0x01, 0x00, 0x00}, 127, 1, 2, {0x81, 0x81, 0x00}},
        {{0x01, 0x00, 0x00}, 127, 1, 1, {0x80, 0x81, 0x00}},
        // one byte: d[0] gets a once forward and once as the top digit.
        {{0x05}, 127, 1, 2, {0x03}},
        {{0x05}, 127, 1, 0, {0x84}},
        // two bytes, both used: no forward or backward steps.
        {{0x10, 0x20}, 63, 7, 2, {0x4f, 0x5f}},
        // 00 01 02 03, used 4: forward d0..d2 = 7f 81 84 (d3 stays 03), the
        // top digit d3 = 03 + 7f = 82, backward d1 = 81 + 1 + 84 = 06 and
        // d0 = 7f + 1 + 06 = 86.
        {{0x00, 0x01, 0x02, 0x03}, 127, 1, 2, {0x86, 0x06, 0x84, 0x82}},
    };
    RecordingSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.in));
        LocalNum n(8);
        load(n, c.in);
        EXPECT_TRUE(chainmix(n, c.a, c.b, c.mode));
        EXPECT_EQ(hex(digitsof(n)), hex(c.out));
        EXPECT_FALSE(n->counted);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Chainmix, RefusesAnEmptyNumber)
{
    LocalNum n(8);
    EXPECT_FALSE(chainmix(n, 127, 1, 2));
    EXPECT_TRUE(holds(n, 0));
}

TEST(Chainmix, AgreesWithPlainRenderingAndReadsUsedAsStored)
{
    std::mt19937 rng(11);
    for (std::size_t size : {3u, 4u, 9u, 65u, 130u}) {
        Bytes d = randombytes(rng, size);
        d[size - 1] = 0;
        d[size - 2] = 0x80; // two-byte slack below would change `used`
        LocalNum n(8);
        load(n, d);
        const std::uint32_t used = n->used;
        for (int pass = 0; pass < 3; ++pass) {
            ref::chainmix(d, used, 127, 1, 2);
            ASSERT_TRUE(chainmix(n, 127, 1, 2));
            EXPECT_EQ(n->used, used); // the stored length, not a fresh count
        }
        EXPECT_EQ(digitsof(n), d) << size;
    }
}

// ---------------------------------------------------------- permix / mulmix

TEST(PermixMulmix, MixAllButTheTopStorageByte)
{
    RecordingSink sink;
    std::mt19937 rng(5);
    // Storage sizes whose mixed part m = size - 1 is a power of two or not.
    for (std::size_t size : {3u, 5u, 9u, 10u, 17u, 65u, 66u, 257u}) {
        for (bool mul : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (mul ? " mulmix" : " permix"));
            Bytes d = randombytes(rng, size);
            d[size - 1] = 0x5A; // the top storage byte is never touched
            LocalNum n(8);
            load(n, d);
            const auto m = static_cast<std::int32_t>(size - 1);
            Bytes expected = d;
            if (mul)
                bytemixforms::bytmixageneral(m, d.data(), expected.data(), 2);
            else
                bytemixforms::bytmixbgeneral(m, d.data(), expected.data(), 2);
            EXPECT_TRUE(mul ? mulmix(n, 2) : permix(n, 2));
            EXPECT_EQ(digitsof(n), expected);
            EXPECT_EQ(n->digits[size - 1], 0x5A);
            EXPECT_FALSE(n->counted);
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(PermixMulmix, EdgeLengths)
{
    LocalNum n(8);
    setint(n, 0xFF); // used 1
    EXPECT_FALSE(permix(n, 1));
    EXPECT_FALSE(mulmix(n, 1));
    EXPECT_TRUE(holds(n, 0xFF));

    // A two-byte storage filled by the value: nothing below the top byte to mix.
    const Bytes two{0x12, 0x34};
    load(n, two);
    EXPECT_TRUE(permix(n, 1));
    EXPECT_TRUE(mulmix(n, 1));
    EXPECT_EQ(digitsof(n), two);

    // No rounds: the bytes stay.
    const Bytes some{1, 2, 3, 4, 5, 0};
    load(n, some);
    EXPECT_TRUE(permix(n, 0));
    EXPECT_TRUE(mulmix(n, -1));
    EXPECT_EQ(digitsof(n), some);
}

// ---------------------------------------------------------------- stirnum

TEST(Stirnum, TwoByteNumbersByHand)
{
    // In a two-byte storage only chainmix acts: both bytes gain 127 per pass.
    // A top byte that comes out zero is replaced by 2 x used, or by 42.
    struct Case {
        Bytes in;
        int count;
        Bytes out;
    };
    const Case cases[] = {
        {{0x00, 0x01}, 1, {0x7f, 0x80}},
        {{0x00, 0x01}, 2, {0xfe, 0xff}},
        {{0x05, 0x81}, 1, {0x84, 0x02}}, // top zero, used 1: 2 x 1
        {{0x81, 0x81}, 1, {0x00, 0x2a}}, // all zero, used 0: 2 x 0 = 0, so 42
        {{0x81, 0x02}, 1, {0x00, 0x81}},
        {{0x12, 0x34}, 0, {0x12, 0x34}},
    };
    RecordingSink sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.in) + " x" + std::to_string(c.count));
        LocalNum n(8);
        load(n, c.in);
        EXPECT_EQ(stirnum(n, c.count, 0), 1);
        EXPECT_EQ(hex(digitsof(n)), hex(c.out));
        EXPECT_EQ(n->used, 2u);
        EXPECT_TRUE(bookkeepingexact(n));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Stirnum, RefusesFewerThanTwoUsedBytes)
{
    RecordingSink sink;
    for (std::uint32_t v : {0u, 1u, 0xFFu}) {
        LocalNum n(8);
        setint(n, v);
        const Bytes before = digitsof(n);
        EXPECT_EQ(stirnum(n, 3, 1), 0);
        EXPECT_EQ(digitsof(n), before);
        EXPECT_TRUE(bookkeepingexact(n));
        EXPECT_FALSE(stirxor(n, 3, 1));
        EXPECT_EQ(digitsof(n), before);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Stirnum, ShortNumberWarning)
{
    struct Case {
        std::size_t used;
        int warn;
        bool warned;
    };
    const Case cases[] = {{2, 1, true}, {24, 1, true}, {25, 1, false}, {24, 0, false}, {2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " warn " + std::to_string(c.warn));
        Bytes d(c.used + 1, 0x33);
        d.back() = 0;
        for (bool xorform : {false, true}) {
            RecordingSink sink;
            LocalNum n(8);
            load(n, d);
            if (xorform)
                EXPECT_TRUE(stirxor(n, 1, c.warn));
            else
                EXPECT_EQ(stirnum(n, 1, c.warn), 1);
            const std::vector<RecordedMessage> expected =
                c.warned ? std::vector<RecordedMessage>{{"News:", shortwarning}} : std::vector<RecordedMessage>{};
            EXPECT_EQ(sink.messages, expected);
        }
    }
}

namespace {

// Checks stirnum or stirxor on `d` against the plain rendering, and that the
// used length and the bookkeeping come out exact.
void checkstir(const Bytes& d, int count, bool xorform)
{
    SCOPED_TRACE(hex(d) + (xorform ? " stirxor x" : " stirnum x") + std::to_string(count));
    const std::uint32_t used = usedof(d);
    LocalNum n(8);
    load(n, d);
    if (xorform)
        ASSERT_TRUE(stirxor(n, count, 0));
    else
        ASSERT_EQ(stirnum(n, count, 0), 1);
    ASSERT_EQ(hex(digitsof(n)), hex(xorform ? ref::stirxor(d, count) : ref::stirnum(d, count)));
    ASSERT_EQ(n->size, d.size());
    ASSERT_EQ(n->used, used);
    ASSERT_TRUE(bookkeepingexact(n));
}

// A random number of `used` bytes with `slack` zero bytes of storage above.
Bytes randomnumber(std::mt19937& rng, std::size_t used, std::size_t slack)
{
    Bytes d = randombytes(rng, used + slack);
    for (std::size_t i = used; i < d.size(); ++i)
        d[i] = 0;
    if (d[used - 1] == 0)
        d[used - 1] = 1;
    return d;
}

} // namespace

// Random numbers, with and without slack storage above the value (whose
// stirred bytes are cleared again).
TEST(Stirnum, AgreesWithPlainRenderingAndKeepsUsedLength)
{
    RecordingSink sink;
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t used = 2 + rng() % (trial < 240 ? 8 : 100);
        const Bytes d = randomnumber(rng, used, rng() % 4);
        checkstir(d, 1 + static_cast<int>(rng() % 3), trial % 2);
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Numbers whose top byte comes out zero from the passes: the repair puts
// (L x used) mod 256 there, or 42 when that is zero too.
TEST(Stirnum, RepairsAZeroTopByte)
{
    RecordingSink sink;
    std::mt19937 rng(99);
    for (bool xorform : {false, true}) {
        int found = 0, fortytwo = 0;
        for (int trial = 0; trial < 20000 && found < 6; ++trial) {
            const std::size_t used = 3 + rng() % 6;
            const Bytes d = randomnumber(rng, used, rng() % 3);
            const Bytes raw = xorform ? ref::stirxorraw(d, 1) : ref::stirnumraw(d, 1);
            if (raw[used - 1] != 0)
                continue;
            ++found;
            Bytes below(raw.begin(), raw.begin() + static_cast<long>(used));
            fortytwo += static_cast<std::uint8_t>(used * usedof(below)) == 0;
            checkstir(d, 1, xorform);
        }
        EXPECT_EQ(found, 6) << xorform;
        (void)fortytwo;
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Fixed results, so that stored material derived by stirring stays the same.
TEST(Stirnum, PinnedResults)
{
    Bytes d(17);
    for (std::size_t i = 0; i < 16; ++i)
        d[i] = static_cast<std::uint8_t>(i + 1);
    LocalNum n(8);
    load(n, d);
    EXPECT_EQ(stirnum(n, 1, 0), 1);
    EXPECT_EQ(hex(digitsof(n)), hex(ref::stirnum(d, 1)));
    EXPECT_EQ(hex(digitsof(n)), "c94363b7eb9e8c03fb47fe9bf9e7be0c00");

    load(n, d);
    EXPECT_TRUE(stirxor(n, 2, 0));
    EXPECT_EQ(hex(digitsof(n)), hex(ref::stirxor(d, 2)));
    EXPECT_EQ(hex(digitsof(n)), "675d9f2df81d8490590bd1c7fb807f0d00");
}

// ---------------------------------------------------------------- stirexpand

TEST(Stirexpand, AgreesWithPlainRendering)
{
    RecordingSink sink;
    struct Case {
        Bytes n;
        Bytes second; // empty: none
        std::uint32_t len, minlen;
    };
    const Case cases[] = {
        {{1, 2, 3, 0}, {}, 16, 0},          // grow by repetition
        {{1, 2, 3, 0}, {}, 2, 32},          // middle slice of a longer working number
        {{9, 8, 7, 6, 5}, {4, 4, 0}, 20, 8}, // with a second seed
        {{9, 8, 7, 6, 5}, {0x80}, 3, 0},     // working length from the seeds
        {{1, 0, 0, 2}, {3, 0, 0}, 40, 40},   // zero runs in the fill
        {{0x11, 0x22}, {}, 65, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.n) + "/" + hex(c.second) + " len " + std::to_string(c.len));
        LocalNum n(8), second(8);
        load(n, c.n);
        if (!c.second.empty()) {
            load(second, c.second);
        }
        EXPECT_TRUE(stirexpand(n, 2, c.second.empty() ? nullptr : &second.get(), c.len, c.minlen, 0));
        EXPECT_EQ(n->size, c.len);
        EXPECT_EQ(hex(digitsof(n)), hex(ref::stirexpand(c.n, 2, c.second, c.len, c.minlen)));
        if (!c.second.empty()) {
            EXPECT_EQ(digitsof(second), c.second); // the second seed stays
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Stirexpand, PinnedResult)
{
    LocalNum n(8), second(8);
    setint(n, 0x04030201u);
    setint(second, 0xA5u);
    EXPECT_TRUE(stirexpand(n, 1, &second.get(), 12, 0, 0));
    EXPECT_EQ(hex(digitsof(n)), "39a54ee03ae60cb9ddf4f8c0");
}

TEST(Stirexpand, WarningAndRefusals)
{
    {
        RecordingSink sink;
        LocalNum n(8);
        setint(n, 0x0102);
        EXPECT_TRUE(stirexpand(n, 1, nullptr, 24, 0, 1));
        EXPECT_EQ(sink.texts(), std::vector<std::string>{shortwarning});
        sink.clear();
        setint(n, 0x0102);
        EXPECT_TRUE(stirexpand(n, 1, nullptr, 25, 0, 1));
        EXPECT_TRUE(sink.messages.empty());
    }
    {
        RecordingSink sink;
        LocalNum n(8);
        setint(n, 0); // nothing to repeat
        EXPECT_FALSE(stirexpand(n, 1, nullptr, 16, 0, 0));
        EXPECT_EQ(n->size, 8u);
        EXPECT_TRUE(holds(n, 0));

        LocalNum one(8);
        load(one, {7});
        EXPECT_FALSE(stirexpand(one, 1, nullptr, 1, 1, 0)); // working length 1
        EXPECT_TRUE(holds(one, 7));
        EXPECT_TRUE(sink.messages.empty());
    }
}

// ---------------------------------------------------------------- appendnum

TEST(Appendnum, PlacesOtherAboveTheWholeStorage)
{
    RecordingSink sink;
    LocalNum n(8), other(8);
    setint(n, 0x0201);   // 8 bytes of storage
    setint(other, 0x03); // 8 bytes as well
    EXPECT_EQ(appendnum(n, other), 1);
    EXPECT_EQ(n->size, 16u);
    EXPECT_TRUE(holds(n, mpz_class(0x0201) + (mpz_class(3) << 64)));

    appendnum(n, n); // itself: the value repeated above its storage
    EXPECT_EQ(n->size, 32u);
    const mpz_class once = mpz_class(0x0201) + (mpz_class(3) << 64);
    EXPECT_TRUE(holds(n, once + (once << 128)));

    LocalNum zero(8);
    const mpz_class before = tompz(n);
    EXPECT_EQ(appendnum(n, zero), 1);
    EXPECT_EQ(n->size, 40u);
    EXPECT_TRUE(holds(n, before));
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- feistelnum

TEST(Feistelnum, RoundTripRestoresEveryLength)
{
    RecordingSink sink;
    std::mt19937 rng(77);
    LocalNum key(8);
    setint(key, 0x9E3779B9u);
    const Bytes keybytes{0xB9, 0x79, 0x37, 0x9E};
    for (std::size_t len = 2; len <= 300; ++len) {
        SCOPED_TRACE(len);
        Bytes d = randombytes(rng, len);
        if (d[len - 1] == 0)
            d[len - 1] = 1;
        LocalNum n(8);
        load(n, d);
        const mpz_class value = tompz(n);
        const std::uint32_t L = static_cast<std::uint32_t>(len + len % 2);

        ASSERT_TRUE(feistelnum(n, key, 5, 3));
        ASSERT_EQ(n->used, L);
        ASSERT_TRUE(n->counted);
        if (len % 8 == 2 || len % 16 == 3) { // the block cipher's own network as referee
            ASSERT_EQ(hex(Bytes(n->digits, n->digits + L)), hex(ref::feistel(d, keybytes, 5, 3)));
        }

        ASSERT_TRUE(feistelnum(n, key, 5, -3));
        ASSERT_EQ(n->used, L); // an odd length keeps its zero pad byte counted
        ASSERT_EQ(tompz(n), value);
        ASSERT_EQ(n->size, len % 2 ? L : len);
        ASSERT_EQ(n->top, static_cast<std::int32_t>(mpz_sizeinbase(value.get_mpz_t(), 2)) - 1);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Feistelnum, ThreeBytesArePaddedToFour)
{
    LocalNum n(8), key(8);
    setint(n, 0x636261); // "abc"
    setint(key, 12345);
    EXPECT_TRUE(feistelnum(n, key, 5, 3));
    EXPECT_EQ(n->size, 4u);
    EXPECT_EQ(n->used, 4u);
    EXPECT_EQ(hex(digitsof(n)), hex(ref::feistel({0x61, 0x62, 0x63}, {0x39, 0x30}, 5, 3)));
    EXPECT_EQ(hex(digitsof(n)), "fb281d14");
    // `top` follows the enciphered bytes.
    std::uint32_t used;
    std::int32_t top;
    gmpbridge::exactbookkeeping(n, used, top);
    EXPECT_EQ(n->top, top);

    EXPECT_TRUE(feistelnum(n, key, 5, -3));
    EXPECT_EQ(hex(digitsof(n)), "61626300");
    EXPECT_EQ(n->used, 4u);
    EXPECT_EQ(n->top, 22);
}

TEST(Feistelnum, ZeroRoundsAndOtherKeys)
{
    RecordingSink sink;
    LocalNum n(8), key(8), other(8);
    const Bytes d{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    load(n, d);
    setint(key, 0x01020304);
    EXPECT_TRUE(feistelnum(n, key, 5, 0));
    EXPECT_EQ(digitsof(n), d);

    EXPECT_TRUE(feistelnum(n, key, 5, 3));
    const Bytes enciphered = digitsof(n);
    EXPECT_NE(enciphered, d);
    setint(other, 0x01020305);
    EXPECT_TRUE(feistelnum(n, other, 5, -3));
    EXPECT_NE(digitsof(n), d); // a wrong key does not restore
    EXPECT_TRUE(sink.messages.empty());

    // The key may be the number itself: it is taken before the bytes change.
    load(n, d);
    EXPECT_TRUE(feistelnum(n, n, 5, 3));
    LocalNum keycopy(8);
    load(keycopy, d);
    EXPECT_TRUE(feistelnum(n, keycopy, 5, -3));
    EXPECT_EQ(digitsof(n), d);
}

TEST(Feistelnum, Refusals)
{
    struct Case {
        std::uint32_t value;
        std::uint32_t keyvalue;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0, 5, {"longnumber too small"}},
        {0xFF, 5, {"longnumber too small"}},
        {0x123456, 0, {"error in bytmixmalloc"}}, // an empty key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        RecordingSink sink;
        LocalNum n(8), key(8);
        setint(n, c.value);
        setint(key, c.keyvalue);
        const Bytes before = digitsof(n);
        EXPECT_FALSE(feistelnum(n, key, 5, 3));
        EXPECT_EQ(sink.texts(), c.texts);
        EXPECT_EQ(digitsof(n), before);
        EXPECT_TRUE(bookkeepingexact(n));
        for (const auto& m : sink.messages)
            EXPECT_EQ(m.caption, "News:");
    }
}
