// The 64-bit limb kernels against plain reference loops and against GMP's
// own limb functions, on random limbs and on edge patterns (zero limbs,
// all-ones limbs, single top bits, one below and above a limb boundary).
#include <gtest/gtest.h>

#include <gmp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "longnumber/limbs.h"

using limbs::limb;
using Vec = std::vector<limb>;

// The tests hand pointers into Vec straight to the mpn functions, so a GMP built with another limb
// width would misread every operand; such a build stops here.
static_assert(sizeof(mp_limb_t) == sizeof(limb), "GMP with 64-bit limbs");

namespace {

// ---- reference forms: one limb product at a time, no cleverness ----

Vec refmul(const Vec& a, const Vec& b)
{
    // Starts at zero because each partial product is added into what the earlier ones left. A
    // product of m and n limbs fits in m + n limbs, so the carry walk below ends before k leaves
    // r.
    Vec r(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            unsigned __int128 p = static_cast<unsigned __int128>(a[i]) * b[j];
            // p holds the carry as well as the product, and the walk goes on until nothing is left
            // to carry. For two operands of one all-ones limb, p starts at 2^128 - 2^65 + 1, so
            // r[0] becomes 1, and the high half 2^64 - 2 goes to r[1].
            for (std::size_t k = i + j; p != 0; ++k) {
                // Cannot overflow: the largest product (2^64 - 1)^2 plus one more limb is still
                // below 2^128.
                p += r[k];
                r[k] = static_cast<limb>(p);
                p >>= 64;
            }
        }
    }
    return r;
}

// Bit-serial long division: q and r of a / d.
void refdivrem(const Vec& a, const Vec& d, Vec& q, Vec& r)
{
    q.assign(a.size(), 0);
    // One limb wider than d, because r < d only promises 2r + 1 < 2d, which can need one bit more
    // than d has.
    r.assign(d.size() + 1, 0);
    for (std::size_t bit = 64 * a.size(); bit-- > 0;) {
        // r := 2r + bit
        for (std::size_t k = r.size(); k-- > 1;)
            r[k] = (r[k] << 1) | (r[k - 1] >> 63);
        r[0] = (r[0] << 1) | ((a[bit / 64] >> (bit % 64)) & 1);
        // d is padded with a zero limb to the width of r, so comparison and subtraction can run
        // over equal lengths.
        Vec dd = d;
        dd.push_back(0);
        // Stays true when all limbs match: r equal to d must be subtracted too, or the remainder
        // would come out as d instead of zero.
        bool ge = true;
        for (std::size_t k = r.size(); k-- > 0;) {
            if (r[k] != dd[k]) {
                ge = r[k] > dd[k];
                break;
            }
        }
        if (ge) {
            limb borrow = 0;
            for (std::size_t k = 0; k < r.size(); ++k) {
                const unsigned __int128 t = static_cast<unsigned __int128>(r[k]) - dd[k] - borrow;
                r[k] = static_cast<limb>(t);
                // When the difference is negative the 128-bit value wraps and its upper half is
                // all ones, so its lowest bit is the borrow for the next limb.
                borrow = static_cast<limb>(t >> 64) & 1;
            }
            q[bit / 64] |= limb{1} << (bit % 64);
        }
    }
    // The extra limb is zero by now, since r < d holds after the last step, so cutting it loses
    // nothing.
    r.resize(d.size());
}

// ---- operands ----

