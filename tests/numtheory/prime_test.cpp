// The primality test. The random bases come from the C library's rand(), so
// a test that seeds it knows each base in advance and can hold every round
// against a Miller-Rabin round of its own with the same base.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "numtheory/prime.h"
#include "referee.h"

using namespace referee;

namespace {

// The only message the test may show: the generator's one warning of a run.
::testing::AssertionResult onlyrandomwarning(const RecordingSink& sink)
{
    for (const RecordedMessage& m : sink.messages) {
        if (!(m == news("Warning, using weak random numbers")))
            return ::testing::AssertionFailure() << "message " << m.caption << " " << m.text;
    }
    return ::testing::AssertionSuccess();
}

std::uint32_t usedbytes(const mpz_class& n)
{
    return sgn(n) == 0 ? 0 : static_cast<std::uint32_t>((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8);
}

// The base that isp draws next for n: numbers of L random bytes (low byte
// first; all zero bytes count as 1), L = used bytes of n less one but at
// least one, until one is below n.
mpz_class nextbase(const mpz_class& n)
{
    const std::uint32_t used = usedbytes(n);
    const std::uint32_t length = used > 1 ? used - 1 : 1;
    for (;;) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(std::rand());
        mpz_class a;
        mpz_import(a.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
        if (a == 0)
            a = 1;
        if (a < n)
            return a;
    }
}

// One Miller-Rabin round for odd n >= 3 with the base a.
bool strongprobableprime(const mpz_class& n, const mpz_class& a)
{
    mpz_class d = n - 1;
    unsigned s = 0;
    while (mpz_even_p(d.get_mpz_t())) {
        d /= 2;
        ++s;
    }
    mpz_class y = powm(a, d, n);
    if (y == 1 || y == n - 1)
        return true;
    for (unsigned j = 1; j < s; ++j) {
        y = mod(y * y, n);
        if (y == 1)
            return false;
        if (y == n - 1)
            return true;
    }
    return false;
}

} // namespace

TEST(Isp, DecidesWithoutABaseForSmallAndEvenNumbers)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t n;
        bool prime;
    };
    const Case table[] = {{0, false}, {1, false}, {2, true}, {4, false}, {1000000, false}, {256, false}};
    for (const Case& c : table) {
        LocalNum n(8);
        setint(n, c.n);
        std::srand(5);
        EXPECT_EQ(isp(n), c.prime) << c.n;
        const int next = std::rand();
        std::srand(5);
        EXPECT_EQ(next, std::rand()) << c.n << ": a base was drawn";
        EXPECT_TRUE(holds(n, c.n));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Isp, SmallPrimesPassForEveryBase)
{
    RecordingSink sink;
    for (std::uint32_t p : {3u, 5u, 7u, 13u, 251u, 257u, 65537u}) {
        for (unsigned seed = 1; seed <= 60; ++seed) {
            std::srand(seed);
            LocalNum n(8);
            setint(n, p);
            EXPECT_TRUE(isp(n)) << p << " seed " << seed;
            EXPECT_TRUE(holds(n, p));
        }
    }
    EXPECT_TRUE(onlyrandomwarning(sink));
}

TEST(Isp, NineFailsUnlessTheBaseIsOneOrEight)
{
    RecordingSink sink;
    int passed = 0, failed = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::srand(seed);
        const mpz_class base = nextbase(9);
        std::srand(seed);
        LocalNum n(8);
        setint(n, 9);
        const bool r = isp(n);
        EXPECT_EQ(r, base == 1 || base == 8) << "seed " << seed << " base " << base.get_str();
        (r ? passed : failed)++;
        EXPECT_TRUE(holds(n, 9));
    }
    EXPECT_GT(passed, 0);
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(onlyrandomwarning(sink));
}

