// The Montgomery engine: its row kernels against the plain row, its products,
// squares and conversions against GMP for both kernels, and the powers built
// on it (sliding window, even moduli, constant time) against mpz_powm.
#include <gtest/gtest.h>

#include <vector>

#include "longnumber/estimate.h"
#include "longnumber/limbs.h"
#include "numtheory/expmod.h"
#include "numtheory/montgomery.h"
#include "referee.h"

using namespace referee;
using gmpbridge::pow2;
using montgomery::limb;

namespace {

// Lowest limb first, as the engine takes its operands. The value must fit in n limbs, since
// mpz_export writes as many words as z needs and is not told the length of the vector. 2^64 with n
// = 3 becomes {0, 1, 0}.
std::vector<limb> limbsof(const mpz_class& z, std::uint32_t n)
{
    // mpz_export writes just the significant limbs, so the zero fill supplies the upper ones, and
    // all of them when z is zero.
    std::vector<limb> out(n, 0);
    size_t count = 0;
    if (sgn(z) != 0)
        mpz_export(out.data(), &count, -1, sizeof(limb), 0, 0, z.get_mpz_t());
    return out;
}

// The inverse of limbsof. Zero limbs on top do no harm, because mpz_import normalises the number,
// so a result compares equal to GMP's whatever its length.
mpz_class valueof(const limb* l, std::uint32_t n)
{
    mpz_class z;
    mpz_import(z.get_mpz_t(), n, -1, sizeof(limb), 0, 0, l);
    return z;
}

// Every kernel the processor has; restores the automatic choice.
std::vector<montgomery::kernel> kernels()
{
    // These two are listed without asking. Each of the others joins when usekernel answers with
    // the very kernel requested; a different answer means the request was not met, and listing it
    // would run another kernel under the wrong name.
    std::vector<montgomery::kernel> out{montgomery::kernel::portable, montgomery::kernel::split};
    for (montgomery::kernel k : {montgomery::kernel::automatic, montgomery::kernel::mulx, montgomery::kernel::fused,
                                 montgomery::kernel::fusedloop, montgomery::kernel::split2,
                                 montgomery::kernel::rows}) {
        if (montgomery::usekernel(k) == k)
            out.push_back(k);
    }
    // The probing above changes the setting that later calls use, so it has to be put back before
    // a test starts.
    montgomery::usekernel(montgomery::kernel::automatic);
    return out;
}

// Selects a kernel for one round of a test. The destructor matters because a failing ASSERT
// returns from the test at once, and later tests must not inherit the kernel. It goes back to
// automatic rather than to the previous choice, so scopes should not be nested.
struct KernelScope {
    explicit KernelScope(montgomery::kernel k) { montgomery::usekernel(k); }
    ~KernelScope() { montgomery::usekernel(montgomery::kernel::automatic); }
};

// Odd moduli of n limbs: random, all-ones limbs, just above and below a limb
// boundary, one limb set over zero limbs, small.
std::vector<mpz_class> oddmoduli(Operands& rng, std::uint32_t n)
{
    // The moduli have to be odd with a non-zero top limb, or setup refuses them. Shortening by at
    // most 62 bits keeps the top limb occupied: with n = 1 at least 2 bits remain, and the forced
    // low bit makes that 3, not the refused 1.
    const unsigned bits = 64 * n;
    std::vector<mpz_class> out{rng.exactbits(bits) | 1, rng.exactbits(bits - rng.below(63)) | 1, pow2(bits) - 1,
                               pow2(bits - 1) + 1};
    // With one limb these two would not qualify: 2^0 + 1 is 2, which is even, and 2^64 - 2^0 + 1
    // is 2^64, which needs a second limb.
    if (n > 1) {
        out.push_back(pow2(bits - 64) + 1);              // just above a limb boundary
        out.push_back(pow2(bits) - pow2(bits - 64) + 1); // an all-ones top limb over zeros
    }
    if (n == 1) {
        // The smallest modulus that setup accepts, as 1 and even values are refused.
        out.push_back(3);
        out.push_back(0xFFFFFFFFFFFFFFC5u); // the largest 64-bit prime
    }
    return out;
}

} // namespace

