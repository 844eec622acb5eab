// Word-wise subtraction and binary long division, with GMP as referee.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::pow2;
using gmpbridge::tompz;

namespace {

// The expected form of a report: RecordingSink keeps title and text, and the reports checked in
// these tests carry the title "News:".
RecordedMessage news(const char* text)
{
    return {"News:", text};
}

// A cache that is either honestly stale or exact.
::testing::AssertionResult cachehonest(const longnumber& n)
{
    // With counted at 0 the fields used and top promise nothing, so whatever they hold is
    // accepted. Once counted is set they have to match the digits exactly.
    if (!n.counted)
        return ::testing::AssertionSuccess();
    return gmpbridge::bookkeepingexact(n);
}

} // namespace

TEST(Subtrnum, BorrowIsTakenFromTheWordAbove)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    // 2^32 is word 0 = 0 and word 1 = 1. Taking 1 from word 0 has to borrow from word 1, which
    // leaves 0xFFFFFFFF and 0.
    frommpz(x, pow2(32));
    setint(y, 1);
    EXPECT_TRUE(subtrnum(x, y));
    // subtrnum may leave the count stale, so it is renewed before the value is checked.
    recount(x);
    EXPECT_TRUE(holds(x, 0xFFFFFFFFu));

    // A borrow running through several all-zero words.
    frommpz(x, pow2(160));
    // Here 2^160 has its only bit in word 5. The borrow turns words 1 to 4 into 0xFFFFFFFF before
    // word 5 can pay for it, which gives 160 one bits.
    EXPECT_TRUE(subtrnum(x, y));
    recount(x);
    EXPECT_TRUE(holds(x, pow2(160) - 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrnum, LargerSubtrahendIsRefused)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    setint(x, 5);
    setint(y, 7);
    // A refusal returns false, sends one message and leaves both operands as they were. The form
    // with a start position keeps the same rule, hence two equal messages.
    EXPECT_FALSE(subtrnum(x, y));
    EXPECT_FALSE(subtrnum(x, y, 0));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>(2, news("wrong call on subtrnum")));
    EXPECT_TRUE(holds(x, 5));
    EXPECT_TRUE(holds(y, 7));
}

TEST(Subtrnum, EqualValuesGiveAnExactZero)
{
    RecordingSink sink;
    LocalNum x(8);
    LocalNum y(30);
    frommpz(x, mpz_class("123456789abcdef0123", 16));
    frommpz(y, mpz_class("123456789abcdef0123", 16), 12);
    // Read after loading, which may have changed the storage: the subtraction itself must not
    // resize x when the result is zero.
    const std::uint32_t size = x->size;
    EXPECT_TRUE(subtrnum(x, y));
    EXPECT_EQ(x->size, size);
    EXPECT_TRUE(holds(x, 0));
    EXPECT_EQ(x->used, 0u);
    // Zero has no highest set bit, so top is -1 and used is 0. This path leaves an exact count, so
    // no recount is needed before the checks.
    EXPECT_EQ(x->top, -1);
    EXPECT_EQ(x->counted, 1);
    EXPECT_TRUE(subtrnum(x, x)); // the same record
    EXPECT_TRUE(holds(x, 0));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrnum, StartAboveTheSubtrahendsTopWordDoesNothing)
{
    RecordingSink sink;
    LocalNum x;
    LocalNum y;
    setint(x, 1000);
    setint(y, 1);
    // The start is a bit position: 64 lies in word 2, while y has its value in word 0. Nothing is
    // left to subtract, and the call still succeeds.
    EXPECT_TRUE(subtrnum(x, y, 64));
    recount(x);
    EXPECT_TRUE(holds(x, 1000));
    EXPECT_TRUE(subtrnum(x, y, -5)); // below zero: from word 0
    recount(x);
    EXPECT_TRUE(holds(x, 999));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrnum, SubtrahendStorageMayGrowButNotItsValue)
{
    LocalNum x;
    LocalNum y;
    frommpz(x, pow2(64) + 5);
    setint(y, 0xFFFFFFFFu);
    // Asks for just the 4 bytes the value needs, fewer than x has. The subtraction then enlarges y
    // to 9 bytes, as many as 2^64 + 5 takes, and the added bytes must not change y's value.
    resize(y, 4);
    EXPECT_TRUE(subtrnum(x, y));
    EXPECT_EQ(y->size, 9u);
    EXPECT_TRUE(holds(y, 0xFFFFFFFFu));
    recount(x);
    EXPECT_TRUE(holds(x, pow2(64) + 5 - 0xFFFFFFFFu));
}

