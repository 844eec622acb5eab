// Block padding: the padded layout byte for byte (the random bytes are the
// low bytes of rand() from a known seed), round trips, and every refusal
// with its message and an unchanged number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "publickey/padding.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::holds;
using gmpbridge::tompz;

namespace {

const char* const toomuch = "too much padding error! \n nothing left for codin!";
const char* const inconsistent = "Inconsisten Blocklength \n -> aborting clean_rsa()";
const char* const lengthzero = "warning: longnum of length 0 \ndoes not make sense!";

std::vector<std::uint8_t> digitsof(const longnumber& n)
{
    return std::vector<std::uint8_t>(n.digits, n.digits + n.size);
}

// The padded form of `value` (u digit bytes) as the layout defines it, the
// random bytes drawn from rand() after srand(seed) in ascending position;
// `areas` the number of random areas.
std::vector<std::uint8_t> expectedform(const std::vector<std::uint8_t>& value, std::uint32_t L, std::uint32_t P,
                                       unsigned seed, int& areas)
{
    const std::uint32_t D = L - P;
    const std::size_t u = value.size();
    const std::size_t blocks = (u + 4 + D - 1) / D;
    std::vector<std::uint8_t> out(blocks * L);
    std::vector<bool> fixed(out.size(), false);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
        fixed[i] = true;
    }
    // Payload byte t (header included) sits at offset t mod D of block t / D.
    auto position = [&](std::size_t t) { return (t / D) * L + t % D; };
    const std::size_t digits = u == 0 ? 1 : u; // a zero still has its one digit
    for (std::size_t j = 0; j < digits; ++j) {
        out[position(j + 4)] = j < u ? value[j] : 0;
        fixed[position(j + 4)] = true;
    }
    std::srand(seed);
    for (std::size_t k = 0; k < out.size(); ++k)
        if (!fixed[k])
            out[k] = static_cast<std::uint8_t>(std::rand() & 0xFF);
    const std::size_t end = position(digits - 1 + 4) + 1;
    // One area in every block the digits pass (none without padding), one
    // for a tail.
    areas = (P > 0 ? static_cast<int>((end - 1) / L) : 0) + (end < out.size() ? 1 : 0);
    return out;
}

// x loaded with `bytes` exactly (top byte non-zero or empty for zero).
void loadbytes(longnumber& x, const std::vector<std::uint8_t>& bytes, std::uint32_t extra = 0)
{
    std::vector<std::uint8_t> b = bytes;
    b.resize(b.size() + extra + (b.empty() ? 1 : 0), 0);
    frombytes(x, b.data(), static_cast<std::uint32_t>(b.size()));
}

} // namespace

TEST(Padding, TenBytesInBlocksOfSevenWithTwoRandomBytes)
{
    RecordingSink sink;
    const std::vector<std::uint8_t> value = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    LocalNum x(8);
    loadbytes(x, value, 3);
    std::srand(99);
    EXPECT_EQ(pad_rsa(x, 7, 2), 3);
    std::srand(99);
    std::vector<std::uint8_t> r(7);
    for (auto& b : r)
        b = static_cast<std::uint8_t>(std::rand() & 0xFF);
    const std::vector<std::uint8_t> expected = {
        10, 0, 0, 0, 0x11, r[0], r[1],                 // header, digit 0, random
        0x22, 0x33, 0x44, 0x55, 0x66, r[2], r[3],      // digits 1 to 5, random
        0x77, 0x88, 0x99, 0xAA, r[4], r[5], r[6],      // digits 6 to 9, random tail
    };
    EXPECT_EQ(digitsof(x), expected);
    EXPECT_TRUE(gmpbridge::bookkeepingexact(x));
    EXPECT_EQ(clean_rsa(x, 7, 2), 10u);
    EXPECT_EQ(digitsof(x), std::vector<std::uint8_t>(
                               {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0x00}));
    EXPECT_TRUE(gmpbridge::bookkeepingexact(x));
    EXPECT_TRUE(sink.messages.empty());
}