// Checks the single step r := r + v * u, limb by limb with the carry out returned, apart from any
// modulus. A fault here would otherwise show up only as a wrong product. Length 0 is included, so
// a kernel must cope with an empty row.
TEST(MontgomeryRow, KernelsMatchThePlainRow)
{
    Operands rng(0x5eed0401);
    for (montgomery::kernel k : kernels()) {
        KernelScope scope(k);
        for (std::uint32_t n = 0; n <= 70; ++n) {
            for (int i = 0; i < 20; ++i) {
                std::vector<limb> r(n), v(n);
                // All ones in r, v and u give the longest carry chain. With B = 2^64 the sum is
                // (B^n - 1) + (B^n - 1)(B - 1) = B^(n+1) - B, so for n > 0 the lowest limb becomes
                // 0, the others stay all ones and the carry out is B - 1.
                const bool ones = i % 4 == 0;
                for (std::uint32_t j = 0; j < n; ++j) {
                    r[j] = ones ? ~limb{0} : rng.next();
                    v[j] = ones ? ~limb{0} : rng.next();
                }
                // Half of the rounds use the largest multiplier; in the others the shift by 0 to
                // 63 bits spreads it over all magnitudes, small ones included.
                const limb u = ones || i % 4 == 1 ? ~limb{0} : rng.next() >> rng.below(64);
                // Both rows add into their first argument, so the reference needs its own copy,
                // taken before either runs.
                std::vector<limb> expected = r;
                const limb c = montgomery::addmul1_reference(expected.data(), v.data(), n, u);
                ASSERT_EQ(montgomery::addmul1(r.data(), v.data(), n, u), c) << "n " << n;
                ASSERT_EQ(r, expected) << "n " << n;
            }
        }
    }
}

// Checks the constants that setup derives first, then the operations that rest on them, so that a
// failure points to the earliest wrong step. Operands are kept below m throughout.
TEST(MontgomeryModulus, SetupProductSquareAndConversionsAgreeWithGmp)
{
    Operands rng(0x5eed0402);
    for (montgomery::kernel k : kernels()) {
        KernelScope scope(k);
        // The sizes are 1 to 9, then 16, 23, 30, 37 and 44: each short length, then steps of 7
        // that mix even and odd limb counts.
        for (std::uint32_t n = 1; n <= 64; n += (n < 9 ? 1 : n < 40 ? 7 : 24)) {
            for (const mpz_class& m : oddmoduli(rng, n)) {
                const std::vector<limb> ml = limbsof(m, n);
                montgomery::modulus mont;
                ASSERT_TRUE(mont.setup(ml.data(), n)) << show("m", m);
                // The Montgomery radix R = 2^(64n). It has an inverse because m is odd, and a
                // Montgomery product is a * b * R^-1 mod m, which is what rinv serves to predict.
                const mpz_class r = pow2(64 * n);
                mpz_class rinv;
                mpz_invert(rinv.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t());
                // one() is 1 in Montgomery form, R mod m. rsquare() is the factor that carries a
                // number into that form, since a * R^2 * R^-1 = a * R.
                ASSERT_EQ(valueof(mont.one(), n), mod(r, m)) << show("m", m);
                ASSERT_EQ(valueof(mont.rsquare(), n), mod(r * r, m)) << show("m", m);
                // inverse() is the negated inverse of the lowest limb modulo 2^64, so the product
                // must be -1, all ones. For m = 3 it is 0x5555555555555555. This is what lets a
                // reduction step clear the lowest limb.
                ASSERT_EQ(static_cast<limb>(mont.inverse() * ml[0]), ~limb{0}) << show("m", m);

                // All of these are below m even for the smallest modulus, 3, where they collapse
                // to 0, 1 and 2.
                const mpz_class edges[] = {0, 1, 2, m - 1, m - 2, m >> 1, (m >> 1) + 1};
                for (int i = 0; i < 16; ++i) {
                    const mpz_class a = i < 7 ? edges[i] : mod(rng.runs(64 * n), m);
                    // The first seven rounds pair each edge with a random b. After that a is
                    // random, and b is an edge again except in rounds 9, 12 and 15, where both are
                    // random.
                    const mpz_class b = i < 7 ? mod(rng.exactbits(64 * n), m) : i % 3 ? edges[i % 7] : mod(rng.runs(64 * n), m);
                    std::vector<limb> al = limbsof(a, n), bl = limbsof(b, n), out(n);
                    mont.mul(out.data(), al.data(), bl.data());
                    ASSERT_EQ(valueof(out.data(), n), mod(a * b * rinv, m)) << show("m", m) << show(" a", a) << show(" b", b);
                    mont.sqr(out.data(), al.data());
                    ASSERT_EQ(valueof(out.data(), n), mod(a * a * rinv, m)) << show("m", m) << show(" a", a);
                    mont.tomont(out.data(), al.data());
                    ASSERT_EQ(valueof(out.data(), n), mod(a * r, m));
                    // Output and input are the same array here, so the way back is also tested in
                    // place; it must return a itself.
                    mont.frommont(out.data(), out.data());
                    ASSERT_EQ(valueof(out.data(), n), a);
                    // In place.
                    mont.mul(al.data(), al.data(), bl.data());
                    // The product overwrites al, so the square that follows works on bl, which
                    // still holds b.
                    ASSERT_EQ(valueof(al.data(), n), mod(a * b * rinv, m));
                    mont.sqr(bl.data(), bl.data());
                    ASSERT_EQ(valueof(bl.data(), n), mod(b * b * rinv, m));
                }
            }
        }
    }
}