TEST(Isp, EachRoundIsTheMillerRabinRoundOfItsBase)
{
    // Odd numbers of 2 to 512 bits, many of them composites with liars
    // (products of two primes, Carmichael numbers), held against the same
    // round with the predicted base. n keeps its value and bookkeeping.
    RecordingSink sink;
    Operands rng(0x5eed0301);
    int liars = 0;
    for (int i = 0; i < 3000; ++i) {
        mpz_class n;
        const unsigned kind = rng.below(4);
        if (kind == 0) {
            n = primeof(rng, 2 + rng.below(i < 2800 ? 64 : 512));
        } else if (kind == 1) {
            n = primeof(rng, 2 + rng.below(24)) * primeof(rng, 2 + rng.below(24));
        } else {
            n = rng.exactbits(2 + rng.below(i < 2800 ? 96 : 512));
        }
        if (mpz_even_p(n.get_mpz_t()))
            n += 1;
        if (n < 3)
            n = 3;
        const unsigned seed = static_cast<unsigned>(rng.next());
        std::srand(seed);
        const mpz_class base = nextbase(n);
        const bool expected = strongprobableprime(n, base);
        std::srand(seed);
        LocalNum x(8);
        load(x, n, rng);
        ASSERT_EQ(isp(x), expected) << show("n", n) << show(" base", base);
        ASSERT_TRUE(holds(x, n));
        if (expected && mpz_probab_prime_p(n.get_mpz_t(), 30) == 0)
            ++liars;
    }
    EXPECT_GT(liars, 0) << "no composite passed a round: the liars are not covered";
    EXPECT_TRUE(onlyrandomwarning(sink));
}

TEST(Isprime, TrialDivisionAloneWithoutRounds)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t n;
        int rounds;
        bool prime;
    };
    const Case table[] = {
        {211, 0, true},   {1009, 0, true},  {221, 0, false}, {0, 5, false},    {1, 5, false},
        {2, 5, true},     {3, 5, true},     {199, 5, true},  {200, 5, false},  {997, -3, true},
        {47053, 20, false}, // 211 * 223: no prime below 200 divides it
        {47053, 0, true},   // so the trial division alone lets it pass
    };
    for (const Case& c : table) {
        std::srand(11);
        LocalNum n(8);
        setint(n, c.n);
        EXPECT_EQ(isprime(n, c.rounds), c.prime) << c.n << " rounds " << c.rounds;
        EXPECT_TRUE(holds(n, c.n));
    }
    EXPECT_TRUE(onlyrandomwarning(sink));
}

TEST(Isprime, RejectsCarmichaelNumbersAndStrongPseudoprimes)
{
    RecordingSink sink;
    const char* composites[] = {
        "56052361",            // 211 * 421 * 631
        "118901521",           // 271 * 541 * 811
        "172947529",           // 307 * 613 * 919
        "3825123056546413051", // strong pseudoprime to the bases 2 to 37
        "318665857834031151167461", "7999252175582851", "3317044064679887385961981",
    };
    for (unsigned seed : {1u, 2u, 3u, 1234u}) {
        std::srand(seed);
        for (const char* text : composites) {
            const mpz_class z = fromstring(text);
            LocalNum n(8);
            gmpbridge::frommpz(n, z);
            EXPECT_FALSE(isprime(n, 20)) << text << " seed " << seed;
            EXPECT_TRUE(holds(n, z));
        }
    }
    EXPECT_TRUE(onlyrandomwarning(sink));
}

TEST(Isprime, AgreesWithGmpOnRandomOddNumbers)
{
    // Composites mostly fail the trial division or the first round; each
    // prime costs all 20 rounds, so the primes are fewer at larger sizes.
    RecordingSink sink;
    Operands rng(0x5eed0302);
    std::srand(7);
    struct Size {
        unsigned low, high;
        int odd, primes;
    };
    const Size sizes[] = {{16, 64, 3000, 300}, {65, 256, 400, 20}, {257, 512, 80, 2}, {513, 1023, 30, 0}, {1024, 1024, 0, 1}};
    for (const Size& s : sizes) {
        for (int i = 0; i < s.odd + s.primes; ++i) {
            const unsigned bits = s.low + rng.below(s.high - s.low + 1);
            mpz_class n = i < s.primes ? primeof(rng, bits) : rng.exactbits(bits);
            if (mpz_even_p(n.get_mpz_t()))
                n += 1;
            const bool prime = mpz_probab_prime_p(n.get_mpz_t(), 40) > 0;
            LocalNum x(8);
            load(x, n, rng);
            ASSERT_EQ(isprime(x, 20), prime) << show("n", n);
            ASSERT_TRUE(holds(x, n));
        }
    }
    EXPECT_TRUE(onlyrandomwarning(sink));
}
