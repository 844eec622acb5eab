// Bits, comparison and shifts of a longnumber, with GMP as referee.
#include <gtest/gtest.h>

#include <vector>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::holds;
using gmpbridge::pow2;

namespace {

// Checks how bits of a longnumber are read, set, counted, compared and shifted, first with tables
// worked out by hand, then against GMP on random operands. Beside its digits a record keeps used
// (bytes in use), top (highest set bit, -1 for zero) and counted, which is 0 when the other two
// may be stale; after operations that leave it 0, the tests call recount before they check the
// value. Expected messages are compared as whole lists, so a missing or an extra one fails. The
// random tests share operands, a loader and a final check for silence through one fixture.
RecordedMessage news(const char* text)
{
    return {"News:", text};
}

// Loads an unsigned 64-bit value into an 8-byte record.
void set64(longnumber& n, std::uint64_t v)
{
    std::uint8_t bytes[8];
    // Byte i takes bits 8*i to 8*i+7, so the lowest byte comes first whatever the byte order of
    // the host: 0x0500 becomes 00 05 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    frombytes(n, bytes, 8);
}

} // namespace

TEST(Bits, GetbitOnZeroIsFalseEverywhereWithoutMessages)
{
    RecordingSink sink;
    LocalNum n(8);
    // From 64 on the positions lie outside the 8 bytes, yet a zero number answers without a
    // message; the next test shows that a nonzero one complains.
    for (std::uint32_t k : {0u, 7u, 63u, 64u, 1000u, 0xFFFFFFFFu})
        EXPECT_FALSE(getbit(n, k)) << k;
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, GetbitReadsWithinTheStorageOnly)
{
    RecordingSink sink;
    LocalNum n(8);
    set64(n, 0x8000000000000005ull);
    EXPECT_TRUE(getbit(n, 63));
    EXPECT_TRUE(getbit(n, 0));
    EXPECT_FALSE(getbit(n, 1));
    EXPECT_TRUE(getbit(n, 2));
    EXPECT_TRUE(sink.messages.empty());
    // Eight bytes hold bits 0 to 63, so 64 is the first position outside: the answer is still
    // false, but a message comes with it.
    EXPECT_FALSE(getbit(n, 64));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("attempting illegal readout in getbit")});
}

TEST(Bits, SetbitMarksTheCacheStaleAtOrAboveTheTop)
{
    RecordingSink sink;
    LocalNum n(8);
    // The number is zero with top -1, so bit 5 lands above the top: the digit changes, used stays
    // 0, and only the cleared flag tells that a recount is due.
    setbit(n, 5, true);
    EXPECT_EQ(n->counted, 0);
    EXPECT_EQ(n->used, 0u); // not touched
    recount(n);
    EXPECT_TRUE(holds(n, 32));
    EXPECT_EQ(n->used, 1u);
    EXPECT_EQ(n->top, 5);

    setbit(n, 2, true); // below the top: the cache stays right
    EXPECT_EQ(n->counted, 1);
    EXPECT_TRUE(holds(n, 36));
    // 36 is bits 5 and 2. Without bit 5 the top falls to 2, which setbit leaves for recount to
    // find.
    setbit(n, 5, false); // clearing the top bit
    EXPECT_EQ(n->counted, 0);
    recount(n);
    EXPECT_TRUE(holds(n, 4));
    setbit(n, 63, true);
    recount(n);
    EXPECT_TRUE(holds(n, pow2(63) + 4));
    EXPECT_TRUE(sink.messages.empty());

    // One below the range, the first position past 64 bits, and one far outside. Each gives one
    // message, and the check after the loop shows that the digits were not touched.
    for (std::int32_t k : {-1, 64, 1 << 30}) {
        sink.clear();
        setbit(n, k, true);
        EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("out of bounds in setbit")}) << k;
    }
    recount(n);
    EXPECT_TRUE(holds(n, pow2(63) + 4));
}

TEST(Bits, BitcountingGivesTheTop)
{
    LocalNum n(8);
    EXPECT_EQ(bitcounting(n), -1);
    setbit(n, 40, true);
    // bitcounting refreshes the bookkeeping itself, so no recount is needed: bit 40 is in byte 5,
    // which makes used 6.
    EXPECT_EQ(bitcounting(n), 40);
    EXPECT_EQ(n->used, 6u);
    EXPECT_EQ(n->counted, 1);
}