// On a processor with neither fused kernel the loop passes over all kernels and the test succeeds
// without checking anything.
TEST(MontgomeryModulus, FusedKernelsAtTheirUnrolledSizes)
{
    // The unrolled passes (8 to 64 limbs) and the loop beside them (4, 12,
    // 20, 40): products and squares against GMP, with operands whose limbs
    // are all ones, m - 1 (the largest carries), runs of bits and random.
    Operands rng(0x5eed0407);
    for (montgomery::kernel k : kernels()) {
        if (k != montgomery::kernel::fused && k != montgomery::kernel::fusedloop)
            continue;
        KernelScope scope(k);
        for (std::uint32_t n : {4u, 8u, 12u, 16u, 20u, 32u, 40u, 48u, 64u}) {
            for (const mpz_class& m : oddmoduli(rng, n)) {
                const std::vector<limb> ml = limbsof(m, n);
                montgomery::modulus mont;
                ASSERT_TRUE(mont.setup(ml.data(), n));
                mpz_class rinv;
                const mpz_class r = pow2(64 * n);
                mpz_invert(rinv.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t());
                for (int i = 0; i < 6; ++i) {
                    // Round 0 squares m - 1, which is -1 mod m, so the expected product is R^-1
                    // itself. Round 2 has b = 1, which leaves little more than the reduction at
                    // work.
                    const mpz_class a = i == 0 ? m - 1 : i == 1 ? mod(pow2(64 * n) - 1, m) : mod(rng.runs(64 * n), m);
                    const mpz_class b = i == 0 ? m - 1 : i == 2 ? mpz_class(1) : mod(rng.exactbits(64 * n), m);
                    std::vector<limb> al = limbsof(a, n), bl = limbsof(b, n), out(n);
                    mont.mul(out.data(), al.data(), bl.data());
                    ASSERT_EQ(valueof(out.data(), n), mod(a * b * rinv, m)) << "n " << n << show(" m", m);
                    mont.sqr(out.data(), al.data());
                    ASSERT_EQ(valueof(out.data(), n), mod(a * a * rinv, m)) << "n " << n << show(" m", m);
                    mont.sqr(al.data(), al.data());
                    ASSERT_EQ(valueof(al.data(), n), mod(a * a * rinv, m)) << "n " << n;
                }
            }
        }
    }
}

