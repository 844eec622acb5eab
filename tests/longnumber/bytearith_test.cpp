// Byte-wise addition, subtraction and single-unit steps, with GMP as referee.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "longnumber/bytearith.h"
#include "longnumber/operandmix.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;
using operandmix::cachehonest;
using operandmix::settles;

namespace {

// Checks the byte-wise operations of a longnumber with small tables for the edge cases, then with
// this many random rounds against GMP. The records in the longnumber rounds live outside the
// loops, so each load meets storage left by earlier rounds. Where edge patterns are used they fill
// the first rounds, and random operands follow. Two checks differ on purpose: holds wants value
// and bookkeeping exact at once, while settles is used where an operation may leave the counted
// flag cleared.
constexpr int randomcases = 100000;
constexpr unsigned maxbits = 4096;

// Loads the bytes given most significant first, as they are written.
void loadbytes(longnumber& n, std::vector<std::uint8_t> bigendian)
{
    // The storage order is lowest byte first, so {0x01, 0x02} loads 0x0102. Leading zeros are kept
    // as spare bytes: {0x00, 0xFF} is 255 in a storage of two.
    std::vector<std::uint8_t> le(bigendian.rbegin(), bigendian.rend());
    frombytes(n, le.data(), static_cast<std::uint32_t>(le.size()));
}

} // namespace

// ---------------------------------------------------------------- addnum

TEST(Addnum, GrowsSoThatTheCarryFits)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    loadbytes(x, {0xFF});
    loadbytes(y, {0x01});
    // x fills its single byte, so its storage grows by two to 3 before the carry of 0xFF + 1 needs
    // the second byte.
    EXPECT_EQ(addnum(x, y), 0);
    EXPECT_EQ(x->size, 3u);
    EXPECT_TRUE(settles(x, 0x100));
    EXPECT_TRUE(holds(y, 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addnum, ZeroAddendChangesOnlyTheFlag)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    setint(x, 4711);
    EXPECT_EQ(addnum(x, y), 0);
    // Even with nothing added the flag is cleared, so a caller must recount before relying on used
    // or top.
    EXPECT_EQ(x->counted, 0);
    EXPECT_TRUE(settles(x, 4711));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addnum, LongerAddendAndSameRecord)
{
    RecordingSink sink;
    // x starts with one byte while y has 25, and adding 1 to 2^200 - 1 carries through all of them
    // into a 26th.
    LocalNum x(1);
    LocalNum y;
    const mpz_class big = pow2(200) - 1;
    frommpz(y, big);
    setint(x, 1);
    EXPECT_EQ(addnum(x, y), 0);
    EXPECT_TRUE(settles(x, pow2(200)));
    EXPECT_EQ(addnum(x, x), 0); // doubling through the same record
    EXPECT_TRUE(settles(x, pow2(201)));
    EXPECT_TRUE(sink.messages.empty());
}