TEST(Punchthrough, TakesOneBorrowOrReportsRunningOut)
{
    RecordingSink sink;
    // Three words, low byte first: 0, 0 and 2. Taking one from the whole number makes the two low
    // words 0xFFFFFFFF and lowers the third to 1.
    std::uint8_t words[12] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_TRUE(Punchthrough(words, 3));
    const std::uint8_t expected[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(words, words + 12), std::vector<std::uint8_t>(expected, expected + 12));
    EXPECT_TRUE(sink.messages.empty());

    std::uint8_t zero[8] = {};
    // No word is above zero, so there is nothing to borrow from. A count of 0 words ends the same
    // way, whatever the array holds.
    EXPECT_FALSE(Punchthrough(zero, 2));
    EXPECT_FALSE(Punchthrough(words, 0));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>(2, news("error in Punchthrough!")));
}

TEST(Division, Table)
{
    struct Case {
        std::uint32_t d;
        std::uint32_t v;
        std::uint32_t quotient;
        std::uint32_t remainder;
        // The number of subtractions made, which is the number of one bits in the quotient: 255 /
        // 10 = 25 = 11001 in binary gives 3. It is 0 when no long division is needed: dividend
        // below or equal to the divisor, or a divisor of 1, as in 999 / 1.
        int result;
    };
    const Case cases[] = {
        {100, 10, 10, 0, 2}, {255, 10, 25, 5, 3},    {7, 10, 0, 7, 0},         {10, 10, 1, 0, 0},
        {999, 1, 999, 0, 0}, {0, 7, 0, 0, 0},        {1, 2, 0, 1, 0},          {0xFFFFFFFFu, 2, 0x7FFFFFFFu, 1, 31},
        {1024, 2, 512, 0, 1}, {1023, 1024, 0, 1023, 0}, {0xFFFFFFFFu, 0xFFFFu, 0x10001u, 0, 2}, {12, 3, 4, 0, 1},
    };
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum d;
        LocalNum v;
        LocalNum r;
        setint(d, c.d);
        setint(v, c.v);
        // An old value in r, to show that the remainder replaces it even when it is zero.
        setint(r, 12345);
        EXPECT_EQ(divnum_qqq(d, v, r), c.result) << c.d << " / " << c.v;
        EXPECT_TRUE(holds(d, c.quotient)) << c.d << " / " << c.v;
        EXPECT_TRUE(holds(r, c.remainder)) << c.d << " / " << c.v;
        EXPECT_TRUE(holds(v, c.v));

        // The modulo form works in place: m enters as the dividend and leaves as the remainder,
        // with the same return value as the division.
        LocalNum m;
        setint(m, c.d);
        EXPECT_EQ(lonumodulo_qqq(m, v), c.result) << c.d << " mod " << c.v;
        EXPECT_TRUE(holds(m, c.remainder)) << c.d << " mod " << c.v;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Division, ByZero)
{
    RecordingSink sink;
    for (std::uint32_t value : {5u, 0u}) {
        LocalNum d;
        // v is never set and so stays zero.
        LocalNum v;
        LocalNum r;
        setint(d, value);
        setint(r, 9);
        // divnum_qqq keeps the dividend and clears the remainder, whereas lonumodulo_qqq clears
        // its first operand. A dividend of 0 gets no exception, so the two rounds leave four
        // messages.
        EXPECT_EQ(divnum_qqq(d, v, r), -1);
        EXPECT_TRUE(holds(d, value));
        EXPECT_TRUE(holds(r, 0));
        EXPECT_EQ(lonumodulo_qqq(d, v), -1);
        EXPECT_TRUE(holds(d, 0));
    }
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{
                                 news("Division by 0 in divnum_qqq"), news("Division by 0 in lonumodulo_qqq"),
                                 news("Division by 0 in divnum_qqq"), news("Division by 0 in lonumodulo_qqq")}));
}