TEST(MontgomeryModulus, SplitKernelsAtEverySize)
{
    // Limbs' product or square and a separate reduction, at every size from
    // 1 to 64 limbs (the two-limb reduction in its unrolled and looped sizes
    // and the row reduction for the rest; the whole-unrolled rows at every
    // length from 0 to 64, inlined at 16, 24, 32, 48 and 64 limbs), under
    // both forms of limbs' rows,
    // with the edge operands: 0, 1, m - 1, all-ones limbs reduced, runs.
    Operands rng(0x5eed0408);
    std::vector<limbs::kernel> rows{limbs::kernel::plain};
    if (limbs::haveadx())
        rows.push_back(limbs::kernel::adx);
    // The form of limbs' rows is a setting apart from the Montgomery kernel and KernelScope does
    // not touch it, so it is remembered here and put back at the end.
    const limbs::kernel before = limbs::usedkernel();
    for (montgomery::kernel k : {montgomery::kernel::split, montgomery::kernel::split2, montgomery::kernel::rows}) {
        if (montgomery::usekernel(k) != k)
            continue;
        KernelScope scope(k);
        for (limbs::kernel row : rows) {
            ASSERT_TRUE(limbs::setkernel(row));
            for (std::uint32_t n = 1; n <= 64; ++n) {
                for (const mpz_class& m : oddmoduli(rng, n)) {
                    const std::vector<limb> ml = limbsof(m, n);
                    montgomery::modulus mont;
                    // Setup runs anew for each pairing of kernel and row form, so the constants it
                    // computes are tested under that pairing too.
                    ASSERT_TRUE(mont.setup(ml.data(), n));
                    const mpz_class r = pow2(64 * n);
                    ASSERT_EQ(valueof(mont.rsquare(), n), mod(r * r, m)) << "n " << n << show(" m", m);
                    mpz_class rinv;
                    mpz_invert(rinv.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t());
                    const mpz_class edges[] = {0, 1, m - 1, mod(pow2(64 * n) - 1, m), mod(rng.runs(64 * n), m),
                                               mod(rng.exactbits(64 * n), m)};
                    for (std::size_t i = 0; i < std::size(edges); ++i) {
                        const mpz_class& a = edges[i];
                        // Two places on, so the pairs are 0 with m - 1, 1 with the reduced
                        // all-ones value, m - 1 with runs, all-ones with random, runs with 0 and
                        // random with 1.
                        const mpz_class& b = edges[(i + 2) % std::size(edges)];
                        std::vector<limb> al = limbsof(a, n), bl = limbsof(b, n), out(n);
                        mont.mul(out.data(), al.data(), bl.data());
                        ASSERT_EQ(valueof(out.data(), n), mod(a * b * rinv, m)) << "n " << n << show(" m", m) << show(" a", a) << show(" b", b);
                        // The same array as both factors: a product must allow its inputs to
                        // coincide and must agree with the square below.
                        mont.mul(out.data(), al.data(), al.data());
                        ASSERT_EQ(valueof(out.data(), n), mod(a * a * rinv, m)) << "n " << n << show(" m", m) << show(" a", a);
                        mont.sqr(out.data(), al.data());
                        ASSERT_EQ(valueof(out.data(), n), mod(a * a * rinv, m)) << "n " << n << show(" m", m) << show(" a", a);
                        // The operand was not converted first, so the result is a * R^-1, the bare
                        // reduction of a single-length number.
                        mont.frommont(out.data(), al.data());
                        ASSERT_EQ(valueof(out.data(), n), mod(a * rinv, m)) << "n " << n << show(" m", m) << show(" a", a);
                        mont.sqr(al.data(), al.data());
                        ASSERT_EQ(valueof(al.data(), n), mod(a * a * rinv, m)) << "n " << n;
                    }
                }
            }
        }
    }
    limbs::setkernel(before);
}

// The values are 2^64 + 4, 1, 0, the odd 3 with an empty top limb, and no limbs at all. After
// nothing but refusals the object still reports a length of 0.
TEST(MontgomeryModulus, RefusesEvenZeroAndOne)
{
    montgomery::modulus mod;
    const limb even[] = {4, 1}, one[] = {1}, zero[] = {0}, lowzero[] = {3, 0};
    EXPECT_FALSE(mod.setup(even, 2));
    EXPECT_FALSE(mod.setup(one, 1));
    EXPECT_FALSE(mod.setup(zero, 1));
    EXPECT_FALSE(mod.setup(lowzero, 2)); // the top limb must be non-zero
    EXPECT_FALSE(mod.setup(one, 0));
    EXPECT_EQ(mod.limbs(), 0u);
}