TEST(Bits, HighbitLooksOnlyAtTheLowestBytes)
{
    RecordingSink sink;
    LocalNum n(8);
    // The set bits are 56 in byte 7 and 8 and 9 in byte 1. Looking at 7 bytes hides bit 56 and
    // leaves 9; one byte or none holds no set bit and gives -1 silently. Only a count above the
    // storage size is reported.
    set64(n, 0x0100000000000300ull);
    EXPECT_EQ(highbit(n, 8), 56);
    EXPECT_EQ(highbit(n, 7), 9);
    EXPECT_EQ(highbit(n, 2), 9);
    EXPECT_EQ(highbit(n, 1), -1);
    EXPECT_EQ(highbit(n, 0), -1);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(highbit(n, 9), -1);
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("can't be serious!! \n index out of bounds")});

    sink.clear();
    LocalNum big(0x800001);
    // Bit 4 of byte 5 is bit 5 * 8 + 4 = 44. The answer is right at both lengths; the larger one
    // merely adds the message.
    big->digits[5] = 0x10;
    EXPECT_EQ(highbit(big, 0x800001), 44);
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("error, overflow in return value possible")});
    sink.clear();
    EXPECT_EQ(highbit(big, 0x800000), 44);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, LowbitFindsTheLowestSetBit)
{
    struct Case {
        std::uint64_t value;
        std::int32_t low;
    };
    // 0x0500 has its lowest set bit in byte 1, value 5, hence 8; 0x100000000 has it at the first
    // bit above the low 32. Zero has none and gives -1.
    const Case cases[] = {{0x0500, 8}, {0, -1}, {1, 0}, {0x8000000000000000ull, 63}, {0x100000000ull, 32}, {6, 1}};
    for (const Case& c : cases) {
        LocalNum n(8);
        set64(n, c.value);
        EXPECT_EQ(lowbit(n), c.low) << c.value;
    }
}

TEST(Bits, ComparenumTable)
{
    struct Case {
        std::uint64_t a;
        std::uint64_t b;
        int expected;
    };
    // 0x80 against 0x7F would come out wrong if bytes were compared as signed. In the last row the
    // high halves decide, although the low halves alone would say the opposite.
    const Case cases[] = {
        {0x0100, 0x00FF, 1}, {0x00FF, 0x0100, -1}, {77, 77, 0}, {0, 0, 0}, {0, 1, -1},
        {0x80, 0x7F, 1}, {0x1234, 0x1235, -1}, {0xFFFFFFFF00000000ull, 0xFFFFFFFE00000001ull, 1},
    };
    for (const Case& c : cases) {
        LocalNum a(8);
        LocalNum b(16); // different storage sizes must not matter
        set64(a, c.a);
        set64(b, c.b);
        // set64 loads only eight bytes, so the wider storage of b is made sure of after the load.
        resize(b, 16);
        EXPECT_EQ(comparenum(a, b), c.expected) << c.a << " " << c.b;
    }
}

TEST(Bits, RestcompareComparesTheBitsBelowAlignedPositions)
{
    struct Case {
        std::uint32_t x, a, y, b;
        std::int32_t c;
        int expected;
    };
    // Bits are paired from a in x and b in y downwards, and the shorter tail counts as zeros. For
    // 1011000 from bit 5 and 1011 from bit 2 the sequences are 011000 and 011, so they are equal;
    // with x ending in 1 instead, x is ahead. For 101100 from 4 and 10111 from 3 they are 01100
    // and 0111, so y is ahead.
    const Case cases[] = {
        {0b1101, 2, 0b1100, 2, -1, 1},
        {0b1100, 2, 0b1101, 2, -1, -1},
        {0b1100, 2, 0b1100, 2, -1, 0},
        {0b1100, 2, 0b1100, 2, 2, 0},
        {0b1101, 2, 0b1100, 2, 2, 1},
        // Different alignments: x's bits 1011.. against y's bits 101..
        {0b1011000, 5, 0b1011, 2, -1, 0},
        {0b1011001, 5, 0b1011, 2, -1, 1},
        {0b101100, 4, 0b10111, 3, -1, -1},
        {0b10110, 3, 0b1011, 2, -1, 0},
        // x has no set bit at or below a while y has one.
        {0b10000, 3, 0b101, 1, -1, -1},
        // y has no set bit at or below b: x ahead exactly when it has one.
        {0b10000, 3, 0b100, 1, -1, 0},
        {0b11001, 3, 0b100, 1, -1, 1},
        {0b1101, 1, 0b1100, 1, -1, 1},
        // Neither has a set bit: equal.
        {0, 2, 0, 2, -1, 0},
        {0b1000, 2, 0b1000, 2, -1, 0},
    };
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum x(8);
        LocalNum y(8);
        setint(x, c.x);
        setint(y, c.y);
        EXPECT_EQ(restcompare(x, c.a, y, c.b, c.c), c.expected) << c.x << "@" << c.a << " vs " << c.y << "@" << c.b;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, RestcompareRefusesWrongUse)
{
    RecordingSink sink;
    LocalNum x(8);
    LocalNum y(8);
    setint(x, 0b1000);
    setint(y, 0b10000); // top of x below top of y
    // A refusal gives -2, which keeps it apart from the three comparison results, and each refusal
    // adds one message to the list checked at the end.
    EXPECT_EQ(restcompare(x, 2, y, 3, -1), -2);
    setint(y, 0b11);
    EXPECT_EQ(restcompare(x, 64, y, 0, -1), -2);         // a outside x
    EXPECT_EQ(restcompare(x, 2, y, 0xFFFFFFFFu, -1), -2); // b = -1 as unsigned
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>(3, news("Wrong use of restcompare")));
}

