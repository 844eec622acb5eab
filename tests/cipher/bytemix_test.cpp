// The byte-mixing primitives: known vectors, a plain transcription of the
// passes as referee for the fast forms on random inputs, the power-of-two form
// against the general form, shared buffers and the short-buffer refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/plainmix.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These tests hold the byte-mixing functions to results obtained some other way: fixed vectors,
// the slow versions in plain::, or a second form of the same function. Small helpers make the
// input, and run calls a pass with separate source and destination buffers, while in-place calls
// are written out in the tests themselves. Random input comes from generators with constant seeds,
// so a failure repeats with the same bytes. Each test makes its own generator and buffers, so the
// tests can run alone or in any order.
Bytes counting(int n)
{
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return b;
}

// Each byte is the low eight bits of one draw, so a buffer of n bytes uses up n draws. Adding or
// moving a call therefore changes the data of whatever is drawn later in the same test.
Bytes randombytes(std::mt19937& gen, int n)
{
    Bytes b(static_cast<std::size_t>(n));
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

using Pass = bool (*)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t);

// Fills the destination with 0xEE first, so that a byte the pass fails to write is likely to show
// up in the caller's comparison. A refusal is recorded by EXPECT_TRUE but does not stop the test,
// and the buffer is still returned.
Bytes run(Pass pass, const Bytes& in, std::int32_t rounds)
{
    Bytes out(in.size(), 0xEE);
    EXPECT_TRUE(pass(static_cast<std::int32_t>(in.size()), in.data(), out.data(), rounds));
    return out;
}

} // namespace

TEST(ChainAdd, KnownVectors)
{
    Bytes a = counting(8);
    ASSERT_TRUE(chainadd(8, a.data(), 127, 1));
    // The forward chain begins with 0 + 127 = 127 and ends with 7 + 1 + 154 = 162, the 0xa2 in the
    // last place. The way back starts from there: index 6 becomes 154 + 1 + 162 = 317, which is 61
    // or 0x3d after wrapping at 256.
    EXPECT_EQ(a, (Bytes{0x6f, 0xef, 0x6d, 0xe8, 0x5f, 0xd1, 0x3d, 0xa2}));
    Bytes b = counting(8);
    ASSERT_TRUE(chainadd(8, b.data(), 63, 7));
    // With 63 and 7 the last byte is 7 + 7 + 126 = 140 = 0x8c, and the one before it 126 + 7 + 140
    // = 273, which wraps to 17 = 0x11.
    EXPECT_EQ(b, (Bytes{0x41, 0xfb, 0xad, 0x56, 0xf5, 0x89, 0x11, 0x8c}));
}

TEST(ChainAdd, TwoBytesWorkShorterBuffersAreUntouched)
{
    Bytes two{1, 2};
    ASSERT_TRUE(chainadd(2, two.data(), 127, 1));
    // buf0 = 1+127 = 128; buf1 = 2+1+128 = 131; buf0 = 128+1+131 = 260 mod 256 = 4
    EXPECT_EQ(two, (Bytes{4, 131}));
    Bytes one{9};
    EXPECT_FALSE(chainadd(1, one.data(), 127, 1));
    EXPECT_EQ(one, Bytes{9});
    // Zero and negative lengths are refused by the length alone, and the byte behind the pointer
    // must stay 9.
    EXPECT_FALSE(chainadd(0, one.data(), 127, 1));
    EXPECT_FALSE(chainadd(-3, one.data(), 127, 1));
    EXPECT_EQ(one, Bytes{9});
}

// The vector form (whole 16-byte vectors and a tail of 1 to 16 bytes) and the
// bytewise one against the straightforward chains at every length.
TEST(ChainAdd, VectorFormAgreesWithThePlainChainsAtEveryLength)
{
    std::mt19937 gen(41);
    for (int n = 2; n <= 600; ++n) {
        const auto first = static_cast<std::uint8_t>(gen());
        const auto link = static_cast<std::uint8_t>(gen());
        const Bytes in = randombytes(gen, n);
        Bytes expected = in;
        plain::chain(expected, first, link);
        // chainadd works in place, so each form gets its own copy of the input.
        Bytes fast = in, bytewise = in;
        // ASSERT ends the test at the first length that fails, so the n in the message is the
        // smallest one that differs.
        ASSERT_TRUE(chainadd(n, fast.data(), first, link));
        ASSERT_TRUE(bytemixforms::chainaddbytes(n, bytewise.data(), first, link));
        ASSERT_EQ(fast, expected) << "n = " << n;
        ASSERT_EQ(bytewise, expected) << "n = " << n;
    }
}