TEST(Division, RepeatedByTenGivesTheDecimalDigits)
{
    RecordingSink sink;
    LocalNum d;
    LocalNum ten;
    LocalNum r;
    setint(d, 1234);
    setint(ten, 10);
    std::vector<std::uint32_t> remainders;
    do {
        // d is replaced by its quotient, so each round strips the last digit: 1234 leaves 4 and
        // 123, then 3 and 12, then 2 and 1, then 1 and 0. A failed division has to end the test,
        // since d might never reach zero.
        ASSERT_GE(divnum_qqq(d, ten, r), 0);
        remainders.push_back(r->digits[0]);
    } while (recount(d) != 0);
    EXPECT_EQ(remainders, (std::vector<std::uint32_t>{4, 3, 2, 1}));
    EXPECT_TRUE(holds(d, 0));
}

TEST(Division, StaleBookkeepingOfTheOperandsIsCountedAfresh)
{
    RecordingSink sink;
    LocalNum d;
    LocalNum v;
    LocalNum r;
    frommpz(d, mpz_class("fedcba9876543210fedcba", 16), 5);
    frommpz(v, mpz_class("12345", 16), 5);
    // The digits really take 11 bytes with the top bit at 87. Marking the wrong figures as counted
    // makes them look valid, so a division that relied on them would see only a part of the
    // dividend.
    d->counted = 1;
    d->used = 2; // wrong on purpose: the division recounts with force
    d->top = 9;
    v->used = 1;
    v->top = 0;
    EXPECT_GT(divnum_qqq(d, v, r), 0);
    const mpz_class dd("fedcba9876543210fedcba", 16), vv("12345", 16);
    EXPECT_TRUE(holds(d, dd / vv));
    EXPECT_TRUE(holds(r, dd % vv));
    EXPECT_TRUE(sink.messages.empty());
}

// Operands of 0 to 4,096 bits and the edge patterns against GMP.
class DivisionReferee : public ::testing::Test {
protected:
    // The fixed seed makes runs repeatable, and since gtest builds a new fixture for each test,
    // the operands do not depend on which tests ran before.
    gmpbridge::Operands ops{77031};
    RecordingSink sink;
    void load(longnumber& n, const mpz_class& z) { frommpz(n, z, ops.below(9)); }
    // Runs after every test of the fixture, so none of them may cause a message.
    void TearDown() override { EXPECT_TRUE(sink.messages.empty()); }
};

TEST_F(DivisionReferee, SubtrnumBothFormsAgree)
{
    const std::vector<mpz_class> values = ops.mixed(2000, 4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        mpz_class a = values[i];
        mpz_class b = values[(i * 13 + 5) % values.size()];
        // subtrnum refuses a larger subtrahend, so the larger value has to be a.
        if (a < b)
            std::swap(a, b);
        // Also subtrahends that are shifted copies, like the division's P.
        if (i % 3 == 0 && sgn(b) > 0)
            b = b << ops.below(64);
        // The shift may have lifted b above a, so the order is restored once more.
        if (a < b)
            std::swap(a, b);
        LocalNum x;
        LocalNum y;
        load(x, a);
        load(y, b);
        ASSERT_TRUE(subtrnum(x, y));
        ASSERT_TRUE(cachehonest(x));
        recount(x);
        ASSERT_TRUE(holds(x, a - b)) << a.get_str(16) << " - " << b.get_str(16);
        ASSERT_EQ(tompz(y), b);

        // The first subtraction overwrote x, while y was just shown to be unchanged and can serve
        // again.
        load(x, a);
        // A start up to b's lowest set bit skips only zero bits: for b = 2^40 it is at most 40, in
        // word 1, and word 0 of b is zero. Zero is handled apart because mpz_scan1 then returns
        // the largest bit count, and adding 1 would wrap.
        const std::int32_t start = sgn(b) ? static_cast<std::int32_t>(ops.below(mpz_scan1(b.get_mpz_t(), 0) + 1)) : 0;
        ASSERT_TRUE(subtrnum(x, y, start));
        recount(x);
        ASSERT_TRUE(holds(x, a - b)) << a.get_str(16) << " - " << b.get_str(16) << " from " << start;
    }
}