TEST(Bits, ShiftbytesMovesWholeBytes)
{
    RecordingSink sink;
    LocalNum n(8);
    EXPECT_FALSE(shiftbytes(n, 0));
    setint(n, 0x030201);
    // All three used bytes fall off the low end and leave zero; moving by two keeps only the
    // highest byte, 03.
    EXPECT_TRUE(shiftbytes(n, -3));
    EXPECT_TRUE(holds(n, 0));
    setint(n, 0x030201);
    EXPECT_TRUE(shiftbytes(n, -2));
    EXPECT_TRUE(holds(n, 3));
    EXPECT_EQ(n->size, 8u);

    // Growth: size - used not above k + 1 makes the storage used + k + 2.
    setint(n, 0x030201); // used 3, size 8
    // Five bytes are spare, which is not above k + 1 = 5, so the storage becomes 3 + 4 + 2 = 9.
    EXPECT_TRUE(shiftbytes(n, 4));
    EXPECT_EQ(n->size, 9u);
    EXPECT_TRUE(holds(n, mpz_class(0x030201) << 32));
    EXPECT_TRUE(shiftbytes(n, 1)); // size 9, used 7: 2 spare bytes, grows to 10
    EXPECT_EQ(n->size, 10u);
    EXPECT_TRUE(holds(n, mpz_class(0x030201) << 40));
    EXPECT_TRUE(shiftbytes(n, 1)); // size 10, used 8: grows to 11
    EXPECT_EQ(n->size, 11u);
    resize(n, 20);
    EXPECT_TRUE(shiftbytes(n, 3)); // 11 spare bytes: no growth
    EXPECT_EQ(n->size, 20u);
    // The upward moves add up to 4 + 1 + 1 + 3 = 9 bytes; moving down by 3 and then 6 must bring
    // the first value back.
    EXPECT_TRUE(shiftbytes(n, -3));
    EXPECT_TRUE(shiftbytes(n, -6));
    EXPECT_TRUE(holds(n, 0x030201));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, ShiftTable)
{
    struct Case {
        std::uint64_t value;
        std::int32_t k;
        std::uint64_t expected;
        std::uint32_t used;
        std::int32_t top;
    };
    // 0x123456789 has its top at bit 32: down by 5 leaves top 27 in 4 bytes, down by 33 leaves
    // nothing, with used 0 and top -1. 0xFFFFFFFF up by 4 moves the top from 31 to 35 and needs a
    // fifth byte.
    const Case cases[] = {
        {1, 12, 4096, 2, 12},
        {4096, -12, 1, 1, 0},
        {0x80000000ull, 1, 0x100000000ull, 5, 32}, // the carry crosses into word 1
        {0xFFFFFFFFull, 4, 0xFFFFFFFF0ull, 5, 35},
        {0x123456789ull, -33, 0, 0, -1},
        {0x123456789ull, -5, 0x123456789ull >> 5, 4, 27},
        {0, 7, 0, 0, -1},
        {0, -7, 0, 0, -1},
        {0xFF, 0, 0xFF, 1, 7},
        {0x8000000000000000ull, -63, 1, 1, 0},
    };
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum n(8);
        set64(n, c.value);
        shiftnum(n, c.k);
        // The value goes through decimal text because mpz_class has no constructor from unsigned
        // long long, which uint64_t is on some platforms.
        EXPECT_TRUE(holds(n, mpz_class(std::to_string(c.expected)))) << c.value << " by " << c.k;
        EXPECT_EQ(n->used, c.used);
        EXPECT_EQ(n->top, c.top);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, HalveAndTwiceKeepTheBookkeepingExact)
{
    struct Case {
        std::uint32_t value;
        bool up;
        std::uint32_t expected;
        std::uint32_t used;
        std::int32_t top;
    };
    // The rows sit where used changes: 256 halved drops from two bytes to one, 0x01000000 from
    // four to three, and 128 doubled grows from one to two.
    const Case cases[] = {
        {256, false, 128, 1, 7}, {1, false, 0, 0, -1}, {0, false, 0, 0, -1}, {0x01000000u, false, 0x800000u, 3, 23},
        {3, false, 1, 1, 0},     {128, true, 256, 2, 8}, {0, true, 0, 0, -1},  {0x80000000u, true, 0, 5, 32},
        {0x7F, true, 0xFE, 1, 7},
    };
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum n(4);
        setint(n, c.value);
        resize(n, 4); // the top word must be made to fit
        c.up ? twice(n) : halve(n);
        mpz_class expected = c.expected;
        // 2^32 does not fit the 32-bit expected field, so the table holds 0 there and the real
        // value is put in here.
        if (c.up && c.value == 0x80000000u)
            expected = pow2(32);
        EXPECT_TRUE(holds(n, expected)) << c.value;
        EXPECT_EQ(n->used, c.used);
        EXPECT_EQ(n->top, c.top);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Bits, DropbitsShiftsDownBitByBit)
{
    LocalNum n(8);
    set64(n, 0xF00000000000000Full);
    // The low four bits fall out and nothing comes in at the top. The flag is left at 0, so each
    // check here recounts first.
    dropbits(n, 4);
    EXPECT_EQ(n->counted, 0);
    recount(n);
    EXPECT_TRUE(holds(n, mpz_class("0F00000000000000", 16)));
    // The distance exceeds the 64 bits of storage; the result has to be plain zero.
    dropbits(n, 200);
    recount(n);
    EXPECT_TRUE(holds(n, 0));
    set64(n, 12);
    dropbits(n, 0);
    recount(n);
    EXPECT_TRUE(holds(n, 12));
    dropbits(n, 2);
    recount(n);
    EXPECT_TRUE(holds(n, 3));
}