TEST(ByteMixPasses, KnownVectors)
{
    // The input is not stored in a case, as it is always counting(n). New vectors must be computed
    // from the bytes 0, 1, 2 and so on.
    struct Case {
        Pass pass;
        int n;
        std::int32_t rounds;
        Bytes expected;
    };
    // Length 8 is a power of two and length 10 is not, so the vectors pin both kinds of length.
    // The two-round rows also fix how one round feeds the next.
    const Case cases[] = {
        {bytmixa, 8, 1, {0x02, 0x3f, 0x60, 0x84, 0x3a, 0x17, 0xf8, 0x60}},
        {bytmixb, 8, 1, {0x65, 0xd8, 0xd6, 0xd9, 0x5a, 0x49, 0x76, 0x40}},
        {bytmixa, 10, 1, {0x40, 0x66, 0x9f, 0x20, 0x9a, 0xae, 0xdc, 0x15, 0xd5, 0xe1}},
        {bytmixb, 10, 1, {0x7e, 0x67, 0xdb, 0xd5, 0xe4, 0xfe, 0xb5, 0xc2, 0xb0, 0x28}},
        {bytmixa, 10, 2, {0x74, 0x98, 0x47, 0x19, 0x96, 0xbc, 0xc6, 0x38, 0x9c, 0xb8}},
        {bytmix, 10, 1, {0x17, 0xb0, 0x39, 0x6f, 0x11, 0xb5, 0x60, 0x74, 0xa8, 0x44}},
        {bytmixtwin, 10, 1, {0xfa, 0x5f, 0xfe, 0xd7, 0x94, 0xd9, 0xdb, 0x7c, 0x71, 0xb8}},
        {bytmixtwin, 10, 2, {0xd8, 0xf7, 0xca, 0xcd, 0x6d, 0xd7, 0x87, 0x13, 0xc0, 0xf8}},
        // The general form gives the power-of-two vectors too.
        {bytemixforms::bytmixageneral, 8, 1, {0x02, 0x3f, 0x60, 0x84, 0x3a, 0x17, 0xf8, 0x60}},
        {bytemixforms::bytmixbgeneral, 8, 1, {0x65, 0xd8, 0xd6, 0xd9, 0x5a, 0x49, 0x76, 0x40}},
    };
    for (const Case& c : cases) {
        const Bytes in = counting(c.n);
        EXPECT_EQ(run(c.pass, in, c.rounds), c.expected) << "n=" << c.n << " rounds=" << c.rounds;
        // The same with one shared buffer.
        Bytes shared = in;
        ASSERT_TRUE(c.pass(c.n, shared.data(), shared.data(), c.rounds));
        EXPECT_EQ(shared, c.expected) << "in place, n=" << c.n;
    }
}