// Storage and areas at the block boundaries: the digits end just before,
// on and after a random area.
TEST(Padding, BlockCountsAtTheBoundaries)
{
    struct Case {
        std::uint32_t u, L, P;
        std::uint32_t size;
        int areas;
    };
    const Case table[] = {
        {0, 7, 2, 7, 1},    // the zero digit, then the tail
        {1, 7, 2, 7, 1},
        {6, 7, 2, 14, 2},   // the last digit fills the second block's payload
        {11, 7, 2, 21, 3},
        {12, 7, 2, 28, 4},  // one more digit: a fourth block behind a full random area
        {1, 5, 0, 5, 0},    // no padding and no room left: no random byte at all
        {2, 5, 0, 10, 1},
        {1, 8, 3, 8, 1},
        {58, 64, 2, 64, 1}, // header and digits fill the payload of one block exactly
        {59, 64, 2, 128, 2},
    };
    for (const Case& c : table) {
        SCOPED_TRACE("u " + std::to_string(c.u) + " L " + std::to_string(c.L) + " P " + std::to_string(c.P));
        std::vector<std::uint8_t> value(c.u);
        for (std::uint32_t i = 0; i < c.u; ++i)
            value[i] = static_cast<std::uint8_t>(i + 1);
        int areas = 0;
        const auto expected = expectedform(value, c.L, c.P, 5, areas);
        LocalNum x(8);
        loadbytes(x, value);
        std::srand(5);
        RecordingSink sink;
        const int got = pad_rsa(x, c.L, c.P);
        EXPECT_EQ(x->size, c.size);
        EXPECT_EQ(got, c.areas);
        EXPECT_EQ(got, areas);
        EXPECT_EQ(digitsof(x), expected);
        EXPECT_TRUE(sink.messages.empty());
    }
}

// Random values of many lengths under many block shapes: the layout byte
// for byte, and clean_rsa gives the value back with exact bookkeeping.
TEST(Padding, RoundTripsAndLayoutOnRandomValues)
{
    gmpbridge::Operands rng(2024);
    struct Shape {
        std::uint32_t L, P;
    };
    const Shape shapes[] = {{7, 2}, {8, 2}, {9, 3}, {63, 2}, {64, 2}, {127, 2}, {255, 2}, {5, 0}, {40, 30}, {300, 7}};
    for (const Shape sh : shapes) {
        for (int i = 0; i < 150; ++i) {
            const std::uint32_t u = i < 12 ? static_cast<std::uint32_t>(i) : rng.below(4 * sh.L);
            const mpz_class z = u == 0 ? mpz_class(0) : (rng.below(3) == 0 ? rng.runs(8 * u) : rng.exactbits(8 * u));
            const std::vector<std::uint8_t> value = gmpbridge::bytesof(z);
            SCOPED_TRACE("L " + std::to_string(sh.L) + " P " + std::to_string(sh.P) + " u " + std::to_string(value.size()));
            const unsigned seed = static_cast<unsigned>(rng.next());
            int areas = 0;
            const auto expected = expectedform(value, sh.L, sh.P, seed, areas);
            LocalNum x(8);
            loadbytes(x, value, rng.below(5));
            RecordingSink sink;
            std::srand(seed);
            ASSERT_EQ(pad_rsa(x, sh.L, sh.P), areas);
            ASSERT_EQ(digitsof(x), expected);
            ASSERT_TRUE(gmpbridge::bookkeepingexact(x));
            ASSERT_EQ(clean_rsa(x, sh.L, sh.P), value.size());
            ASSERT_TRUE(holds(x, z));
            ASSERT_EQ(x->size, value.size() + 1) << "trimmed";
            const auto expectedmessages = value.empty() ? newsonly({lengthzero}) : std::vector<RecordedMessage>{};
            ASSERT_EQ(sink.messages, expectedmessages);
        }
    }
}

TEST(Padding, PadRefusesWhenNoPayloadByteFits)
{
    struct Case {
        std::uint32_t L, P;
    };
    const Case table[] = {{6, 2}, {0, 0}, {4, 0}, {7, 3}, {0xFFFFFFF4u, 0xFFFFFFF0u}, {10, 0xFFFFFFFFu}};
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.L) + " " + std::to_string(c.P));
        RecordingSink sink;
        LocalNum x(8);
        loadbytes(x, {1, 2, 3}, 4);
        EXPECT_EQ(pad_rsa(x, c.L, c.P), -1);
        EXPECT_EQ(x->size, 7u);
        EXPECT_TRUE(holds(x, 0x030201));
        EXPECT_EQ(sink.messages, newsonly({toomuch}));
    }
}