class Gen {
public:
    explicit Gen(std::uint64_t seed) : rng_(seed) {}
    limb next() { return rng_(); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    // n limbs: random, or runs of zero and all-ones limbs, or one top bit,
    // or a power of the limb base plus or minus a little.
    Vec operand(std::size_t n)
    {
        Vec v(n);
        switch (below(6)) {
        case 0:
            for (auto& x : v)
                x = below(2) ? ~limb{0} : 0;
            break;
        case 1:
            for (auto& x : v)
                x = ~limb{0};
            break;
        case 2:
            v.back() = limb{1} << below(64);
            break;
        // For n = 3 this gives {1, 0, 1} or {~0, 0, 1}, long runs of zeros between set limbs. For
        // n = 1 the second assignment overwrites the first, leaving 1 or all ones.
        case 3:
            v.back() = 1;
            v[0] = below(2) ? 1 : ~limb{0};
            break;
        default:
            for (auto& x : v)
                x = next();
        }
        // Cases that can leave the top limb zero get a small value from 1 to 3 there, which as a
        // divisor has many leading zero bits.
        if (v.back() == 0)
            v.back() = 1 + below(3);
        return v;
    }

private:
    std::mt19937_64 rng_;
};

// Sizes around the Karatsuba thresholds and their halves appear often.
std::size_t size(Gen& g, std::size_t most)
{
    if (g.below(3) == 0)
        return 1 + g.below(most);
    static const std::size_t around[] = {1,  2,  3,  4,  7,  8,  11, 12, 13, 14, 15, 23, 24, 25, 27, 28, 29, 32,
                                         39, 40, 41, 47, 48, 49, 55, 56, 57, 63, 64, 65, 81, 97, 127, 128, 129};
    return around[g.below(sizeof around / sizeof around[0])];
}

// Runs a check once for every row-kernel form this processor has (the plain
// form always), and restores the form in use afterwards.
template <typename Check>
void ineachform(Check check)
{
    const limbs::kernel before = limbs::usedkernel();
    for (const limbs::kernel k : {limbs::kernel::plain, limbs::kernel::adx}) {
        // setkernel returns false for a form the processor lacks, and that round is skipped
        // without a failure.
        if (!limbs::setkernel(k))
            continue;
        SCOPED_TRACE(k == limbs::kernel::adx ? "adx rows" : "plain rows");
        check();
    }
    limbs::setkernel(before);
}

} // namespace

TEST(Limbs, KernelChoice)
{
    const limbs::kernel before = limbs::usedkernel();
    EXPECT_TRUE(limbs::setkernel(limbs::kernel::plain));
    EXPECT_EQ(limbs::usedkernel(), limbs::kernel::plain);
    // Where adx is missing the call must be refused and leave the plain form chosen above in use,
    // which the next line confirms.
    EXPECT_EQ(limbs::setkernel(limbs::kernel::adx), limbs::haveadx());
    EXPECT_EQ(limbs::usedkernel(), limbs::haveadx() ? limbs::kernel::adx : limbs::kernel::plain);
    limbs::setkernel(before);
}

TEST(Limbs, AddSubAgreeWithGmp)
{
    ineachform([] {
        // The generator is built inside the check with a fixed seed, so both kernel forms see the
        // same operands and a failure can be repeated.
        Gen g(1);
        for (int k = 0; k < 3000; ++k) {
            const std::size_t n = 1 + g.below(40);
            const Vec a = g.operand(n), b = g.operand(n);
            Vec r(n), z(n);
            EXPECT_EQ(limbs::add_n(r.data(), a.data(), b.data(), n), mpn_add_n(z.data(), a.data(), b.data(), n));
            EXPECT_EQ(r, z);
            EXPECT_EQ(limbs::sub_n(r.data(), a.data(), b.data(), n), mpn_sub_n(z.data(), a.data(), b.data(), n));
            EXPECT_EQ(r, z);
            // Half the time the added limb is all ones, so that carries and borrows out of the
            // lowest limb are frequent.
            const limb c = g.below(2) ? g.next() : ~limb{0};
            EXPECT_EQ(limbs::add_1(r.data(), a.data(), n, c), mpn_add_1(z.data(), a.data(), n, c));
            EXPECT_EQ(r, z);
            EXPECT_EQ(limbs::sub_1(r.data(), a.data(), n, c), mpn_sub_1(z.data(), a.data(), n, c));
            EXPECT_EQ(r, z);
            // In place.
            Vec x = a;
            // GMP reads a and not x, because x is overwritten in the same statement and the order
            // in which the two arguments are evaluated is not fixed.
            EXPECT_EQ(limbs::add_n(x.data(), x.data(), b.data(), n), mpn_add_n(z.data(), a.data(), b.data(), n));
            EXPECT_EQ(x, z);
        }
    });
}