// The storage rule: a byte above x's value is added when x has none spare,
// and x grows to two bytes above y when y is at least as long as x's storage.
TEST(Addnum, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xadd001);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum y;
    for (int k = 0; k < randomcases; ++k) {
        const mpz_class a = k < static_cast<int>(edges.size()) ? edges[k] : operandmix::skewed(ops, maxbits);
        const mpz_class b = k < static_cast<int>(edges.size()) ? edges[ops.below(edges.size())]
                                                               : operandmix::skewed(ops, maxbits);
        operandmix::load(ops, x, a);
        operandmix::load(ops, y, b);
        // Worked out before the call, since addnum changes x. The order matters: y is compared
        // with the size after x's own growth. With size and used both 4, the size becomes 6; a y
        // of 6 bytes then raises it to 8.
        std::uint32_t size = x->size;
        if (x->used == size)
            size += 2;
        if (y->used >= size)
            size = y->used + 2;
        ASSERT_EQ(addnum(x, y), 0);
        ASSERT_EQ(x->size, size) << k;
        ASSERT_TRUE(settles(x, a + b)) << k;
        ASSERT_TRUE(holds(y, b));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- addbyte

TEST(Addbyte, Table)
{
    struct Case {
        std::uint8_t value;
        std::vector<std::uint8_t> bytes; // least significant first
        std::uint32_t pos;
        bool ok;
        std::vector<std::uint8_t> after;
        bool message;
    };
    // 0x80 + 0xFF is 0x17F, so 0x7F stays and 1 is carried. In the fourth row byte 1 becomes 0x01
    // with a carry, byte 2 wraps to 0 and the carry runs off, while byte 0 below the position
    // keeps 0xFF. So a failed call may leave changed bytes.
    const Case cases[] = {
        {0x80, {0xFF, 0x00}, 0, true, {0x7F, 0x01}, false},
        {0x01, {0xFF}, 0, false, {0x00}, true},                 // carry runs off
        {0x01, {0xFF, 0xFF, 0x00}, 0, true, {0x00, 0x00, 0x01}, false},
        {0x02, {0xFF, 0xFF, 0xFF}, 1, false, {0xFF, 0x01, 0x00}, true}, // lower bytes keep new values
        {0x05, {0x00, 0x00}, 2, false, {0x00, 0x00}, true},     // position past the end
        {0x00, {0x12}, 7, true, {0x12}, false},                 // zero never fails
        {0xFF, {0x01, 0x00}, 0, true, {0x00, 0x01}, false},
        {0x10, {0x00, 0xF0}, 1, false, {0x00, 0x00}, true},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        std::vector<std::uint8_t> b = c.bytes;
        EXPECT_EQ(addbyte(c.value, b.data(), c.pos, static_cast<std::uint32_t>(b.size())), c.ok);
        EXPECT_EQ(b, c.after);
        EXPECT_EQ(sink.messages, c.message ? newsonly({"ERROR in sqeeze"}) : newsonly({}));
    }
}

TEST(Addbyte, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xadd002);
    for (int k = 0; k < randomcases; ++k) {
        // One length in four is drawn from 1 to 520, the rest from 1 to 12, so that short arrays,
        // where a carry easily runs off, come up often.
        const std::uint32_t length = 1 + ops.below(ops.below(4) == 0 ? 520 : 12);
        std::vector<std::uint8_t> b(length);
        const unsigned kind = ops.below(3);
        // Evenly random bytes would stop a carry almost at once. Arrays full of 0xFF, or with
        // seven bytes in eight forced to 0xFF, make it travel far.
        for (auto& v : b)
            v = kind == 0 ? 0xFF : static_cast<std::uint8_t>(kind == 1 ? (ops.below(8) ? 0xFF : ops.next()) : ops.next());
        const std::uint8_t value = static_cast<std::uint8_t>(ops.below(5) == 0 ? 0xFF : ops.next());
        const std::uint32_t pos = ops.below(length + 1);
        mpz_class before;
        // The arguments after length mean least significant first, one byte per word, native byte
        // order and no unused bits, which is how addbyte sees the array.
        mpz_import(before.get_mpz_t(), length, -1, 1, 0, 0, b.data());
        const mpz_class sum = before + mpz_class(value) * mpz_class(pow2(8 * pos));
        // Zero succeeds at every position, even the one just past the end. Any other value needs a
        // position inside and a sum below 2^(8 * length).
        const bool fits = value == 0 || (pos < length && sum < pow2(8 * length));
        sink.clear();
        ASSERT_EQ(addbyte(value, b.data(), pos, length), fits) << k;
        if (fits) {
            mpz_class after;
            mpz_import(after.get_mpz_t(), length, -1, 1, 0, 0, b.data());
            ASSERT_EQ(after, sum) << k;
            ASSERT_TRUE(sink.messages.empty());
        } else {
            ASSERT_EQ(sink.messages, newsonly({"ERROR in sqeeze"}));
        }
    }
}

// ------------------------------------------------------ increment, decrement