TEST_F(DivisionReferee, DivnumAndLonumoduloAgree)
{
    std::vector<mpz_class> dividends = ops.mixed(1200, 4096);
    for (std::size_t i = 0; i < dividends.size(); ++i) {
        const mpz_class& a = dividends[i];
        mpz_class b;
        // Divisors of any length, short ones, ones up to the dividend's own length, and other
        // values from the same list.
        switch (i % 4) {
        case 0: b = ops.upto(4096); break;
        case 1: b = ops.upto(64); break;
        case 2: b = ops.upto(static_cast<unsigned>(mpz_sizeinbase(a.get_mpz_t(), 2))); break;
        default: b = dividends[(i * 31 + 7) % dividends.size()]; break;
        }
        if (sgn(b) == 0)
            b = 10 + i;
        LocalNum d;
        LocalNum v;
        LocalNum r;
        load(d, a);
        load(v, b);
        load(r, ops.upto(100));
        const mpz_class q = a / b;
        // The other cases, a <= b and b = 1, are settled without subtractions and return 0.
        const bool longcase = a > b && b != 1;
        const int expected = longcase ? static_cast<int>(mpz_popcount(q.get_mpz_t())) : 0;
        // Storage the results end with: the quotient's is sized once from
        // the operands, the remainder's is the dividend's after the first
        // subtraction made room for its top word (unless that first one took
        // all, a = b * 2^k, which only clears the digits).
        const std::uint32_t dused = d->used, dsize = d->size, vused = v->used, rsize = r->size;
        // The quotient is a single power of two, so the first subtraction already leaves zero.
        const bool onestep = longcase && a % b == 0 && mpz_popcount(q.get_mpz_t()) == 1;
        // Room up to the dividend's top word: 9 bytes used give 4 * 2 + 5 = 13, unless the storage
        // is larger already. The saved dused also serves the modulo check below, where m holds the
        // same value a.
        const auto roomfor = [&](std::uint32_t size) { return onestep ? size : std::max(size, 4 * (dused / 4) + 5); };
        const std::uint32_t roomy = roomfor(dsize);
        ASSERT_EQ(divnum_qqq(d, v, r), expected) << a.get_str(16) << " / " << b.get_str(16);
        ASSERT_TRUE(holds(d, q)) << a.get_str(16) << " / " << b.get_str(16);
        ASSERT_TRUE(holds(r, a % b)) << a.get_str(16) << " / " << b.get_str(16);
        ASSERT_EQ(tompz(v), b);
        if (longcase) {
            // A dividend of 9 bytes and a divisor of 3 give a quotient storage of 9 + 4 - 3 = 10
            // bytes.
            ASSERT_EQ(d->size, dused + 4 - vused);
            ASSERT_EQ(r->size, roomy);
        } else if (a < b) {
            // The remainder is the dividend itself and ends with the dividend's storage size,
            // while d becomes zero with at least 6 bytes.
            ASSERT_EQ(r->size, dsize);
            ASSERT_EQ(d->size, std::max(dsize, 6u));
        } else {
            // With a = b or b = 1 the remainder is zero in r's own storage, again at least 6
            // bytes.
            ASSERT_EQ(r->size, std::max(rsize, 6u));
        }

        LocalNum m;
        load(m, a);
        // load varies the storage, so m's size may differ from the one d had.
        const std::uint32_t msize = m->size;
        ASSERT_EQ(lonumodulo_qqq(m, v), expected) << a.get_str(16) << " mod " << b.get_str(16);
        ASSERT_TRUE(holds(m, a % b)) << a.get_str(16) << " mod " << b.get_str(16);
        const std::uint32_t mroomy = roomfor(msize);
        ASSERT_EQ(m->size, longcase ? mroomy : a < b ? msize : std::max(msize, 6u));
    }
}

TEST_F(DivisionReferee, EdgePatternsDivideEachOther)
{
    const std::vector<mpz_class> edges = gmpbridge::edgepatterns(700);
    for (const mpz_class& a : edges) {
        // Every third pattern serves as divisor, to limit the number of pairs. None of them may be
        // zero, or the division would return -1 and fail the check below.
        for (std::size_t j = 1; j < edges.size(); j += 3) {
            const mpz_class& b = edges[j];
            LocalNum d;
            LocalNum v;
            LocalNum r;
            load(d, a);
            load(v, b);
            ASSERT_GE(divnum_qqq(d, v, r), 0);
            ASSERT_TRUE(holds(d, a / b)) << a.get_str(16) << " / " << b.get_str(16);
            ASSERT_TRUE(holds(r, a % b)) << a.get_str(16) << " / " << b.get_str(16);
        }
    }
}