TEST(ByteMixPasses, AgreeWithAPlainTranscription)
{
    std::mt19937 gen(20240612);
    // Every length up to 300 (the cipher's work blocks are 65 plus the key,
    // the hash's 65), lengths around the byte and stack-area boundaries, and
    // a few long ones; random contents and the constant patterns.
    std::vector<int> lengths;
    for (int n = 2; n <= 300; ++n)
        lengths.push_back(n);
    for (int n : {511, 512, 513, 1023, 1024, 1025, 1500, 4096, 5000})
        lengths.push_back(n);
    for (int n : lengths) {
        // Lengths above 300 get a single trial, which is trial 0, so they see random bytes but not
        // the constant patterns.
        const int trials = n <= 300 ? 3 : 1;
        for (int trial = 0; trial < trials; ++trial) {
            // Trial 1 uses a constant buffer, zeros for an even n and 0xFF for an odd one. Trials
            // 0 and 2 are random.
            const Bytes in = trial == 1 && n % 2 == 0 ? Bytes(static_cast<std::size_t>(n), 0)
                             : trial == 1             ? Bytes(static_cast<std::size_t>(n), 0xFF)
                                                      : randombytes(gen, n);
            // The round count alternates with length and trial. For n = 10 the three trials run 1,
            // 2 and 1 rounds; for n = 11 they run 2, 1 and 2.
            const int rounds = 1 + (n + trial) % 2;
            EXPECT_EQ(run(bytmixa, in, rounds), plain::passes(plain::rounda, in, rounds)) << "bytmixa n=" << n;
            EXPECT_EQ(run(bytmixb, in, rounds), plain::passes(plain::roundb, in, rounds)) << "bytmixb n=" << n;
            // The general forms are held to one round here, whatever the count chosen above. Their
            // use over several rounds is compared in PowerOfTwoFormAgreesWithGeneralForm.
            EXPECT_EQ(run(bytemixforms::bytmixageneral, in, 1), plain::passes(plain::rounda, in, 1))
                << "general bytmixa n=" << n;
            EXPECT_EQ(run(bytemixforms::bytmixbgeneral, in, 1), plain::passes(plain::roundb, in, 1))
                << "general bytmixb n=" << n;
            EXPECT_EQ(run(bytmixtwin, in, rounds), plain::twin(in, rounds)) << "bytmixtwin n=" << n;
        }
    }
}

TEST(ByteMixPasses, RoundsComposeOneByOne)
{
    std::mt19937 gen(11);
    // bytmixtwin is left out because it joins its two strands by XOR only after the last round.
    // Three one-round calls would join them three times and give something else.
    for (Pass pass : {bytmixa, bytmixb, bytmix}) {
        const Bytes in = randombytes(gen, 65);
        Bytes step = in;
        for (int r = 0; r < 3; ++r)
            step = run(pass, step, 1);
        EXPECT_EQ(run(pass, in, 3), step);
    }
}

TEST(ByteMixPasses, PowerOfTwoFormAgreesWithGeneralForm)
{
    std::mt19937 gen(20240611);
    for (int n = 2; n <= 256; n *= 2) {
        // Trial 0 is all zeros, trial 1 all 0xFF and the other 38 are random. The rounds cycle
        // through 1, 2 and 3, so the zero buffer gets one round and the 0xFF buffer two.
        for (int trial = 0; trial < 40; ++trial) {
            const Bytes in = trial == 0 ? Bytes(static_cast<std::size_t>(n), 0)
                                        : trial == 1 ? Bytes(static_cast<std::size_t>(n), 0xFF)
                                                     : randombytes(gen, n);
            const std::int32_t rounds = 1 + trial % 3;
            EXPECT_EQ(run(bytemixforms::bytmixapow2, in, rounds),
                      run(bytemixforms::bytmixageneral, in, rounds))
                << "bytmixa n=" << n << " trial " << trial;
            EXPECT_EQ(run(bytemixforms::bytmixbpow2, in, rounds),
                      run(bytemixforms::bytmixbgeneral, in, rounds))
                << "bytmixb n=" << n << " trial " << trial;
        }
    }
    Bytes out(12);
    const Bytes in = counting(12);
    // 12 is not a power of two, so these forms must refuse it instead of returning wrong bytes: a
    // remainder taken with the mask n - 1 fails there, as 12 & 11 is 8 while 12 % 12 is 0.
    EXPECT_FALSE(bytemixforms::bytmixapow2(12, in.data(), out.data(), 1));
    EXPECT_FALSE(bytemixforms::bytmixbpow2(12, in.data(), out.data(), 1));
}

TEST(ByteMixPasses, SharedBufferGivesSameResultOnRandomInputs)
{
    std::mt19937 gen(7);
    // Sharing matters most for bytmixtwin, whose two strands both start from the input. Its first
    // strand must not overwrite the shared buffer before the second has its own copy of those
    // bytes.
    for (Pass pass : {bytmixa, bytmixb, bytmix, bytmixtwin}) {
        for (int n : {2, 3, 5, 65, 130, 264, 1500}) {
            const Bytes in = randombytes(gen, n);
            Bytes shared = in;
            ASSERT_TRUE(pass(n, shared.data(), shared.data(), 2));
            EXPECT_EQ(shared, run(pass, in, 2)) << "n=" << n;
        }
    }
}