namespace {

// expmodul against mpz_powm with its result, the storage of the power
// (used(m) + 8 bytes) and the unchanged exponent and modulus.
::testing::AssertionResult powercheck(const mpz_class& a, const mpz_class& e, const mpz_class& m, Operands& rng)
{
    LocalNum aa(8), ee(8), mm(8);
    load(aa, a, rng);
    load(ee, e, rng);
    load(mm, m, rng);
    const bool r = expmodul(aa, ee, mm);
    // An exponent of 0 gives 1 for any base, 0 included.
    const mpz_class expected = e == 0 ? mpz_class(1) : powm(a, e, m);
    // The result tells whether e is non-zero and a is not a multiple of m, not whether the power
    // is non-zero. With m = 8, a = 2 and e = 3 the power is 0 and the result is still true; with a
    // = m it is false, though 0 is stored.
    const bool expectedresult = e != 0 && mod(a, m) != 0;
    auto failure = [&] { return ::testing::AssertionFailure() << show("a", a) << show(" e", e) << show(" m", m) << ": "; };
    if (r != expectedresult)
        return failure() << "result " << r;
    if (auto h = holds(aa, expected); !h)
        return failure() << h.message();
    // The storage is compared only after a true result, so the false cases are held to their value
    // alone.
    if (r && aa->size != mm->used + 8)
        return failure() << "storage " << aa->size << ", used(m) + 8 is " << mm->used + 8;
    if (!holds(ee, e) || !holds(mm, m))
        return failure() << "exponent or modulus changed";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(MontgomeryPower, OddModuliOfEveryLength)
{
    // Moduli of 64 to 4,096 bits and of odd byte lengths, bases below, at
    // and above m and the edge bases, exponents 0, 1, 2, short and long.
    RecordingSink sink;
    Operands rng(0x5eed0403);
    for (montgomery::kernel k : kernels()) {
        KernelScope scope(k);
        for (unsigned bits : {8u, 63u, 64u, 65u, 72u, 127u, 128u, 129u, 200u, 256u, 392u, 511u, 512u, 520u, 1000u,
                              1024u, 1032u, 2048u, 2056u, 3000u, 4096u}) {
            const bool big = bits > 1100;
            for (int i = 0; i < (big ? 3 : 10); ++i) {
                mpz_class m = (i == 1 ? pow2(bits) - 1 : i == 2 ? pow2(bits - 1) + 1 : rng.exactbits(bits)) | 1;
                // The next prime lies above m and may be longer than the chosen bits; nothing
                // below depends on the exact length.
                if (i == 3)
                    mpz_nextprime(m.get_mpz_t(), m.get_mpz_t());
                const mpz_class bases[] = {0, 1, 2, m - 1, m, m + 1, 2 * m + 5, rng.exactbits(bits), rng.runs(bits + 70)};
                const mpz_class a = bases[rng.below(9)];
                const unsigned ebits = i == 0 ? bits : big ? rng.below(40) : rng.below(2 * bits + 2);
                const mpz_class exps[] = {0, 1, 2, 3, rng.exactbits(ebits), rng.runs(ebits)};
                const mpz_class e = exps[i < 4 ? static_cast<unsigned>(i) : 4 + rng.below(2)];
                ASSERT_TRUE(powercheck(a, e, m, rng));
            }
        }
    }
    // Exponent 0 and bases that are multiples of m return false, yet they are not errors and must
    // not show a message.
    EXPECT_TRUE(sink.messages.empty());
}

TEST(MontgomeryPower, EvenModuli)
{
    // m = 2^k m' with k from 1 to past two limbs, m' from 1 (a power of
    // two) to thousands of bits; odd and even bases.
    RecordingSink sink;
    Operands rng(0x5eed0404);
    for (unsigned k : {1u, 2u, 3u, 31u, 63u, 64u, 65u, 127u, 128u, 129u, 300u}) {
        for (unsigned oddbits : {0u, 1u, 2u, 20u, 64u, 65u, 500u, 1500u}) {
            // A one-bit number would be 1 again and repeat the power of two, so 3 stands in for
            // that length.
            const mpz_class odd = oddbits == 0 ? mpz_class(1) : oddbits == 1 ? mpz_class(3) : rng.exactbits(oddbits) | 1;
            const mpz_class m = odd * pow2(k);
            const unsigned mbits = static_cast<unsigned>(mpz_sizeinbase(m.get_mpz_t(), 2));
            for (int i = 0; i < 4; ++i) {
                // Since m is even, m - 1 is an odd base; round 1 forces an even one, which shares
                // a factor with m. The other two rounds use bases 8 bits longer than m, which have
                // to be reduced first.
                const mpz_class a = i == 0 ? m - 1 : i == 1 ? 2 * rng.exactbits(mbits) : rng.exactbits(mbits + 8);
                // With exponent k + 1 an even base has more factors of two than 2^k, so its power
                // vanishes modulo that part: 2^4 = 16 is 0 modulo 8.
                const mpz_class e = i == 2 ? mpz_class(k + 1) : rng.exactbits(mbits > 1000 ? 48 : rng.below(mbits + 80));
                ASSERT_TRUE(powercheck(a, e, m, rng)) << "k " << k << " odd part " << oddbits << " bits";
            }
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(MontgomeryPower, FullPowersAgainstTheBitSerialOne)
{
    // The second opinion: expmodul_old with a prime modulus, where its
    // exponent reduction keeps the power.
    RecordingSink sink;
    Operands rng(0x5eed0405);
    for (unsigned bits : {61u, 130u, 300u}) {
        const mpz_class p = primeof(rng, bits);
        // Both are non-zero and shorter than p, so p cannot divide a and both functions must
        // return true.
        const mpz_class a = rng.exactbits(bits - 1), e = rng.exactbits(bits - 3);
        LocalNum x(8), y(8), ee(8), pp(8);
        load(x, a, rng);
        // Each function replaces its base by the power, so the two need separate copies; exponent
        // and modulus are shared.
        load(y, a, rng);
        load(ee, e, rng);
        load(pp, p, rng);
        EXPECT_TRUE(expmodul(x, ee, pp));
        EXPECT_TRUE(expmodul_old(y, ee, pp));
        EXPECT_EQ(value(x), value(y));
        EXPECT_EQ(value(x), powm(a, e, p));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(MontgomeryPower, ConstantTimePowerAgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0406);
    for (montgomery::kernel k : kernels()) {
        KernelScope scope(k);
        for (unsigned bits : {3u, 64u, 65u, 127u, 256u, 520u, 1024u, 2048u}) {
            for (int i = 0; i < (bits > 1000 ? 2 : 8); ++i) {
                const mpz_class m = (i == 1 ? pow2(bits) - 1 : rng.exactbits(bits)) | 1;
                const mpz_class bases[] = {0, 1, m - 1, m + 3, rng.exactbits(bits - 1)};
                const mpz_class a = bases[i < 4 ? i : 4];
                // The fifth exponent is 9 bits longer than the modulus, so the power may not
                // assume that e is below m.
                const mpz_class exps[] = {0, 1, 2, m - 2, rng.exactbits(bits + 9), rng.exactbits(1 + rng.below(bits))};
                const mpz_class e = exps[rng.below(6)];
                LocalNum aa(8), ee(8), mm(8);
                load(aa, a, rng);
                load(ee, e, rng);
                load(mm, m, rng);
                // True is expected for base 0 and exponent 0 as well, unlike expmodul, which is
                // why powercheck cannot be used here.
                ASSERT_TRUE(expmodul_consttime(aa, ee, mm));
                ASSERT_TRUE(holds(aa, powm(a, e, m))) << show("a", a) << show(" e", e) << show(" m", m);
                ASSERT_EQ(aa->size, mm->used + 8);
                ASSERT_TRUE(holds(ee, e));
                ASSERT_TRUE(holds(mm, m));
            }
        }
    }
    // Even, zero and one moduli are refused and leave the base alone.
    for (std::uint32_t mv : {0u, 1u, 2u, 1024u}) {
        LocalNum aa(8), ee(8), mm(8);
        setint(aa, 5);
        setint(ee, 3);
        setint(mm, mv);
        EXPECT_FALSE(expmodul_consttime(aa, ee, mm)) << mv;
        EXPECT_TRUE(holds(aa, 5));
    }
    // This also covers the refusals just above: they are told by the return value alone, without a
    // message.
    EXPECT_TRUE(sink.messages.empty());
}
