// The divisions by partial-quotient estimates: the edge cases with their
// results and messages, and GMP as the referee of quotient and remainder on
// random and edge-pattern operands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "numtheory/divide.h"
#include "numtheory/referee.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;

namespace {

unsigned bitsof(const mpz_class& z)
{
    return z == 0 ? 0 : static_cast<unsigned>(mpz_sizeinbase(z.get_mpz_t(), 2));
}

struct Division {
    mpz_class a;
    mpz_class b;
};

// Dividends and divisors: edge patterns against each other, then random
// pairs of skewed lengths (the divisor often much shorter).
std::vector<Division> divisions(std::uint64_t seed, int count)
{
    Operands ops(seed);
    std::vector<Division> out;
    const std::vector<mpz_class> edges = gmpbridge::edgepatterns(600);
    for (std::size_t i = 0; i < edges.size(); i += 3)
        for (std::size_t j = 1; j < edges.size(); j += 5)
            out.push_back({edges[i], edges[j]});
    while (static_cast<int>(out.size()) < count) {
        const mpz_class a = referee::valueof(ops, referee::skewedbits(ops, 4096), edges);
        mpz_class b = referee::valueof(ops, referee::skewedbits(ops, ops.below(3) ? 128 : 4096), edges);
        if (b == 0)
            b = 1 + ops.below(1000);
        out.push_back({a, b});
        if (ops.below(8) == 0)
            out.push_back({a * b + ops.below(3), b}); // a multiple of b and its neighbours
    }
    return out;
}

mpz_class quotient(const Division& d)
{
    mpz_class q;
    mpz_tdiv_q(q.get_mpz_t(), d.a.get_mpz_t(), d.b.get_mpz_t());
    return q;
}

} // namespace