TEST(ByteMixPasses, TwoBytesWorkShorterAreRefused)
{
    const Bytes two{0x12, 0x34};
    for (Pass pass : {bytmixa, bytmixb, bytmix, bytmixtwin}) {
        // The acceptance of length 2 is checked inside run, which expects the pass to return true.
        const Bytes out = run(pass, two, 3);
        EXPECT_EQ(out.size(), 2u);
    }
    // Only the two basic passes are listed, since they refuse a short length even with no rounds
    // to do. bytmix and bytmixtwin accept a single byte when the round count is 0, as the
    // ShortBuffers test shows.
    for (Pass pass : {bytmixa, bytmixb}) {
        for (std::int32_t n : {1, 0, -1}) {
            const Bytes in{0x55};
            Bytes out{0xEE};
            EXPECT_FALSE(pass(n, in.data(), out.data(), 1)) << n;
            EXPECT_FALSE(pass(n, in.data(), out.data(), 0)) << n;
            EXPECT_EQ(out, Bytes{0xEE}) << "dst untouched, n=" << n;
        }
    }
}

TEST(ByteMixPasses, NoRoundsCopiesTheInput)
{
    const Bytes in = counting(10);
    // Negative counts mean no rounds, the same as 0. INT32_MIN is included because it is the one
    // value that cannot be negated in 32 bits.
    for (std::int32_t rounds : {0, -1, INT32_MIN}) {
        EXPECT_EQ(run(bytmixa, in, rounds), in);
        EXPECT_EQ(run(bytmixb, in, rounds), in);
        EXPECT_EQ(run(bytmix, in, rounds), in);
        // Both strands unmixed: their XOR is zero.
        EXPECT_EQ(run(bytmixtwin, in, rounds), Bytes(10, 0));
    }
}

TEST(ByteMixPasses, AllZeroBufferHitsThePartnerEqualToItself)
{
    // At j = 0 of an all-zero buffer the partner index is 0 itself, so the
    // product and the rotation act on the byte just written.
    const Bytes zero(16, 0);
    const Bytes a = run(bytmixa, zero, 1);
    EXPECT_NE(a, zero);
    // 16 is a power of two, so this also holds the general form to the same result when a byte is
    // its own partner.
    EXPECT_EQ(a, run(bytemixforms::bytmixageneral, zero, 1));
}

TEST(ByteMixCompositions, ShortBuffers)
{
    const Bytes one{0x42};
    Bytes out{0};
    // Unlike bytmixa and bytmixb, a refused bytmix has already written to the destination. Callers
    // cannot take false to mean that the output is untouched.
    EXPECT_FALSE(bytmix(1, one.data(), out.data(), 1));
    EXPECT_EQ(out, one); // the copy was made first
    out = {0};
    EXPECT_FALSE(bytmixtwin(1, one.data(), out.data(), 1));
    // Joining two unmixed copies would have left 0x42 ^ 0x42 = 0 here, so the value 0x42 tells the
    // two cases apart.
    EXPECT_EQ(out, one); // no XOR after the failed strand
    out = {0x77};
    EXPECT_TRUE(bytmix(1, one.data(), out.data(), 0));
    EXPECT_EQ(out, one);
    // With no rounds both strands are still the input, so success yields 0 and not a copy. This is
    // where bytmixtwin differs from bytmix above.
    EXPECT_TRUE(bytmixtwin(1, one.data(), out.data(), 0));
    EXPECT_EQ(out, Bytes{0});
    // Length 0 with null pointers succeeds as long as there is nothing to mix, and one round turns
    // it into a refusal.
    EXPECT_TRUE(bytmix(0, nullptr, nullptr, 0));
    EXPECT_FALSE(bytmix(0, nullptr, nullptr, 1));
    EXPECT_FALSE(bytmixtwin(0, nullptr, nullptr, 1));
    // A negative length is refused even without rounds, whereas lengths 0 and 1 are accepted then.
    EXPECT_FALSE(bytmix(-1, one.data(), out.data(), 0));
    EXPECT_FALSE(bytmixtwin(-1, one.data(), out.data(), 0));
}