TEST(Limbs, RowProductsAgreeWithGmp)
{
    ineachform([] {
        Gen g(2);
        for (int k = 0; k < 3000; ++k) {
            const std::size_t n = 1 + g.below(40);
            const Vec a = g.operand(n), r0 = g.operand(n);
            const limb pick[] = {~limb{0}, 0, 1, g.next(), g.next()};
            const limb b = pick[g.below(5)];
            // Both sides start from the same old contents. mul_1 must overwrite them, while
            // addmul_1 and submul_1 build on them, so r and z are set back to r0 before each of
            // those.
            Vec r = r0, z = r0;
            EXPECT_EQ(limbs::mul_1(r.data(), a.data(), n, b), mpn_mul_1(z.data(), a.data(), n, b));
            EXPECT_EQ(r, z);
            Vec x = a; // in place
            EXPECT_EQ(limbs::mul_1(x.data(), x.data(), n, b), mpn_mul_1(z.data(), a.data(), n, b));
            EXPECT_EQ(x, z);
            r = r0;
            z = r0;
            EXPECT_EQ(limbs::addmul_1(r.data(), a.data(), n, b), mpn_addmul_1(z.data(), a.data(), n, b));
            EXPECT_EQ(r, z);
            r = r0;
            z = r0;
            EXPECT_EQ(limbs::submul_1(r.data(), a.data(), n, b), mpn_submul_1(z.data(), a.data(), n, b));
            EXPECT_EQ(r, z);
        }
    });
}

TEST(Limbs, ProductsAgreeWithReferenceAndGmp)
{
    ineachform([] {
        Gen g(3);
        for (int k = 0; k < 1500; ++k) {
            std::size_t an = size(g, 120), bn = size(g, 120);
            if (k % 3 == 0)
                bn = an; // balanced, the Karatsuba road
            const Vec a = g.operand(an), b = g.operand(bn);
            Vec r(an + bn), z(an + bn);
            limbs::mul(r.data(), a.data(), an, b.data(), bn);
            // mpn_mul wants the longer operand first, so the arguments are swapped for GMP, while
            // limbs::mul is called with either order of lengths.
            if (an >= bn)
                mpn_mul(z.data(), a.data(), an, b.data(), bn);
            else
                mpn_mul(z.data(), b.data(), bn, a.data(), an);
            ASSERT_EQ(r, z) << an << " x " << bn;
            // The reference product takes time in proportion to an * bn, so it only joins in for
            // short operands.
            if (an + bn < 60) {
                ASSERT_EQ(r, refmul(a, b)) << an << " x " << bn;
            }
            // The basecase is exercised only with the first operand at least as long as the
            // second.
            if (an >= bn) {
                Vec s(an + bn);
                limbs::mul_basecase(s.data(), a.data(), an, b.data(), bn);
                ASSERT_EQ(s, z) << an << " x " << bn;
            }
        }
    });
}

TEST(Limbs, SquaresAgreeWithReferenceAndGmp)
{
    ineachform([] {
        Gen g(4);
        for (int k = 0; k < 1500; ++k) {
            const std::size_t n = size(g, 130);
            const Vec a = g.operand(n);
            // The general square and the basecase write to separate results, so each is compared
            // with GMP at every size, on both sides of any switch between methods.
            Vec r(2 * n), s(2 * n), z(2 * n);
            limbs::sqr(r.data(), a.data(), n);
            limbs::sqr_basecase(s.data(), a.data(), n);
            mpn_sqr(z.data(), a.data(), n);
            ASSERT_EQ(r, z) << n;
            ASSERT_EQ(s, z) << n;
            if (n < 30) {
                ASSERT_EQ(r, refmul(a, a)) << n;
            }
        }
    });
}