// Each operation against GMP on random operands of 0 to 4,096 bits and the
// edge patterns, in records with a few spare bytes of varying number, so that
// the top word sits at every offset relative to the end of the storage.
class BitsReferee : public ::testing::Test {
protected:
    // The fixed seed gives the same operands on every run. ops must stay declared before values,
    // because members are initialised in declaration order and values draws from it.
    gmpbridge::Operands ops{20240611};
    std::vector<mpz_class> values = ops.mixed(1500, 4096);
    RecordingSink sink;

    // Adds 0 to 8 spare bytes above the value.
    void load(longnumber& n, const mpz_class& z) { gmpbridge::frommpz(n, z, ops.below(9)); }
    // Runs after each test body, also when an ASSERT has ended it early, so no random test can
    // pass with a message left behind.
    void TearDown() override { EXPECT_TRUE(sink.messages.empty()); }
};

TEST_F(BitsReferee, ComparenumAgrees)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const mpz_class& a = values[i];
        // Neighbours, equal values and random partners.
        const mpz_class partners[] = {values[(i * 7 + 3) % values.size()], a, a + 1, a - 1 < 0 ? a : a - 1,
                                      a ^ pow2(ops.below(4096))};
        // Zero has no smaller neighbour, so a - 1 falls back to a there. The last partner differs
        // from a in one random bit, which may lie above a's own top.
        for (const mpz_class& b : partners) {
            LocalNum x;
            LocalNum y;
            load(x, a);
            load(y, b);
            const int expected = a > b ? 1 : a < b ? -1 : 0;
            ASSERT_EQ(comparenum(x, y), expected) << a.get_str(16) << " vs " << b.get_str(16);
            ASSERT_TRUE(holds(x, a));
            ASSERT_TRUE(holds(y, b));
        }
    }
}

