// The integer square root: the edge cases with their messages, GMP's
// mpz_sqrt as the referee on random values, squares and their neighbours,
// and the self-check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numtheory/referee.h"
#include "numtheory/root.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;

namespace {

mpz_class isqrt(const mpz_class& z)
{
    mpz_class r;
    mpz_sqrt(r.get_mpz_t(), z.get_mpz_t());
    return r;
}

// trueroot of z against GMP: the root, exact bookkeeping, the result, and no
// message (zero alone has resize's warning of its own).
::testing::AssertionResult rootagrees(const mpz_class& z, std::uint32_t spare)
{
    LocalNum n(8);
    frommpz(n, z, spare);
    RecordingSink sink;
    const bool exact = trueroot(n);
    const mpz_class root = isqrt(z);
    if (::testing::AssertionResult held = holds(n, root); !held)
        return held << " for the root of 0x" << z.get_str(16);
    if (exact != (root * root == z))
        return ::testing::AssertionFailure() << "result " << exact << " for 0x" << z.get_str(16);
    if (sink.messages.size() != (z == 0 ? 1u : 0u))
        return ::testing::AssertionFailure() << "message " << sink.messages[0].text << " for 0x" << z.get_str(16);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Trueroot, EdgeCases)
{
    struct Case {
        mpz_class value;
        mpz_class root;
        bool exact;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {0, 0, true, {"warning: longnum of length 0 \ndoes not make sense!"}},
        {1, 1, true, {}},
        {2, 1, false, {}},
        {3, 1, false, {}},
        {4, 2, true, {}},
        {8, 2, false, {}},
        {9, 3, true, {}},
        {10, 3, false, {}},
        {255, 15, false, {}},
        {256, 16, true, {}},
        {pow2(64), pow2(32), true, {}},
        {pow2(64) - 1, pow2(32) - 1, false, {}},
        {pow2(64) + 1, pow2(32), false, {}},
        {(pow2(32) + 1) * (pow2(32) + 1) - 1, pow2(32), false, {}},
    };
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 2);
        RecordingSink sink;
        EXPECT_EQ(trueroot(n), c.exact) << c.value.get_str();
        EXPECT_TRUE(holds(n, c.root)) << c.value.get_str();
        EXPECT_EQ(sink.messages, newsonly(c.messages)) << c.value.get_str();
    }
}

TEST(Trueroot, AgreesWithGmpOnRandomValuesSquaresAndNeighbours)
{
    Operands ops(21);
    const std::vector<mpz_class> edges = gmpbridge::edgepatterns(4096);
    for (const mpz_class& z : edges)
        ASSERT_TRUE(rootagrees(z, ops.below(4)));
    for (int i = 0; i < 1500; ++i) {
        const unsigned bits = referee::skewedbits(ops, 4096);
        const mpz_class z = referee::valueof(ops, bits, edges);
        ASSERT_TRUE(rootagrees(z, ops.below(4)));
        // A square of half the length, and one on either side of it.
        const mpz_class r = referee::valueof(ops, bits / 2, edges);
        const mpz_class square = r * r;
        ASSERT_TRUE(rootagrees(square, ops.below(4)));
        ASSERT_TRUE(rootagrees(square + 1, 0));
        if (square > 0) {
            ASSERT_TRUE(rootagrees(square - 1, 0));
        }
    }
}

TEST(Trueroot, BeyondTheFloatingRangeStartsFromTheLowHalf)
{
    // More than 2048 bytes: no long double holds the value.
    Operands ops(22);
    for (int i = 0; i < 3; ++i) {
        const mpz_class r = ops.exactbits(8220 + ops.below(200));
        ASSERT_TRUE(rootagrees(r * r, 0));
        ASSERT_TRUE(rootagrees(r * r + r, 0));
        ASSERT_TRUE(rootagrees(r * r - 1, 0));
    }
}

TEST(Roottest, FindsTheRootAndSaysSo)
{
    RecordingSink sink;
    EXPECT_TRUE(roottest());
    EXPECT_EQ(sink.messages, newsonly({"trueroot found :-))  ", "calculated correctly"}));
}

TEST(Trueroot, AStartOfZeroIsReportedByTheDivisionAndTheSearchGoesOn)
{
    // Beyond the floating range with all low-half bytes zero: the start is
    // zero, the first Newton step divides by it.
    const mpz_class z = pow2(8 * 2052) + (pow2(8 * 1027) << 8);
    LocalNum n(8);
    frommpz(n, z);
    RecordingSink sink;
    EXPECT_EQ(trueroot(n), false);
    EXPECT_TRUE(holds(n, isqrt(z)));
    EXPECT_EQ(sink.messages, newsonly({"Division by 0 in divnum_qqq"}));
}