TEST(ByteMixCompositions, TwinIsTheXorOfTwoStrands)
{
    std::mt19937 gen(3);
    const Bytes in = randombytes(gen, 33);
    // Both strands start from the same input and stay apart until the rounds are over. The first
    // adds the chain with 127 and 1, then runs bytmixa before bytmixb; the second uses 63 and 7
    // and runs the passes the other way round. Swapping any of these steps changes the result.
    Bytes p = in, q = in;
    for (int r = 0; r < 2; ++r) {
        chainadd(33, p.data(), 127, 1);
        bytmixa(33, p.data(), p.data(), 1);
        bytmixb(33, p.data(), p.data(), 1);
    }
    for (int r = 0; r < 2; ++r) {
        chainadd(33, q.data(), 63, 7);
        bytmixb(33, q.data(), q.data(), 1);
        bytmixa(33, q.data(), q.data(), 1);
    }
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] ^= q[i];
    EXPECT_EQ(run(bytmixtwin, in, 2), p);
}

TEST(ExtendedMixes, MatchTheirDefinitions)
{
    std::mt19937 gen(5);
    const Bytes src = randombytes(gen, 12);
    const Bytes ext = randombytes(gen, 7);
    // The definition being tested: the extension is appended to the source and the pass runs over
    // all 19 bytes.
    Bytes whole = src;
    whole.insert(whole.end(), ext.begin(), ext.end());

    struct Case {
        bool (*ext)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t,
                    const std::uint8_t*, std::int32_t);
        Pass pass;
    };
    for (const Case& c : {Case{extmixa, bytmixa}, Case{extmixb, bytmixb}}) {
        const Bytes mixed = run(c.pass, whole, 2);
        // The result is a window of 12 bytes out of the 19, at indexes 3 to 14. The 3 bytes before
        // it and the 4 after it are dropped.
        const Bytes expected(mixed.begin() + 3, mixed.begin() + 3 + 12); // from 7 / 2
        Bytes out(12);
        EXPECT_TRUE(c.ext(12, src.data(), out.data(), 7, ext.data(), 2));
        EXPECT_EQ(out, expected);
        Bytes shared = src;
        EXPECT_TRUE(c.ext(12, shared.data(), shared.data(), 7, ext.data(), 2));
        EXPECT_EQ(shared, expected);
        // Short or negative lengths: nothing written.
        Bytes untouched{1};
        // The source length counts by itself: 1 is refused even though 1 + 7 = 8 bytes would be
        // enough for the pass.
        EXPECT_FALSE(c.ext(1, src.data(), untouched.data(), 7, ext.data(), 2));
        EXPECT_FALSE(c.ext(12, src.data(), out.data(), -1, ext.data(), 2));
        EXPECT_EQ(untouched, Bytes{1});
        // No extension: the pass alone.
        EXPECT_TRUE(c.ext(12, src.data(), out.data(), 0, nullptr, 1));
        EXPECT_EQ(out, run(c.pass, src, 1));
    }

    Bytes chained = whole;
    chainadd(19, chained.data(), 63, 7);
    Bytes buf = src;
    EXPECT_TRUE(extchain(12, buf.data(), 7, ext.data(), 63, 7));
    // extchain keeps the first 12 bytes, not a window from the middle. The extension still has an
    // effect on them, because the chain runs to the end of the 19 bytes and then back to the
    // front.
    EXPECT_EQ(buf, Bytes(chained.begin(), chained.begin() + 12));
    Bytes one{3};
    EXPECT_FALSE(extchain(1, one.data(), 7, ext.data(), 63, 7));
    EXPECT_EQ(one, Bytes{3});
}