TEST(Padding, CleanOfAPaddedZero)
{
    RecordingSink sink;
    LocalNum x(8);
    ASSERT_EQ(pad_rsa(x, 7, 2), 1);
    EXPECT_EQ(x->size, 7u);
    EXPECT_EQ(clean_rsa(x, 7, 2), 0u);
    EXPECT_TRUE(holds(x, 0));
    EXPECT_EQ(x->size, 1u);
    EXPECT_EQ(sink.messages, newsonly({lengthzero}));
}

// What the header may claim: at most the payload the blocks carry (3 blocks
// of 7 with 2 padding bytes: 15 - 4 = 11 bytes); anything the form cannot
// hold is refused without a read past the storage and without a change.
TEST(Padding, CleanRefusesWhatIsNoPaddedForm)
{
    const std::vector<std::uint8_t> value = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    struct Case {
        const char* what;
        std::uint32_t header; // written over the header; 0xFFFFFFFF keeps it
        std::uint32_t L, P;
        std::uint32_t result; // 0 for a refusal
    };
    const Case table[] = {
        {"as padded", 0xFFFFFFFFu, 7, 2, 10},
        {"fewer digits claimed", 3, 7, 2, 3},
        {"the whole payload claimed", 11, 7, 2, 11},
        {"one digit more than the blocks carry", 12, 7, 2, 0},
        {"far more", 0xFFFFFFF0u, 7, 2, 0},
        {"storage not a multiple of L", 0xFFFFFFFFu, 8, 2, 0},
        {"blocks of 3 bytes", 0xFFFFFFFFu, 3, 0, 0},
        {"blocks of 21 with too much padding", 0xFFFFFFFFu, 21, 17, 0},
        {"blocks of 1 byte", 0xFFFFFFFFu, 1, 0, 0},
        {"no block length", 0xFFFFFFFFu, 0, 0, 0},
        {"padding longer than the block", 0xFFFFFFFFu, 7, 9, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        LocalNum x(8);
        loadbytes(x, value);
        ASSERT_EQ(pad_rsa(x, 7, 2), 3);
        if (c.header != 0xFFFFFFFFu)
            storeword(x->digits, c.header);
        const std::vector<std::uint8_t> before = digitsof(x);
        EXPECT_EQ(paddedform(x, c.L, c.P), c.result != 0);
        RecordingSink sink;
        EXPECT_EQ(clean_rsa(x, c.L, c.P), c.result);
        if (c.result == 0) {
            EXPECT_EQ(sink.messages, newsonly({inconsistent}));
            EXPECT_EQ(digitsof(x), before) << "unchanged";
        } else {
            EXPECT_TRUE(sink.messages.empty());
            mpz_class low;
            const std::vector<std::uint8_t> part(value.begin(), value.begin() + std::min<std::size_t>(c.result, 10));
            std::vector<std::uint8_t> digits = part;
            // Claimed digits beyond the value are the random tail's bytes.
            for (std::uint32_t t = 10; t < c.result; ++t)
                digits.push_back(before[(t + 4) / 5 * 7 + (t + 4) % 5]);
            mpz_import(low.get_mpz_t(), digits.size(), -1, 1, 0, 0, digits.data());
            EXPECT_EQ(tompz(x), low);
            EXPECT_TRUE(gmpbridge::bookkeepingexact(x));
        }
    }
}

TEST(Padding, CleanRefusesANumberWithoutStorage)
{
    RecordingSink sink;
    LocalNum x(8);
    freenum(x);
    EXPECT_EQ(clean_rsa(x, 7, 2), 0u);
    EXPECT_EQ(x->size, 0u);
    EXPECT_EQ(sink.messages, newsonly({inconsistent}));
    initnum(x, 8); // for the owner's release
}

TEST(Padding, PaddedFormSaysWhatCleanAccepts)
{
    LocalNum x(8);
    loadbytes(x, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(pad_rsa(x, 7, 2), 3);
    EXPECT_TRUE(paddedform(x, 7, 2));
    EXPECT_FALSE(paddedform(x, 8, 2));
    EXPECT_FALSE(paddedform(x, 7, 3));
    storeword(x->digits, 12);
    EXPECT_FALSE(paddedform(x, 7, 2));
    storeword(x->digits, 11);
    EXPECT_TRUE(paddedform(x, 7, 2));
}