TEST(Increment, Table)
{
    RecordingSink sink;
    LocalNum n;
    loadbytes(n, {0x00, 0xFF});
    EXPECT_TRUE(increment(n));
    EXPECT_TRUE(settles(n, 256));
    // increment works within the storage it finds; the carry fits only because a spare zero byte
    // was loaded.
    EXPECT_EQ(n->size, 2u);

    loadbytes(n, {0x00, 0xFF});
    // A unit at byte 1 is 256, and 255 + 256 = 0x1FF.
    EXPECT_TRUE(increment(n, 1));
    EXPECT_TRUE(settles(n, 0x1FF));

    setint(n, 0); // 6 bytes: a unit at the top byte fits
    EXPECT_TRUE(increment(n, 5));
    EXPECT_TRUE(settles(n, pow2(40)));
    EXPECT_TRUE(sink.messages.empty());
}

// A unit that does not fit leaves the number exactly as it was: no wrapped
// value under bookkeeping that still describes the old one.
TEST(Increment, RefusedUnitLeavesTheNumberAlone)
{
    struct Case {
        std::vector<std::uint8_t> bytes; // most significant first
        std::uint32_t pos;
    };
    // The first two carry out of the top byte; the last two name a position outside the storage,
    // one just past the end and one far beyond.
    const Case cases[] = {{{0xFF}, 0}, {{0xFF, 0xFF, 0xFF}, 1}, {{0x01, 0x02}, 2}, {{0x01}, 9}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum n;
        loadbytes(n, c.bytes);
        const mpz_class before = tompz(n);
        EXPECT_FALSE(increment(n, c.pos));
        EXPECT_EQ(sink.messages, newsonly({"ERROR in sqeeze"}));
        EXPECT_TRUE(holds(n, before));
        EXPECT_EQ(n->size, c.bytes.size());
    }
}