TEST(Limbs, DivisionAgreesWithReferenceAndGmp)
{
    ineachform([] {
        Gen g(5);
        for (int k = 0; k < 3000; ++k) {
            const std::size_t dn = size(g, 40);
            // The dividend has at least as many limbs as the divisor, and the quotient therefore
            // has an - dn + 1 limbs, of which the top one may be zero.
            const std::size_t an = dn + g.below(40);
            Vec a = g.operand(an), d = g.operand(dn);
            if (k % 7 == 0) {
                // A dividend just below a multiple of the divisor: q * d - 1,
                // where the quotient estimate most often needs its corrections.
                Vec q = g.operand(an - dn + 1);
                Vec p(an + 1);
                if (q.size() >= d.size())
                    mpn_mul(p.data(), q.data(), q.size(), d.data(), d.size());
                else
                    mpn_mul(p.data(), d.data(), d.size(), q.data(), q.size());
                // The product is not zero, since both factors have a nonzero top limb, so the
                // subtraction never borrows out. With d = 5 and q = 3 the dividend is 14, giving
                // quotient 2 and remainder 4, the largest remainder possible.
                mpn_sub_1(p.data(), p.data(), p.size(), 1);
                p.resize(an); // wraps when the product is longer: still an operand
                a = p;
                if (a.back() == 0)
                    a.back() = 1;
            }
            Vec q(an - dn + 1), r(dn), zq(an - dn + 1), zr(dn);
            limbs::divrem(q.data(), r.data(), a.data(), an, d.data(), dn);
            mpn_tdiv_qr(zq.data(), zr.data(), 0, a.data(), an, d.data(), dn);
            ASSERT_EQ(q, zq) << an << " / " << dn;
            ASSERT_EQ(r, zr) << an << " / " << dn;
            if (an < 12) {
                Vec rq, rr;
                refdivrem(a, d, rq, rr);
                // The reference quotient has an limbs. Those above an - dn + 1 are zero because
                // the top limb of d is not, so the cut only matches the lengths.
                rq.resize(an - dn + 1);
                ASSERT_EQ(q, rq) << an << " / " << dn;
                ASSERT_EQ(r, rr) << an << " / " << dn;
            }
            // The remainder alone, and one limb divisors in place.
            Vec r2(dn);
            // A null quotient pointer asks for the remainder only; it must equal the one from the
            // full division.
            limbs::divrem(nullptr, r2.data(), a.data(), an, d.data(), dn);
            ASSERT_EQ(r2, zr);
            if (dn == 1) {
                Vec x = a;
                // Quotient limbs replace the dividend in x and the remainder is the return value.
                // With dn = 1 the quotient has an limbs, the same length as x.
                ASSERT_EQ(limbs::divrem_1(x.data(), x.data(), an, d[0]), zr[0]);
                x.resize(an - dn + 1);
                ASSERT_EQ(x, zq);
            }
        }
    });
}

TEST(Limbs, PopcountAgreesWithGmp)
{
    Gen g(6);
    EXPECT_EQ(limbs::popcount(nullptr, 0), 0u);
    for (int k = 0; k < 500; ++k) {
        const std::size_t n = 1 + g.below(70);
        const Vec a = g.operand(n);
        EXPECT_EQ(limbs::popcount(a.data(), n), mpn_popcount(a.data(), n));
    }
}

TEST(Limbs, BytesRoundTripWithoutReadingPastTheEnd)
{
    for (std::size_t n = 0; n <= 24; ++n) {
        std::vector<std::uint8_t> bytes(n);
        // The values 0xA0 to 0xB7 are all different and not zero, so a lost, doubled or swapped
        // byte shows up in the comparison.
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
        // The limbs are filled with a nonzero pattern so that leftover bits show. The extra limb
        // keeps the vector nonempty when n is 0.
        Vec v((n + 7) / 8 + 1, 0xDEAD);
        EXPECT_EQ(limbs::frombytes(v.data(), bytes.data(), n), (n + 7) / 8);
        // For n = 11 two limbs are used and the second holds 3 bytes, so shifting it right by 24
        // bits must leave zero. A whole last limb has no such rest to look at.
        if (n % 8) {
            EXPECT_EQ(v[n / 8] >> (8 * (n % 8)), 0u) << n; // nothing beyond the bytes
        }
        std::vector<std::uint8_t> back(n, 0);
        limbs::tobytes(back.data(), n, v.data(), (n + 7) / 8);
        EXPECT_EQ(back, bytes);
    }
}