TEST(Rotation, ByEveryShift)
{
    EXPECT_EQ(rotr(0x81, 0), 0x81);
    EXPECT_EQ(rotr(0x81, 1), 0xC0);
    // Turning right by 7 is the same as turning left by 1, so 0x01 becomes 0x02.
    EXPECT_EQ(rotr(0x01, 7), 0x02);
    EXPECT_EQ(rotr(0xF0, 4), 0x0F);
    for (int x = 0; x < 256; ++x)
        for (int s = 0; s < 8; ++s) {
            const auto b = static_cast<std::uint8_t>(x);
            // b is widened to int before the shift, so the mask is needed to drop what moves above
            // bit 7. For 0x81 and s = 1 this is 0x40 | 0x4080 = 0x40C0, cut to 0xC0. The % 8 makes
            // the left shift 0 when s is 0.
            const auto expected = static_cast<std::uint8_t>(((b >> s) | (b << ((8 - s) % 8))) & 0xFF);
            ASSERT_EQ(rotr(b, s), s == 0 ? b : expected);
        }
}

TEST(PowerOfTwo, Recognised)
{
    for (std::int32_t n : {2, 4, 8, 16, 1024, 1 << 30})
        EXPECT_TRUE(ispowof2(n)) << n;
    // 1 is rejected although it is 2 to the power 0, so the smallest length accepted is 2.
    // INT32_MIN has a single bit set and would slip through a bit test that ignored the sign.
    for (std::int32_t n : {-8, -1, 0, 1, 3, 6, 12, 65, 130, INT32_MIN, INT32_MAX})
        EXPECT_FALSE(ispowof2(n)) << n;
}

TEST(SmallPrimes, AgreeWithASieveAndKeepTheirSmallValues)
{
    const int limit = 20000;
    std::vector<bool> composite(limit + 1, false);
    // It is enough to sieve up to the square root, here 141, since 142 * 142 = 20164 is past the
    // limit. Marking can start at i * i because smaller multiples have a smaller prime factor.
    for (int i = 2; i * i <= limit; ++i)
        if (!composite[static_cast<std::size_t>(i)])
            for (int j = i * i; j <= limit; j += i)
                composite[static_cast<std::size_t>(j)] = true;
    for (int a = 2; a <= limit; ++a)
        ASSERT_EQ(isprimeint(a), !composite[static_cast<std::size_t>(a)]) << a;
    // Values below 2 count as prime for this function, against the usual definition. The test pins
    // this, so it must not be tidied away.
    for (std::int32_t a : {1, 0, -1, -4, INT32_MIN})
        EXPECT_TRUE(isprimeint(a)) << a;
    EXPECT_TRUE(isprimeint(2147483647));  // a Mersenne prime
    EXPECT_FALSE(isprimeint(2147483646));
    // The product is 2146654199 and still fits in an int. Its smallest factor is 46327, so a
    // search for divisors that stops early would call it prime.
    EXPECT_FALSE(isprimeint(46337 * 46327)); // two primes just below the square root of 2^31
}

TEST(ByteMixCompositions, TwinOfManyBuffersEqualsOneCallEach)
{
    std::mt19937 gen(31);
    for (int n : {2, 3, 8, 20, 64, 65, 81, 85, 128, 130, 255, 256, 264, 1500}) {
        for (std::int32_t rounds : {1, 2, 3, 0, -1}) {
            for (int count : {0, 1, 2, 3, 5}) {
                std::vector<Bytes> bufs, expected;
                std::vector<std::uint8_t*> ptrs;
                for (int i = 0; i < count; ++i) {
                    bufs.push_back(randombytes(gen, n));
                    // The expected bytes are made by single calls before the joint call, which
                    // overwrites the buffers in place.
                    expected.push_back(run(bytmixtwin, bufs.back(), rounds));
                }
                for (auto& b : bufs)
                    ptrs.push_back(b.data());
                // For a count of 0 the pointer list is empty and its data() may be null, yet the
                // call must return true.
                ASSERT_TRUE(bytmixtwinmany(n, ptrs.data(), count, rounds)) << n;
                EXPECT_EQ(bufs, expected) << "n=" << n << " rounds=" << rounds << " count=" << count;
            }
        }
    }
    // As one call each: too short to mix is refused and leaves the buffers.
    Bytes one{7}, other{9};
    std::uint8_t* ptrs[] = {one.data(), other.data()};
    EXPECT_FALSE(bytmixtwinmany(1, ptrs, 2, 1));
    EXPECT_EQ(one, Bytes{7});
    EXPECT_FALSE(bytmixtwinmany(-1, ptrs, 2, 1));
    // The length given is 4 but the buffers hold one byte each, so a negative count has to be
    // refused before any buffer is touched.
    EXPECT_FALSE(bytmixtwinmany(4, ptrs, -1, 1));
    EXPECT_TRUE(bytmixtwinmany(1, ptrs, 2, 0)); // unmixed strands: zeros
    EXPECT_EQ(one, Bytes{0});
}