TEST(Decrement, Table)
{
    RecordingSink sink;
    LocalNum n;
    setint(n, 256);
    EXPECT_TRUE(decrement(n));
    EXPECT_EQ(n->counted, 0); // the top byte changed
    EXPECT_TRUE(settles(n, 255));

    // Only byte 0 changes, from 1 to 0, so holds can be asked directly, without a recount.
    setint(n, 0x0201);
    EXPECT_TRUE(decrement(n));
    EXPECT_TRUE(holds(n, 0x0200)); // below the top byte the cache stays exact

    setint(n, 0);
    // Unlike increment, decrement refuses without a message; the sink is still empty at the end of
    // the test.
    EXPECT_FALSE(decrement(n));
    EXPECT_TRUE(holds(n, 0));

    setint(n, 0x0100);
    EXPECT_FALSE(decrement(n, 2)); // nothing at byte 2
    EXPECT_TRUE(holds(n, 0x0100));
    EXPECT_TRUE(decrement(n, 1));
    EXPECT_TRUE(settles(n, 0));

    frommpz(n, pow2(64));
    EXPECT_TRUE(decrement(n, 1)); // the borrow runs through six zero bytes
    EXPECT_TRUE(settles(n, pow2(64) - 256));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(IncrementDecrement, AgreeWithGmp)
{
    RecordingSink sink;
    Operands ops(0xadd003);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum n;
    for (int k = 0; k < randomcases; ++k) {
        const mpz_class a = k < static_cast<int>(edges.size()) ? edges[k] : operandmix::skewed(ops, maxbits);
        operandmix::load(ops, n, a);
        const std::uint32_t size = n->size;
        // A third of the rounds use byte 0. The others reach up to size itself, one position past
        // the storage, where increment must refuse.
        const std::uint32_t pos = ops.below(3) == 0 ? 0 : ops.below(size + 1);
        const mpz_class unit = pow2(8 * pos);

        const bool fitsup = pos < size && a + unit < pow2(8 * size);
        sink.clear();
        ASSERT_EQ(increment(n, pos), fitsup) << k;
        ASSERT_TRUE(settles(n, fitsup ? a + unit : a)) << k;
        ASSERT_EQ(n->size, size);
        ASSERT_EQ(sink.messages, fitsup ? newsonly({}) : newsonly({"ERROR in sqeeze"}));

        // Read back from the record, because decrement starts from whatever increment left: a +
        // unit, or a itself after a refusal.
        const mpz_class b = tompz(n);
        const bool fitsdown = b >= unit;
        sink.clear();
        ASSERT_EQ(decrement(n, pos), fitsdown) << k;
        ASSERT_TRUE(settles(n, fitsdown ? b - unit : b)) << k;
        ASSERT_TRUE(sink.messages.empty());
    }
}

// ---------------------------------------------------------------- subtrbytes

TEST(Subtrbytes, Table)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    setint(x, 0x0100);
    setint(y, 1);
    EXPECT_TRUE(subtrbytes(x, y));
    EXPECT_TRUE(settles(x, 0xFF));

    setint(x, 3);
    setint(y, 5);
    // A larger subtrahend is refused before x changes, and no message is sent.
    EXPECT_FALSE(subtrbytes(x, y));
    EXPECT_TRUE(holds(x, 3));

    setint(x, 77);
    // Both arguments are the same record, so each byte is read and overwritten in one pass and
    // must still come out as 0.
    EXPECT_TRUE(subtrbytes(x, x));
    EXPECT_TRUE(settles(x, 0));
    EXPECT_EQ(x->size, 8u); // the storage stays

    frommpz(x, pow2(4000));
    frommpz(y, pow2(4000) - 1);
    EXPECT_TRUE(subtrbytes(x, y)); // one borrow through 500 bytes
    EXPECT_TRUE(settles(x, 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrbytes, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xadd004);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum y;
    for (int k = 0; k < randomcases; ++k) {
        mpz_class a = k < static_cast<int>(edges.size()) ? edges[k] : operandmix::skewed(ops, maxbits);
        // One random round in eight takes b as a, a - 1 or a - 2, since independent operands would
        // hardly ever be that close. For a tiny a this can go below zero, which is set to 0 next.
        mpz_class b = k < static_cast<int>(edges.size()) ? edges[ops.below(edges.size())]
                                                         : (ops.below(8) == 0 ? a - ops.below(3) : operandmix::skewed(ops, maxbits));
        if (b < 0)
            b = 0;
        if (a < b)
            swap(a, b);
        operandmix::load(ops, x, a);
        operandmix::load(ops, y, b);
        // With the roles swapped the call has to fail and leave y intact, so the same records can
        // serve the real subtraction below.
        if (a != b) {
            ASSERT_FALSE(subtrbytes(y, x)) << k; // the larger subtrahend is refused
            ASSERT_TRUE(holds(y, b));
        }
        const std::uint32_t size = x->size;
        ASSERT_TRUE(subtrbytes(x, y)) << k;
        ASSERT_TRUE(settles(x, a - b)) << k;
        ASSERT_EQ(x->size, size);
        ASSERT_TRUE(holds(y, b));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- cheapmod

TEST(Cheapmod, Table)
{
    struct Case {
        unsigned x, m, expected;
        int result;
    };
    // The result is 1 when m was subtracted and 0 when x was already smaller. 13 - 7 = 6 gives 1.
    // A modulus of 0 is never above x, so 0 is subtracted and 3 stays 3, with result 1.
    const Case cases[] = {{9, 7, 2, 1}, {5, 7, 5, 0}, {7, 7, 0, 1}, {0, 7, 0, 0}, {13, 7, 6, 1}, {0, 0, 0, 1}, {3, 0, 3, 1}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum m;
        setint(x, c.x);
        setint(m, c.m);
        EXPECT_EQ(cheapmod(x, m), c.result) << c.x << " " << c.m;
        EXPECT_TRUE(holds(x, c.expected)) << c.x << " " << c.m;
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Cheapmod, AgreesWithGmpBelowTwiceTheModulus)
{
    RecordingSink sink;
    Operands ops(0xadd005);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum m;
    for (int k = 0; k < randomcases; ++k) {
        // The modulus must not be 0, because the reduction of xv below divides by 2 * mv; a zero
        // among the edge patterns is replaced by a random nonzero number.
        const mpz_class mv = k < static_cast<int>(edges.size()) && edges[k] != 0 ? edges[k] : operandmix::nonzero(ops, maxbits);
        const unsigned kind = ops.below(4);
        // One round in four puts x at m - 1, m or m + 1, where the decision flips. The others draw
        // up to one bit more than m has, and the next step brings x below 2 * m, the range in
        // which one subtraction is enough.
        mpz_class xv = kind == 0 ? mpz_class(mv - 1 + ops.below(3)) : operandmix::skewed(ops, static_cast<unsigned>(mpz_sizeinbase(mv.get_mpz_t(), 2) + 1));
        xv %= 2 * mv;
        operandmix::load(ops, x, xv);
        operandmix::load(ops, m, mv);
        const int expected = xv >= mv ? 1 : 0;
        ASSERT_EQ(cheapmod(x, m), expected) << k;
        ASSERT_TRUE(holds(x, xv % mv)) << k; // exact bookkeeping, not merely honest
        ASSERT_TRUE(holds(m, mv));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- overnum

TEST(Overnum, Table)
{
    struct Case {
        unsigned x, y, out;
        int result;
        bool wrong;
    };
    // The result is top of x minus top of y, and out is x shifted down by top of y plus one. For
    // 0xF0 and 0x0F the tops are 7 and 3, giving 4 and 0xF0 >> 4 = 0x0F. With 0x12345 and 0 they
    // are 16 and -1, giving 17 and a shift by 0.
    const Case cases[] = {
        {0xF0, 0x0F, 0x0F, 4, false},
        {0xF0, 0xF0, 0, 0, false},
        {0x80, 0xFF, 0, 0, false}, // equal tops, different values
        {1, 2, 0, -1, true},
        {0x12345, 0, 0x12345, 17, false}, // y zero: top -1, nothing shifted away
        {0, 0, 0, 0, false},
        {0x1FFFF, 1, 0xFFFF, 16, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum y;
        LocalNum out;
        setint(x, c.x);
        setint(y, c.y);
        // out starts with a value no row expects, so a call that leaves it unwritten fails, also
        // where out must become 0.
        setint(out, 999);
        EXPECT_EQ(overnum(x, y, out), c.result) << c.x << " " << c.y;
        EXPECT_TRUE(holds(out, c.out)) << c.x << " " << c.y;
        EXPECT_EQ(sink.messages, c.wrong ? newsonly({"wrong use of overnum"}) : newsonly({}));
    }
}

TEST(Overnum, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xadd006);
    LocalNum x;
    LocalNum y;
    LocalNum out;
    for (int k = 0; k < randomcases; ++k) {
        mpz_class a = operandmix::skewed(ops, maxbits);
        mpz_class b = operandmix::skewed(ops, maxbits);
        // Ordered so that the top of x is never below that of y, which overnum refuses.
        if (a < b)
            swap(a, b);
        operandmix::load(ops, x, a);
        operandmix::load(ops, y, b);
        // mpz_sizeinbase gives 1 for zero, so zero needs its own -1 to match the top of an empty
        // number.
        const long ta = static_cast<long>(a == 0 ? -1 : mpz_sizeinbase(a.get_mpz_t(), 2) - 1);
        const long tb = static_cast<long>(b == 0 ? -1 : mpz_sizeinbase(b.get_mpz_t(), 2) - 1);
        ASSERT_EQ(overnum(x, y, out), ta - tb) << k;
        // tb + 1 is at least 0, so the unsigned shift count is valid even for b = 0, where a comes
        // back whole.
        ASSERT_TRUE(holds(out, ta == tb ? mpz_class(0) : mpz_class(a >> static_cast<unsigned long>(tb + 1)))) << k;
        ASSERT_TRUE(holds(x, a));
    }
    EXPECT_TRUE(sink.messages.empty());
}
