// Multiplication and the division family by estimated quotient bytes, with
// GMP as referee.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "longnumber/bytearith.h"
#include "longnumber/estimate.h"
#include "longnumber/operandmix.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;
using operandmix::settles;

namespace {

constexpr int randomcases = 100000;
constexpr unsigned maxbits = 4096;

unsigned bitsof(const mpz_class& z)
{
    return z == 0 ? 0 : static_cast<unsigned>(mpz_sizeinbase(z.get_mpz_t(), 2));
}

// Rounds up to whole bytes: 9 bits take 2 bytes, and zero takes none.
unsigned bytesof(const mpz_class& z)
{
    return (bitsof(z) + 7) / 8;
}

// Byte i of z, read straight from its limbs.
unsigned byteat(const mpz_class& z, unsigned i)
{
    constexpr unsigned perlimb = sizeof(mp_limb_t);
    // mpz_getlimbn gives 0 beyond the last limb, so bytes above the top read as zero. With 8-byte
    // limbs, byte 10 is byte 2 of limb 1.
    const mp_limb_t limb = mpz_getlimbn(z.get_mpz_t(), i / perlimb);
    return static_cast<unsigned>((limb >> (8 * (i % perlimb))) & 0xFF);
}

// The estimate rule, worked on GMP values: the next quotient byte of r / m
// (r >= m >= 1) and its position.
std::pair<unsigned, unsigned> modelestimate(const mpz_class& r, const mpz_class& m)
{
    // Both operands are at least 1, so the top-byte indices cannot wrap below zero, and r >= m
    // keeps s from doing so.
    const unsigned ir = bytesof(r) - 1;
    const unsigned vm = bytesof(m) - 1;
    const unsigned s = ir - vm;
    const unsigned rt = byteat(r, ir);
    // One more than the top byte of m makes d * 256^vm larger than m, so an estimate can fall
    // short of the true quotient but not exceed it. The remainder therefore stays non-negative in
    // modelsteps.
    const unsigned d = byteat(m, vm) + 1;
    if (rt / d >= 1)
        return {rt / d, s};
    // With r >= m, rt + 1 < d implies s > 0, so s - 1 is valid here. For 1000 / 7, rt = 3 and d =
    // 8: the top byte alone gives 0, and (3 * 256 + 232) / 8 gives 125 at position 0.
    if (rt + 1 < d || s > 0)
        return {(rt * 256 + byteat(r, ir - 1)) / d, s - 1};
    // Here both numbers have the same length and the same top byte. Since r >= m, one unit of
    // quotient is certain.
    return {1, 0};
}

// The number of estimate steps that divnum takes for x > m, and whether the
// last one left a remainder equal to m.
int modelsteps(const mpz_class& x, const mpz_class& m, bool* endedequal = nullptr)
{
    mpz_class r = x;
    mpz_class shifted;
    int count = 0;
    for (;;) {
        const auto [value, position] = modelestimate(r, m);
        mpz_mul_2exp(shifted.get_mpz_t(), m.get_mpz_t(), 8 * position);
        // Every estimate is at least 1, so r shrinks each time and the loop ends. 1000 / 7 takes
        // three steps, 125, 15 and 2, leaving 125, 20 and 6.
        mpz_submul_ui(r.get_mpz_t(), shifted.get_mpz_t(), value);
        ++count;
        const int c = cmp(r, m);
        // Equality stops the loop as well. The estimates then add up to one less than the
        // quotient, and the caller learns through endedequal that the last unit is still open.
        if (c <= 0) {
            if (endedequal)
                *endedequal = c == 0;
            return count;
        }
    }
}

// A modulus of skewed size: now and then one byte long, a power of two, or
// just below or above one.
mpz_class modulus(Operands& ops, unsigned maxbits)
{
    // No branch yields zero: the one-byte case starts at 1, the smallest power is 2^0, and the
    // neighbours start from 2^1, so that p - 1 is at least 1.
    switch (ops.below(10)) {
    case 0:
        return 1 + ops.below(255);
    case 1:
        return pow2(ops.below(maxbits));
    case 2: {
        const mpz_class p = pow2(1 + ops.below(maxbits - 1));
        return ops.below(2) ? mpz_class(p - 1) : mpz_class(p + 1);
    }
    default:
        return operandmix::nonzero(ops, maxbits);
    }
}

} // namespace

// ---------------------------------------------------------------- squeeze