TEST(Lonumodulo, EdgeCases)
{
    struct Case {
        mpz_class a, b, rest;
        int result;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {1000, 7, 6, 1, {}},
        {7, 7, 0, 1, {}},
        {5, 7, 5, 0, {}},
        {0, 7, 0, 0, {}},
        {5, 0, 5, -1, {"div by 0 rejected"}},
        {256, 2, 0, 1, {}},
        {pow2(64), pow2(64) - 1, 1, 1, {}},
        {pow2(64) - 1, pow2(32) + 1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        LocalNum a(8), b(8);
        frommpz(a, c.a, 2);
        frommpz(b, c.b, 2);
        RecordingSink sink;
        EXPECT_EQ(lonumodulo(a, b), c.result) << c.a << " mod " << c.b;
        EXPECT_TRUE(holds(a, c.rest)) << c.a << " mod " << c.b;
        EXPECT_TRUE(holds(b, c.b));
        EXPECT_EQ(sink.messages, newsonly(c.messages));
    }
}

TEST(DivnumQq, EdgeCases)
{
    struct Case {
        mpz_class a, b, q, r;
        bool result;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {1000, 7, 142, 6, true, {}},
        {7, 7, 1, 0, true, {}},
        {5, 7, 0, 5, true, {}},
        {0, 7, 0, 0, true, {}},
        {14, 7, 2, 0, true, {}}, // the last pass leaves the divisor itself
        {5, 0, 5, 99, false, {"div by 0 rejected"}},
        {pow2(100), 1, pow2(100), 0, true, {}},
        {pow2(100) - 1, pow2(50), pow2(50) - 1, pow2(50) - 1, true, {}},
    };
    for (const Case& c : cases) {
        LocalNum a(8), b(8), r(8);
        frommpz(a, c.a, 2);
        frommpz(b, c.b, 2);
        setint(r, 99);
        RecordingSink sink;
        EXPECT_EQ(divnum_qq(a, b, r), c.result) << c.a << " / " << c.b;
        EXPECT_TRUE(holds(a, c.q)) << c.a << " / " << c.b;
        EXPECT_TRUE(holds(r, c.r)) << c.a << " / " << c.b;
        EXPECT_EQ(sink.messages, newsonly(c.messages));
    }
}

namespace {

std::uint32_t failingsize = 0;

void* failingallocator(void* block, std::size_t bytes)
{
    if (bytes == failingsize)
        return nullptr;
    return std::realloc(block, bytes);
}

} // namespace

TEST(DivnumQq, ARemainderThatCannotGrowIsAMemoryError)
{
    LocalNum a(8), b(8), r(8);
    frommpz(a, pow2(3000) + 12345, 11);
    setint(b, 7);
    failingsize = a->size;
    const digitallocator previous = setdigitallocator(failingallocator);
    RecordingSink sink;
    const bool done = divnum_qq(a, b, r);
    setdigitallocator(previous);
    EXPECT_FALSE(done);
    EXPECT_TRUE(holds(a, pow2(3000) + 12345));
    EXPECT_EQ(sink.messages, newsonly({"resize error", "memerror"}));
}

TEST(Divwords, EdgeCasesWithTheirPassCounts)
{
    struct Case {
        mpz_class a, b, q, r;
        int passes;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {1000, 7, 142, 6, 3, {}},
        {pow2(40) + 5, pow2(40) + 1, 1, 4, 1, {}}, // the first estimate is zero and counts as one
        {7, 7, 1, 0, 0, {}},
        {5, 7, 0, 5, 0, {}},
        {0, 7, 0, 0, 0, {}},
        {14, 7, 2, 0, 2, {}},   // one pass, and one more for the remainder equal to b
        {256, 2, 128, 0, 6, {}}, // estimates 85, 28, 10, 3, 1, then the divisor is left
        {pow2(64), 1, pow2(64), 0, 65, {}}, // d = 2: one bit a pass, down to a = b
        // A zero divisor is refused; a and r stay as they are.
        {5, 0, 5, 99, -1, {"div by 0 rejected"}},
        {0, 0, 0, 99, -1, {"div by 0 rejected"}},
    };
    for (const Case& c : cases) {
        LocalNum a(8), b(8), r(8);
        frommpz(a, c.a, 2);
        frommpz(b, c.b, 2);
        setint(r, 99);
        RecordingSink sink;
        EXPECT_EQ(divwords(a, b, r), c.passes) << c.a << " / " << c.b;
        EXPECT_TRUE(holds(a, c.q)) << c.a << " / " << c.b;
        EXPECT_TRUE(holds(r, c.r)) << c.a << " / " << c.b;
        EXPECT_EQ(sink.messages, newsonly(c.messages));
    }
}

TEST(Divisions, AgreeWithGmp)
{
    for (const Division& d : divisions(31, 2500)) {
        const mpz_class q = quotient(d);
        const mpz_class rest = d.a - q * d.b;
        const std::string what = "0x" + d.a.get_str(16) + " / 0x" + d.b.get_str(16);
        RecordingSink sink;
        {
            LocalNum a(8), b(8);
            frommpz(a, d.a, 1);
            frommpz(b, d.b, 3);
            EXPECT_EQ(lonumodulo(a, b), d.a >= d.b ? 1 : 0) << what;
            ASSERT_TRUE(holds(a, rest)) << what;
            ASSERT_TRUE(holds(b, d.b)) << what;
        }
        {
            LocalNum a(8), b(8), r(8);
            frommpz(a, d.a, 2);
            frommpz(b, d.b);
            ASSERT_TRUE(divnum_qq(a, b, r)) << what;
            ASSERT_TRUE(holds(a, q)) << what;
            ASSERT_TRUE(holds(r, rest)) << what;
        }
        {
            LocalNum a(8), b(8), r(8);
            frommpz(a, d.a);
            frommpz(b, d.b, 1);
            const int passes = divwords(a, b, r);
            ASSERT_TRUE(holds(a, q)) << what;
            ASSERT_TRUE(holds(r, rest)) << what;
            ASSERT_TRUE(holds(b, d.b)) << what;
            // A divisor of 16 bits or more gives about 15 quotient bits a
            // pass, and a few more at the end; a shorter one b gains the
            // bits of b + 1.
            if (d.a > d.b) {
                EXPECT_GE(passes, 1) << what;
                const unsigned perpass = d.b >= 0x10000 ? 13 : 1;
                EXPECT_LE(passes, static_cast<int>(bitsof(q) / perpass + 4)) << what;
            } else {
                EXPECT_EQ(passes, 0) << what;
            }
        }
        ASSERT_TRUE(sink.messages.empty()) << what;
    }
}