TEST(ByteMixCompositions, SingleStrandAgreesWithThePlainTranscription)
{
    std::mt19937 gen(41);
    for (int n : {2, 3, 20, 64, 65, 66, 85, 130, 255, 256, 300}) {
        // An odd number of rounds above one is used beside the single round, so the hand-over
        // between rounds is compared as well.
        for (std::int32_t rounds : {1, 3}) {
            const Bytes in = randombytes(gen, n);
            EXPECT_EQ(run(bytmix, in, rounds), plain::mix(in, rounds)) << "n=" << n << " rounds=" << rounds;
        }
    }
}

// bytmixb reduces products of two bytes by a shorter inverse where the table
// serves (n below 256); buffers of bytes near 255 bring its largest products,
// where an inverse too short would be off first.
TEST(ByteMixPasses, LargestProductsAgreeWithThePlainTranscription)
{
    std::mt19937 gen(65025);
    // The range runs to 257 to include the last length below 256, the power of two itself and the
    // first length after it.
    for (int n = 2; n <= 257; ++n) {
        Bytes in = randombytes(gen, n);
        // Keeps three random bits and sets the upper five, giving bytes from 248 to 255. Products
        // of two of them lie between 61504 and 255 * 255 = 65025.
        for (auto& b : in)
            b = static_cast<std::uint8_t>(0xF8 | (b & 7));
        EXPECT_EQ(run(bytmixb, in, 1), plain::passes(plain::roundb, in, 1)) << "bytmixb n=" << n;
        EXPECT_EQ(run(bytmixtwin, in, 1), plain::twin(in, 1)) << "bytmixtwin n=" << n;
    }
}

// A TwinMix keeps the remainders of its length for every buffer it mixes:
// against the plain transcription, two buffers in a row per length, over
// every length the table serves, the powers of two and the lengths on both
// sides of where the table ends; and like bytmixtwin where nothing is mixed.
TEST(ByteMixCompositions, PreparedTwinAgreesWithThePlainTranscription)
{
    std::mt19937 gen(97);
    std::vector<int> lengths;
    for (int n = 2; n <= 260; ++n)
        lengths.push_back(n);
    for (int n : {300, 511, 512, 513, 1500})
        lengths.push_back(n);
    for (int n : lengths) {
        const TwinMix mix(n);
        EXPECT_EQ(mix.length(), n);
        // Odd lengths run two rounds and then one, even lengths one round twice. The same const
        // object serves both, so nothing left over from the first buffer may affect the second.
        for (std::int32_t rounds : {1 + n % 2, 1}) {
            Bytes buf = randombytes(gen, n);
            const Bytes expected = plain::twin(buf, rounds);
            ASSERT_TRUE(mix.mix(buf.data(), rounds)) << n;
            EXPECT_EQ(buf, expected) << "n=" << n << " rounds=" << rounds;
        }
    }
    for (int n : {-1, 0, 1, 2, 65}) {
        for (std::int32_t rounds : {0, -2, 1}) {
            // The buffer is one byte longer than the length, so n = -1 still has a valid pointer
            // and n = 65 gets 66 bytes. The extra 0x5A shows whether either call writes past the
            // length.
            Bytes viaplain(static_cast<std::size_t>(std::max(n, 0)) + 1, 0x5A), viamix = viaplain;
            const bool expected = bytmixtwin(n, viaplain.data(), viaplain.data(), rounds);
            // The expected value is whatever bytmixtwin returned, so refusals are compared along
            // with successes, and constructing a TwinMix with a length of -1 must itself be
            // harmless.
            EXPECT_EQ(TwinMix(n).mix(viamix.data(), rounds), expected) << n << "/" << rounds;
            EXPECT_EQ(viamix, viaplain) << n << "/" << rounds;
        }
    }
}