TEST(Squeeze, Table)
{
    struct Case {
        const char* x;
        const char* y;
        const char* product;
    };
    const Case cases[] = {
        {"ff", "ff", "fe01"},
        {"100", "100", "10000"},
        {"123456789abcdef", "0", "0"},
        {"0", "123456789abcdef", "0"},
        {"0", "0", "0"},
        {"ffffffff", "ffffffff", "fffffffe00000001"},
        {"1", "fedcba98765432100123", "fedcba98765432100123"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum y;
        frommpz(x, mpz_class(c.x, 16));
        frommpz(y, mpz_class(c.y, 16));
        // squeeze multiplies x in place and returns 0 on success, also when a factor is zero.
        EXPECT_EQ(squeeze(x, y), 0);
        EXPECT_TRUE(settles(x, mpz_class(c.product, 16))) << c.x << " * " << c.y;
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Squeeze, SameRecordAndStorageGrowth)
{
    RecordingSink sink;
    LocalNum x(1);
    setint(x, 3);
    EXPECT_EQ(squeeze(x, x), 0);
    EXPECT_TRUE(settles(x, 9));

    // Exactly used(x) + used(y) bytes when x is too small, at the fixed
    // scratch's limit and just past it.
    for (unsigned bytes : {128u, 129u, 200u}) {
        // The square of an all-ones number of n bytes fills exactly 2n bytes, as 0xFF * 0xFF =
        // 0xFE01 shows. The sizes ascend, so storage left from one round is too small for the next
        // product.
        const mpz_class v = pow2(8 * bytes) - 1;
        frommpz(x, v);
        EXPECT_EQ(squeeze(x, x), 0);
        EXPECT_EQ(x->size, 2 * bytes);
        EXPECT_TRUE(settles(x, v * v)) << bytes;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Squeeze, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57001);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum y;
    for (int k = 0; k < randomcases; ++k) {
        // The first rounds go through the edge patterns, each paired with a randomly chosen one;
        // the remaining rounds use random operands.
        const bool edge = k < static_cast<int>(edges.size());
        const mpz_class a = edge ? edges[k] : operandmix::skewed(ops, maxbits);
        const mpz_class b = edge ? edges[ops.below(edges.size())] : operandmix::skewed(ops, maxbits);
        operandmix::load(ops, x, a);
        const bool same = ops.below(16) == 0;
        if (!same)
            operandmix::load(ops, y, b);
        // Taken before the call, because squeeze may change x->size. The storage grows just when
        // the product's byte count exceeds it, and otherwise keeps its size. A squaring counts the
        // bytes of a twice.
        const std::uint32_t want = std::max<std::uint32_t>(x->size, bytesof(a) + (same ? bytesof(a) : bytesof(b)));
        ASSERT_EQ(squeeze(x, same ? x : y), 0);
        ASSERT_EQ(x->size, want) << k;
        ASSERT_TRUE(settles(x, same ? mpz_class(a * a) : mpz_class(a * b))) << k;
        if (!same) {
            ASSERT_TRUE(holds(y, b));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- the estimate

TEST(Estimate, StepsOf256ByTwo)
{
    // 1 div 3 is 0, so the first estimate takes the top two bytes.
    RecordingSink sink;
    LocalNum r;
    LocalNum m;
    setint(r, 256);
    setint(m, 2);
    std::vector<unsigned> values;
    quotientbyte e;
    // 2 gives d = 3, so the steps take 256 / 3 = 85, then 86 / 3 = 28, 30 / 3 = 10, 10 / 3 = 3 and
    // 4 / 3 = 1. The remainders run 86, 30, 10, 4, 2.
    while (comparenum(r, m) > 0) {
        ASSERT_TRUE(estimatequotient(r, m, e));
        EXPECT_EQ(e.position, 0u);
        values.push_back(e.value);
        // The position is 0 at each step, so the product of estimate and divisor can be subtracted
        // without a byte shift.
        LocalNum t;
        setint(t, e.value);
        squeeze(t, m);
        subtrbytes(r, t);
    }
    EXPECT_EQ(values, (std::vector<unsigned>{85, 28, 10, 3, 1}));
    EXPECT_TRUE(settles(r, 2)); // equal to the divisor: one more unit of quotient

    setint(r, 5);
    setint(m, 7);
    EXPECT_FALSE(estimatequotient(r, m, e)); // r below m
    // A zero divisor is turned down without a message, as is r below m; the message about division
    // by zero comes from the operations built on top.
    setint(m, 0);
    EXPECT_FALSE(estimatequotient(r, m, e));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Estimate, Rules)
{
    struct Case {
        const char* r;
        const char* m;
        unsigned value, position;
    };
    const Case cases[] = {
        {"3e8", "7", 125, 0},          // 1000 / 7: two-byte rule
        {"f000", "7", 30, 1},          // top byte alone
        {"ff", "ff", 1, 0},            // same length, top bytes equal
        {"1ff", "1fe", 1, 0},
        {"ffff", "ff00", 1, 0},
        {"ff00", "ff", 255, 0},        // d = 256: only the two-byte rule gives anything
        {"10000000000", "ffffffff", 1, 1},
        {"ffffffffffff", "100", 127, 4},
    };
    for (const Case& c : cases) {
        LocalNum r;
        LocalNum m;
        frommpz(r, mpz_class(c.r, 16));
        frommpz(m, mpz_class(c.m, 16));
        quotientbyte e;
        ASSERT_TRUE(estimatequotient(r, m, e)) << c.r;
        EXPECT_EQ(e.value, c.value) << c.r << " / " << c.m;
        EXPECT_EQ(e.position, c.position) << c.r << " / " << c.m;
        // The worked values also check modelestimate, on which modelsteps and the expected step
        // counts of the divnum tests rest.
        const auto [mv, mp] = modelestimate(mpz_class(c.r, 16), mpz_class(c.m, 16));
        EXPECT_EQ(mv, c.value);
        EXPECT_EQ(mp, c.position);
    }
}

// ---------------------------------------------------------------- modnum, divnum

TEST(Modnum, Table)
{
    struct Case {
        unsigned x, m, expected;
        int result;
    };
    // The result tells whether x was reduced: 1 when x >= m, even if only to zero, and 0 when x
    // was already smaller and stays as it is.
    const Case cases[] = {{1000, 7, 6, 1}, {5, 7, 5, 0}, {7, 7, 0, 1}, {0, 7, 0, 0}, {256, 2, 0, 1}, {999999, 1, 0, 1}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum m;
        setint(x, c.x);
        setint(m, c.m);
        EXPECT_EQ(modnum(x, m), c.result) << c.x << " mod " << c.m;
        EXPECT_TRUE(holds(x, c.expected)) << c.x << " mod " << c.m;
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Modnum, ZeroModulusIsRejected)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum m;
    setint(x, 1234);
    // A fresh LocalNum holds zero, so m serves as the zero modulus without being set.
    EXPECT_EQ(modnum(x, m), -1);
    EXPECT_TRUE(holds(x, 1234));
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));
}

TEST(Divnum, Table)
{
    struct Case {
        unsigned x, m, quotient, remainder;
        int result;
    };
    // The result is the number of estimate steps when x > m, 0 when both are equal and 1 when x is
    // smaller. 256 / 2 reports 5 although its quotient needs a further unit after the fifth step.
    const Case cases[] = {
        {1000, 7, 142, 6, 3}, {7, 7, 1, 0, 0}, {5, 7, 0, 5, 1}, {256, 2, 128, 0, 5},
        {0, 7, 0, 0, 1},      {999, 1, 999, 0, 0}, {0xFFFFFF, 0xFF, 0x10101, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum m;
        LocalNum r;
        setint(x, c.x);
        setint(m, c.m);
        // r starts with an unrelated value, so a remainder that was not written would show.
        setint(r, 77);
        const int result = divnum(x, m, r);
        // For these two divisions the step count comes from the model instead of the table.
        if (c.x == 999 || c.x == 0xFFFFFF)
            EXPECT_EQ(result, modelsteps(c.x, c.m)) << c.x;
        else
            EXPECT_EQ(result, c.result) << c.x << " / " << c.m;
        EXPECT_TRUE(holds(x, c.quotient)) << c.x << " / " << c.m;
        EXPECT_TRUE(holds(r, c.remainder)) << c.x << " / " << c.m;
        EXPECT_TRUE(holds(m, c.m));
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Divnum, RefusalsLeaveTheOperandsAlone)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum m;
    LocalNum r;
    setint(x, 5);
    setint(r, 9);
    EXPECT_EQ(divnum(x, m, r), -1);
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));
    EXPECT_TRUE(holds(x, 5));
    EXPECT_TRUE(holds(r, 9));

    // The remainder cannot be the dividend or the divisor.
    sink.clear();
    setint(m, 2);
    // Sharing a record returns -1 like a zero divisor, but without a message, and it leaves both
    // values alone.
    EXPECT_EQ(divnum(x, m, x), -1);
    EXPECT_EQ(divnum(x, m, m), -1);
    EXPECT_TRUE(holds(x, 5));
    EXPECT_TRUE(holds(m, 2));
    EXPECT_TRUE(sink.messages.empty());
}

// Quotient, remainder, the number of steps, the storage sizes that later
// layers see, and exact bookkeeping on both results.
TEST(Divnum, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57002);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum m;
    LocalNum r;
    for (int k = 0; k < randomcases; ++k) {
        const bool edge = k < static_cast<int>(edges.size());
        const mpz_class a = edge ? edges[k] : operandmix::skewed(ops, maxbits);
        mpz_class b = edge ? edges[ops.below(edges.size())] : modulus(ops, maxbits);
        // Dividing a by 1 to 300 gives a divisor at most about two bytes shorter, so the quotient
        // is small and the top bytes decide. Adding 1 moves b off the exact fraction.
        if (ops.below(6) == 0 && a > 1) // a divisor of about the dividend's size
            b = a / (1 + ops.below(300)) + (ops.below(2) ? 0 : 1);
        if (b == 0)
            b = 1 + ops.below(255);
        operandmix::load(ops, x, a);
        operandmix::load(ops, m, b);
        frommpz(r, ops.below(2) ? mpz_class(ops.below(1000)) : operandmix::skewed(ops, 200), ops.below(8));
        // divnum changes both sizes, and the expectations below depend on the old ones, so they
        // are saved first.
        const std::uint32_t xsize = x->size;
        const std::uint32_t rsize = r->size;
        const int result = divnum(x, m, r);
        bool endedequal = false;
        // modelsteps takes at least one step, so the equal and smaller cases, with their fixed
        // results, are settled before it is called.
        const int expected = a == b ? 0 : a < b ? 1 : modelsteps(a, b, &endedequal);
        ASSERT_EQ(result, expected) << k;
        ASSERT_TRUE(holds(x, a / b)) << k;
        ASSERT_TRUE(holds(r, a % b)) << k;
        ASSERT_TRUE(holds(m, b));
        // For a > b the quotient's record ends with the larger of the two old sizes, at least 6,
        // and the remainder's with the old size of x. With x at 10 bytes and r at 40, x ends at 40
        // and r at 10; if the last step left exactly m, r ends at 40 as well.
        const std::uint32_t wide = std::max({rsize, xsize, 6u});
        if (a > b) {
            ASSERT_EQ(x->size, wide) << k;
            ASSERT_EQ(r->size, endedequal ? wide : xsize) << k;
        } else {
            ASSERT_EQ(x->size, std::max(xsize, 6u)) << k;
            ASSERT_EQ(r->size, a == b ? wide : xsize) << k;
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// divnum against its byte loop, one estimate step at a time: the same
// result, and the same value, storage and bookkeeping in all three records.
// The operands lean on what makes the top bytes of a running remainder hard
// to see from its top alone: runs of 00 and FF bytes, divisors of one byte,
// powers of two and their neighbours, all-ones divisors, and dividends one
// below, at, and one above a multiple of the divisor.
TEST(Divnum, CountsStepsAsTheByteLoopDoes)
{
    RecordingSink sink;
    Operands ops(0xd1b2);
    // Three draws in eight come from runs of equal bytes, three are random numbers of the given
    // length, and the other two are all-ones values and powers of two, the latter sometimes plus
    // one.
    auto pattern = [&](unsigned bits) -> mpz_class {
        switch (ops.below(8)) {
        case 0:
            return pow2(bits) - 1;
        case 1:
            return pow2(bits > 0 ? bits - 1 : 0) + (ops.below(2) ? 0 : 1);
        case 2:
        case 3:
        case 4:
            return ops.runs(bits);
        default:
            return ops.exactbits(bits);
        }
    };
    // Joining value and bookkeeping into one string lets a single assertion compare them all and
    // print both records when they differ.
    auto record = [](const longnumber& n) {
        return std::to_string(n.size) + "/" + std::to_string(n.used) + "/" + std::to_string(n.top) + "/" +
               std::to_string(n.counted) + "/" + tompz(n).get_str(16);
    };
    for (int k = 0; k < 3000; ++k) {
        const unsigned xbits = 1 + ops.below(k % 10 == 0 ? 4096 : 700);
        // One divisor in four has at most 16 bits; the others range up to the bit count drawn for
        // the dividend.
        const unsigned mbits = 1 + ops.below(ops.below(4) == 0 ? 16 : xbits);
        mpz_class a = pattern(xbits);
        mpz_class b = pattern(mbits);
        if (b == 0)
            b = 1 + ops.below(255);
        if (ops.below(4) == 0 && a > b) {
            // near a multiple of b: the last steps may leave exactly b
            a -= a % b;
            // a is a multiple of b at this point. Adding 0 keeps it there, b - 1 lands one below
            // the next multiple, and 1 lands one above. For a = 1000 and b = 7, that turns 994
            // into 994, 1000 or 995.
            a += ops.below(3) == 0 ? mpz_class(0) : ops.below(2) ? mpz_class(b - 1) : mpz_class(1);
        }
        LocalNum x, m, r, xr, mr, rr;
        const std::uint32_t extra = ops.below(8);
        frommpz(x, a, extra);
        frommpz(xr, a, extra);
        frommpz(m, b, extra / 2);
        frommpz(mr, b, extra / 2);
        const mpz_class rstart = ops.below(1000);
        const std::uint32_t rextra = ops.below(6);
        frommpz(r, rstart, rextra);
        frommpz(rr, rstart, rextra);
        const int got = divnum(x, m, r);
        // Both divisions overwrite their operands, so each works on its own three records, loaded
        // with the same values and the same extra storage. Unequal starting sizes would make the
        // comparison below fail.
        const int want = divnumbysteps(xr, mr, rr);
        ASSERT_EQ(got, want) << k << ": " << a.get_str(16) << " / " << b.get_str(16);
        ASSERT_EQ(record(x), record(xr)) << k;
        ASSERT_EQ(record(r), record(rr)) << k;
        ASSERT_EQ(record(m), record(mr)) << k;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Modnum, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57003);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum x;
    LocalNum m;
    for (int k = 0; k < randomcases; ++k) {
        const bool edge = k < static_cast<int>(edges.size());
        const mpz_class a = edge ? edges[k] : operandmix::skewed(ops, maxbits);
        mpz_class b = edge ? edges[ops.below(edges.size())] : modulus(ops, maxbits);
        if (b == 0)
            b = 1 + ops.below(255);
        operandmix::load(ops, x, a);
        operandmix::load(ops, m, b);
        const std::uint32_t size = x->size;
        ASSERT_EQ(modnum(x, m), a >= b ? 1 : 0) << k;
        ASSERT_TRUE(holds(x, a % b)) << k;
        // The storage of x keeps its size, except that one smaller than 6 bytes may rise to 6.
        ASSERT_TRUE(x->size == size || (size < 6 && x->size == 6)) << k; // setint's minimum
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ------------------------------------------------------- modular operations

TEST(Quadmodul, Table)
{
    struct Case {
        unsigned x, m, expected;
        int result;
    };
    // The result counts the reductions made. 12 mod 7 is one, to 5, and 25 mod 7 is another, to 4,
    // so the result is 2. 5 needs just the second, and 9 mod 3 just the first, since the square of
    // 0 is already below 3.
    const Case cases[] = {{5, 7, 4, 1}, {12, 7, 4, 2}, {1, 7, 1, 0}, {0, 7, 0, 0}, {2, 3, 1, 1}, {9, 3, 0, 1}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum m;
        setint(x, c.x);
        setint(m, c.m);
        EXPECT_EQ(quadmodul(x, m), c.result) << c.x;
        EXPECT_TRUE(holds(x, c.expected)) << c.x;
        EXPECT_TRUE(sink.messages.empty());
    }
    RecordingSink sink;
    LocalNum x;
    LocalNum zero;
    setint(x, 5);
    EXPECT_EQ(quadmodul(x, zero), -1); // no squaring without a modulus
    EXPECT_TRUE(holds(x, 5));
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));
}

TEST(SubtrmodulOld, Table)
{
    struct Case {
        unsigned x, y, m, expected;
    };
    // Both operands are reduced before subtracting: 300 and 2 modulo 256 give 44 - 2 = 42. When
    // the difference would be negative the modulus is added, so 0 - 20 modulo 7 is 0 - 6 + 7 = 1.
    const Case cases[] = {{3, 5, 7, 5}, {5, 5, 7, 0}, {12, 5, 7, 0}, {6, 0, 7, 6}, {0, 20, 7, 1}, {300, 2, 256, 42}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum y;
        LocalNum m;
        setint(x, c.x);
        setint(y, c.y);
        setint(m, c.m);
        EXPECT_EQ(subtrmodul_old(x, y, m), 1);
        EXPECT_TRUE(settles(x, c.expected)) << c.x << " - " << c.y;
        // y keeps its full value even when it is above the modulus, unlike in addmodul_old.
        EXPECT_TRUE(holds(y, c.y));
        EXPECT_TRUE(sink.messages.empty());
    }
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    LocalNum zero;
    setint(x, 3);
    setint(y, 5);
    // A zero modulus gives 0 here and success gives 1, whereas addmodul_old uses -1 and 0. Callers
    // cannot treat the two results alike.
    EXPECT_EQ(subtrmodul_old(x, y, zero), 0);
    EXPECT_TRUE(holds(x, 3));
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));
}

TEST(AddmodulOld, Table)
{
    struct Case {
        unsigned x, y, m, expected, yafter;
    };
    // yafter records that y is itself reduced: 20 becomes 6, and with 10 reduced to 3 the sum 9
    // gives 2.
    const Case cases[] = {{3, 5, 7, 1, 5}, {3, 4, 7, 0, 4}, {10, 20, 7, 2, 6}, {0, 0, 7, 0, 0}, {255, 255, 256, 254, 255}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum y;
        LocalNum m;
        setint(x, c.x);
        setint(y, c.y);
        setint(m, c.m);
        EXPECT_EQ(addmodul_old(x, y, m), 0);
        EXPECT_TRUE(holds(x, c.expected)) << c.x << " + " << c.y;
        EXPECT_TRUE(holds(y, c.yafter));
        EXPECT_TRUE(sink.messages.empty());
    }
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    LocalNum zero;
    setint(x, 3);
    setint(y, 5);
    // The modulus is rejected before either operand is reduced, so y too keeps its value.
    EXPECT_EQ(addmodul_old(x, y, zero), -1);
    EXPECT_TRUE(holds(x, 3));
    EXPECT_TRUE(holds(y, 5));
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));
}