TEST_F(BitsReferee, ShiftsAgree)
{
    for (const mpz_class& z : values) {
        for (int round = 0; round < 2; ++round) {
            // The first round stays within -40 to 39, around the 32-bit word size; the second
            // reaches -4500 to 4499, so operands of at most 4,096 bits can also be shifted out
            // completely.
            const std::int32_t k = round == 0 ? static_cast<std::int32_t>(ops.below(80)) - 40
                                              : static_cast<std::int32_t>(ops.below(9000)) - 4500;
            LocalNum n;
            load(n, z);
            shiftnum(n, k);
            // Both arms are wrapped in mpz_class because the GMP operators return different
            // expression types, which the conditional could not join.
            const mpz_class expected = k >= 0 ? mpz_class(z << k) : mpz_class(z >> -k);
            ASSERT_TRUE(holds(n, expected)) << z.get_str(16) << " by " << k;

            LocalNum m;
            load(m, z);
            if (k > 0) {
                shiftdown(m, k);
                ASSERT_TRUE(holds(m, z >> k)) << z.get_str(16) << " down " << k;
            }
        }
    }
}

TEST_F(BitsReferee, HalveTwiceAndDropbitsAgree)
{
    for (const mpz_class& z : values) {
        LocalNum n;
        load(n, z);
        halve(n);
        ASSERT_TRUE(holds(n, z >> 1)) << z.get_str(16);
        // The second call works on what the first one left, so wrong bookkeeping after one halving
        // shows up in the next; the doublings below do the same.
        halve(n);
        ASSERT_TRUE(holds(n, z >> 2)) << z.get_str(16);

        load(n, z);
        twice(n);
        ASSERT_TRUE(holds(n, z << 1)) << z.get_str(16);
        twice(n);
        ASSERT_TRUE(holds(n, z << 2)) << z.get_str(16);

        // Bookkeeping stale on entry: both still count first.
        load(n, z);
        n->counted = 0;
        n->used = 1;
        twice(n);
        ASSERT_TRUE(holds(n, z << 1)) << z.get_str(16);

        const std::int32_t k = static_cast<std::int32_t>(ops.below(140));
        load(n, z);
        dropbits(n, k);
        recount(n);
        ASSERT_TRUE(holds(n, z >> k)) << z.get_str(16) << " drop " << k;
    }
}

TEST_F(BitsReferee, BitQueriesAgree)
{
    for (const mpz_class& z : values) {
        LocalNum n;
        load(n, z);
        // Zero is treated apart because mpz_sizeinbase gives 1 for it, which would mean top 0, and
        // mpz_scan1 finds no bit to return.
        const std::int32_t top = sgn(z) ? static_cast<std::int32_t>(mpz_sizeinbase(z.get_mpz_t(), 2)) - 1 : -1;
        const std::int32_t low = sgn(z) ? static_cast<std::int32_t>(mpz_scan1(z.get_mpz_t(), 0)) : -1;
        ASSERT_EQ(bitcounting(n), top);
        ASSERT_EQ(highbit(n, n->size), top);
        ASSERT_EQ(lowbit(n), low);
        // Zero has no top to draw positions from and is skipped. For other values k runs from 0 to
        // top, so it stays inside the storage.
        for (int i = 0; i < 4 && top >= 0; ++i) {
            const std::uint32_t k = ops.below(static_cast<unsigned>(top) + 1);
            ASSERT_EQ(getbit(n, k), mpz_tstbit(z.get_mpz_t(), k) != 0);
        }
    }
}

TEST_F(BitsReferee, HalveaboveAgreesOnShiftedValues)
{
    for (const mpz_class& z : values) {
        if (sgn(z) == 0)
            continue;
        const unsigned s = ops.below(3000);
        const mpz_class shifted = z << s;
        // The index of the 32-bit word holding the lowest set bit. With z = 1 and s = 64 this is
        // word 2, and halving must carry that bit down to bit 63, in word 1.
        const std::uint32_t lowestword = static_cast<std::uint32_t>(mpz_scan1(shifted.get_mpz_t(), 0)) / 32;
        LocalNum n;
        load(n, shifted);
        halveabove(n, lowestword);
        ASSERT_TRUE(holds(n, shifted >> 1)) << z.get_str(16) << " << " << s;
    }
}