TEST(ModularOld, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57004);
    LocalNum x;
    LocalNum y;
    LocalNum m;
    for (int k = 0; k < randomcases; ++k) {
        const mpz_class mv = modulus(ops, maxbits);
        const unsigned mb = bitsof(mv);
        // Mostly residues, now and then operands well above the modulus.
        const auto operand = [&] {
            return ops.below(4) == 0 ? operandmix::skewed(ops, maxbits) : mpz_class(operandmix::skewed(ops, mb) % mv);
        };
        const mpz_class a = operand();
        const mpz_class b = operand();
        const mpz_class ar = a % mv;
        const mpz_class br = b % mv;

        operandmix::load(ops, x, a);
        operandmix::load(ops, y, b);
        operandmix::load(ops, m, mv);
        ASSERT_EQ(subtrmodul_old(x, y, m), 1) << k;
        // GMP's % takes the sign of the dividend, so a negative difference would give a negative
        // remainder. Adding mv first keeps the expected value between 0 and mv - 1.
        ASSERT_TRUE(settles(x, ar >= br ? mpz_class(ar - br) : mpz_class(ar + mv - br))) << k;
        ASSERT_TRUE(holds(y, b));

        // The previous operation overwrote x but left y and m intact, so x alone is loaded again.
        // The subtraction has to come first: addmodul_old reduces y, and the check of y against b
        // would then fail.
        operandmix::load(ops, x, a);
        ASSERT_EQ(addmodul_old(x, y, m), 0) << k;
        ASSERT_TRUE(holds(x, (ar + br) % mv)) << k;
        ASSERT_TRUE(holds(y, br)) << k; // reduced in place

        operandmix::load(ops, x, a);
        // One reduction counts if a is not yet a residue and one if the square of the residue
        // reaches the modulus, the same count as in the table.
        const int expected = (a >= mv ? 1 : 0) + (ar * ar >= mv ? 1 : 0);
        ASSERT_EQ(quadmodul(x, m), expected) << k;
        ASSERT_TRUE(holds(x, ar * ar % mv)) << k;
        ASSERT_TRUE(holds(m, mv));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- gcdnum

TEST(Gcdnum, Table)
{
    struct Case {
        unsigned a, b, g;
        int result;
    };
    // The result is 0 when either number is zero; the gcd is then the other number, and 0 for two
    // zeros. Two nonzero numbers give 1.
    const Case cases[] = {{12, 18, 6, 1}, {0, 9, 9, 0}, {9, 0, 9, 0}, {0, 0, 0, 0}, {17, 5, 1, 1}, {256, 1024, 256, 1}, {7, 7, 7, 1}};
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum a;
        LocalNum b;
        LocalNum g;
        setint(a, c.a);
        setint(b, c.b);
        // g starts with an unrelated value, so a gcd that was not written would be noticed, in the
        // zero cases too.
        setint(g, 1234);
        EXPECT_EQ(gcdnum(a, b, g), c.result) << c.a << " " << c.b;
        EXPECT_TRUE(holds(g, c.g)) << c.a << " " << c.b;
        EXPECT_TRUE(holds(a, c.a));
        EXPECT_TRUE(holds(b, c.b));
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Gcdnum, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57005);
    const auto edges = gmpbridge::edgepatterns(maxbits);
    LocalNum a;
    LocalNum b;
    LocalNum g;
    for (int k = 0; k < randomcases; ++k) {
        const bool edge = k < static_cast<int>(edges.size());
        // The binary division under the Euclidean steps costs a pass over the
        // number per quotient bit: long operands come rarer here.
        mpz_class av = edge ? edges[k] : operandmix::skewed(ops, maxbits, 2);
        mpz_class bv = edge ? edges[ops.below(edges.size())] : operandmix::skewed(ops, maxbits, 2);
        // Independent random numbers mostly have a small gcd. A common factor of up to 256 bits
        // makes the expected result long as well.
        if (!edge && ops.below(3) == 0) { // a shared factor
            const mpz_class f = operandmix::nonzero(ops, 256);
            av *= f;
            bv *= f;
        }
        operandmix::load(ops, a, av);
        operandmix::load(ops, b, bv);
        ASSERT_EQ(gcdnum(a, b, g), av == 0 || bv == 0 ? 0 : 1) << k;
        mpz_class expected;
        mpz_gcd(expected.get_mpz_t(), av.get_mpz_t(), bv.get_mpz_t());
        ASSERT_TRUE(holds(g, expected)) << k;
        ASSERT_TRUE(holds(a, av));
        ASSERT_TRUE(holds(b, bv));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- expmodul_old

TEST(ExpmodulOld, Table)
{
    struct Case {
        unsigned x, e, m, expected;
        bool result;
    };
    // The flag depends on the exponent and the reduced base, not on the final value: 2^20 mod 16
    // is 0 and still gives true. It is false for exponent 0, where x becomes 1, and for a base
    // that is a multiple of the modulus, which includes each base modulo 1.
    const Case cases[] = {
        {3, 4, 7, 4, true},   {3, 6, 7, 1, true},   {3, 12, 7, 1, true}, // prime modulus
        {2, 10, 9, 7, true},  {2, 8, 9, 4, true},   {5, 3, 8, 5, true},  // composite, even
        {10, 100, 9, 1, true}, {2, 20, 16, 0, true}, {6, 2, 10, 6, true},
        {3, 0, 7, 1, false},  {0, 5, 7, 0, false},  {14, 5, 7, 0, false}, // zero exponent, zero base
        {5, 3, 1, 0, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum x;
        LocalNum e;
        LocalNum m;
        setint(x, c.x);
        setint(e, c.e);
        setint(m, c.m);
        EXPECT_EQ(expmodul_old(x, e, m), c.result) << c.x << "^" << c.e << " mod " << c.m;
        EXPECT_TRUE(holds(x, c.expected)) << c.x << "^" << c.e << " mod " << c.m;
        EXPECT_TRUE(holds(e, c.e));
        EXPECT_TRUE(holds(m, c.m));
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(ExpmodulOld, ZeroModulusAndSharedRecords)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum zero;
    setint(x, 3);
    // false also occurs for a zero exponent or a zero residue, so the message is what marks a zero
    // modulus; x stays as it was.
    EXPECT_FALSE(expmodul_old(x, x, zero));
    EXPECT_TRUE(holds(x, 3));
    EXPECT_EQ(sink.messages, newsonly({"div by 0 rejected"}));

    sink.clear();
    LocalNum m;
    setint(m, 1000);
    setint(x, 7);
    EXPECT_TRUE(expmodul_old(x, x, m)); // 7^7 mod 1000, exponent taken before x changes
    EXPECT_TRUE(holds(x, 823543 % 1000));
    EXPECT_TRUE(sink.messages.empty());
}

// Prime, composite and even moduli, exponents below and above the modulus.
// Powers cost a multiplication and a reduction per exponent bit, so the
// sizes stay smaller here than for the other operations.
TEST(ExpmodulOld, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57006);
    LocalNum x;
    LocalNum e;
    LocalNum m;
    struct Band {
        int cases;
        unsigned modbits, expbits;
    };
    const Band bands[] = {{95000, 64, 80}, {4900, 256, 300}, {100, 1024, 64}, {4, 4096, 24}};
    for (const Band& band : bands) {
        for (int k = 0; k < band.cases; ++k) {
            mpz_class mv = modulus(ops, band.modbits);
            switch (ops.below(3)) {
            case 0:
                // mpz_nextprime goes to a prime strictly above mv, so the modulus can end up
                // larger than the one drawn, sometimes by a bit.
                mpz_nextprime(mv.get_mpz_t(), mv.get_mpz_t());
                break;
            case 1:
                mv *= 2; // even
                break;
            default:
                break;
            }
            // A quarter of the bases may be up to 16 bits longer than the band's modulus size, so
            // that the initial reduction has work to do; the others are residues already.
            const mpz_class xv = ops.below(4) == 0 ? operandmix::skewed(ops, band.modbits + 16) : mpz_class(operandmix::skewed(ops, bitsof(mv)) % mv);
            mpz_class ev = operandmix::skewed(ops, band.expbits);
            // An exponent near the modulus is as long as the modulus itself, which would be too
            // slow in the two largest bands.
            if (band.modbits <= 256 && ops.below(4) == 0)
                ev = mv + ops.below(1000); // exponent above the modulus
            operandmix::load(ops, x, xv);
            operandmix::load(ops, e, ev);
            operandmix::load(ops, m, mv);
            mpz_class expected;
            mpz_powm(expected.get_mpz_t(), xv.get_mpz_t(), ev.get_mpz_t(), mv.get_mpz_t());
            const bool result = ev != 0 && xv % mv != 0;
            // mpz_powm gives 0 for modulus 1 even when the exponent is 0, while expmodul_old gives
            // 1 for a zero exponent whatever the modulus.
            if (ev == 0)
                expected = 1;
            ASSERT_EQ(expmodul_old(x, e, m), result) << band.modbits << " " << k;
            ASSERT_TRUE(holds(x, expected)) << band.modbits << " " << k;
            ASSERT_TRUE(holds(e, ev));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// ---------------------------------------------------------------- trialdiv

TEST(Trialdiv, Table)
{
    struct Case {
        unsigned n;
        std::int32_t bound;
        int result;
    };
    // From 1000 on, 1 means that no factor below the bound was found, not that n is prime: 1024 *
    // 1024 + 1 is 17 * 61681 but passes with bound 3. The bound itself is excluded, so 1009^2 is
    // caught with 1010 and not with 1009.
    const Case cases[] = {
        {997, 200, 1},  {1001, 20, 0}, {1, 200, 0},      {0, 200, 0},  {2, 200, 1},
        {961, 200, 0},  {999, 2, 0},   // below 1000 the small prime test alone decides
        {1009, 200, 1}, {1369, 200, 0}, // 37 * 37: the square root itself is a candidate
        {16777259, 20000000, 1},       // a prime never counts as its own factor
        {16777259u * 1u, 3, 1},        {1024 * 1024, 3, 0}, {1024 * 1024 + 1, 3, 1}, {3 * 5 * 7 * 11 * 13, 10, 0},
        {1018081, 1010, 0},            // 1009^2
        {1018081, 1009, 1},            // 1009 itself lies at the bound
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        LocalNum n;
        setint(n, c.n);
        EXPECT_EQ(trialdiv(n, c.bound), c.result) << c.n << " " << c.bound;
        EXPECT_TRUE(holds(n, c.n));
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(Trialdiv, AgreesWithGmp)
{
    RecordingSink sink;
    Operands ops(0xe57007);
    LocalNum n;
    std::vector<unsigned> primes;
    // The list has to reach as far as the largest bound drawn below, which stays under 2100; a
    // missing prime would make the expected result wrong.
    for (unsigned p = 2; p < 2100; ++p) {
        bool prime = true;
        for (unsigned q = 2; q * q <= p; ++q)
            prime = prime && p % q;
        if (prime)
            primes.push_back(p);
    }
    for (int k = 0; k < randomcases; ++k) {
        mpz_class v = operandmix::skewed(ops, maxbits);
        if (ops.below(3) == 0) // a product of small primes
            v = v * primes[ops.below(primes.size())] + 0;
        // Two small primes, possibly the same one, put the smallest factor at or near the square
        // root, where the search is about to stop.
        if (ops.below(5) == 0)
            v = primes[ops.below(primes.size())] * primes[ops.below(primes.size())];
        // The bound can be as small as 0. Then no divisor is tried, and values from 1000 on pass.
        const std::int32_t bound = static_cast<std::int32_t>(ops.below(3) == 0 ? 200 : ops.below(ops.below(10) ? 600 : 2100));
        operandmix::load(ops, n, v);
        int expected = 1;
        if (v < 2) {
            expected = 0;
        } else if (v < 1000) {
            // mpz_probab_prime_p returns 2 for a proven prime and 1 for a probable one, so both
            // are mapped to 1.
            expected = mpz_probab_prime_p(v.get_mpz_t(), 25) ? 1 : 0;
        } else {
            for (unsigned p : primes) {
                // The primes ascend, so the first one at the bound or with a square above v ends
                // the search and leaves 1. A square equal to v is still tried, or 37 * 37 would
                // pass. p * p stays below 2100^2 and fits in unsigned.
                if (static_cast<std::int32_t>(p) >= bound || mpz_cmp_ui(v.get_mpz_t(), p * p) < 0)
                    break;
                if (mpz_divisible_ui_p(v.get_mpz_t(), p)) {
                    expected = 0;
                    break;
                }
            }
        }
        ASSERT_EQ(trialdiv(n, bound), expected) << k << " " << v.get_str() << " " << bound;
        ASSERT_TRUE(holds(n, v));
    }
    EXPECT_TRUE(sink.messages.empty());
}
