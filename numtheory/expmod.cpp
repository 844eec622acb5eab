// Modular exponentiation on the Montgomery engine (numtheory/montgomery.h),
// and the Chinese-remainder path for a modulus of two known primes.
//
// The base is reduced once by the general reduction; the power itself runs
// on limbs with its storage set up once per call.
#include "numtheory/expmod.h"

#include <utility>
#include <vector>

#include "longnumber/bytearith.h"
#include "numtheory/bezout.h"
#include "numtheory/modcore.h"
#include "numtheory/modular.h"
#include "numtheory/montgomery.h"
#include "report/messages.h"

using numcore::assignvalue;
using numcore::equalsint;

namespace {

bool iszero(longnumber& n)
{
    return recount(n, false) == 0;
}

} // namespace

bool expmodul(longnumber& a, longnumber& e, longnumber& m)
{
    if (&a == &e || &a == &m) {
        // The base is overwritten in place: work from copies of the others.
        LocalNum ecopy(8), mcopy(8);
        copynum(ecopy, e);
        copynum(mcopy, m);
        return expmodul(a, ecopy, mcopy);
    }
    recount(e, false);
    if (e.used == 0) {
        // No power is formed: the false result says so, and a is 1 for
        // every modulus, 1 itself included.
        setint(a, 1);
        return false;
    }
    lonumodulo_qqq(a, m);
    if (iszero(a)) {
        zeronum(a);
        return false;
    }
    // m is at least 2 here (a zero or one modulus leaves a zero residue).
    // The exponent is used as it is: reducing it modulo m - 1 would keep the
    // power only for a prime modulus.
    using montgomery::limb;
    const std::uint32_t n = montgomery::limbcount(m);
    const std::uint32_t elimbs = montgomery::limbcount(e);
    std::vector<limb> mm(n), base(n), oddbase(n, 0), ee(elimbs), result(n);
    montgomery::tolimbs(mm.data(), n, m);
    montgomery::tolimbs(base.data(), n, a);
    montgomery::tolimbs(ee.data(), elimbs, e);
    if ((mm[0] & 1) == 0) {
        // m = 2^k m': the base's residue modulo the odd part, once.
        LocalNum odd(8), residue(8);
        copynum(odd, m);
        shiftdown(odd, lowbit(m));
        if (!numcore::equalsint(odd, 1)) {
            copynum(residue, a);
            lonumodulo_qqq(residue, odd);
            montgomery::tolimbs(oddbase.data(), n, residue);
        }
    }
    montgomery::powerany(result.data(), base.data(), oddbase.data(), ee.data(), elimbs, mm.data(), n);
    // As large as the residues of the loop were: used(m) + 8 bytes.
    montgomery::fromlimbs(a, result.data(), n, m.used + 8);
    return true;
}

bool expmodul_size(longnumber& r, longnumber& a, longnumber& e, longnumber& m, std::uint32_t size)
{
    if (&r != &a)
        copynum(r, a);
    expmodul(r, e, m);
    resize(r, size, false);
    return true;
}

bool expmodul_presize(longnumber& a, longnumber& r, longnumber& e, longnumber& m, std::uint32_t size)
{
    if (&r != &a)
        copynum(r, a);
    resize(r, size, false);
    expmodul(r, e, m);
    return true;
}

bool sqrtmodul(longnumber& a, longnumber& p, longnumber& root, int which)
{
    recount(p, false);
    if (p.used == 0 || (p.digits[0] & 3u) != 3u)
        return false;
    // The square is compared at the end; keep it if root overwrites it.
    LocalNum acopy(8);
    longnumber* square = &a;
    if (&a == &root) {
        copynum(acopy, a);
        square = &acopy.get();
    }
    LocalNum k(p.used + 8); // room for the carry of p + 1
    assignvalue(k, p);
    increment(k);
    shiftdown(k, 2);
    copynum(root, *square);
    expmodul(root, k, p);

    LocalNum half(8);
    copynum(half, p);
    halve(half);
    // Zero is its own only root; p - 0 would not be a residue.
    if (!iszero(root)) {
        const int c = comparenum(root, half);
        if ((which == 0 && c <= 0) || (which != 0 && c > 0)) {
            LocalNum other(8);
            copynum(other, p);
            subtrnum(other, root);
            copynum(root, other);
            recount(root, false);
        }
    }
    LocalNum check(8);
    copynum(check, root);
    sqrmodul(check, p);
    return comparenum(check, *square) == 0;
}

namespace {

template <typename F>
void eachnumber(crtctx& ctx, F f)
{
    for (longnumber* n : {&ctx.xp, &ctx.xq, &ctx.n, &ctx.p, &ctx.q, &ctx.qinv, &ctx.phi})
        f(*n);
}

} // namespace

void crtinit(crtctx& ctx, longnumber& x, longnumber& a, longnumber& b)
{
    eachnumber(ctx, [](longnumber& n) {
        if (n.digits)
            freenum(n); // a record filled before: release, do not leak
        initnum(n, 8);
    });
    if (comparenum(a, b) == -1) {
        copynum(ctx.p, a);
        copynum(ctx.q, b);
    } else {
        copynum(ctx.p, b);
        copynum(ctx.q, a);
    }
    copynum(ctx.n, ctx.p);
    mulnum(ctx.n, ctx.q);

    LocalNum c(8);
    copynum(c, x);
    lonumodulo_qqq(c, ctx.n);

    copynum(ctx.phi, ctx.p);
    decrement(ctx.phi);
    if (decrement(ctx.q)) {
        mulnum(ctx.phi, ctx.q);
        increment(ctx.q);
    } else {
        zeronum(ctx.phi); // q is zero: nothing to lower or raise again
    }

    LocalNum g(8), u(8);
    Bezout(ctx.p, ctx.q, g, u, ctx.qinv);
    lonumodulo_qqq(ctx.qinv, ctx.p);

    LocalNum t(8);
    copynum(t, ctx.q);
    mulmodul(t, ctx.qinv, ctx.p);
    if (!equalsint(t, 1))
        shownews(tr(wxS("error in determining modular inverse")));

    copynum(ctx.xp, c);
    copynum(ctx.xq, c);
    lonumodulo_qqq(ctx.xp, ctx.p);
    lonumodulo_qqq(ctx.xq, ctx.q);
}

void crtfree(crtctx& ctx)
{
    eachnumber(ctx, [](longnumber& n) { freenum(n); });
}

namespace {

// residue := residue^e mod prime, with e reduced modulo prime - 1. A
// non-zero exponent divisible by prime - 1 is taken as prime - 1 itself, so
// that a residue of zero stays zero (its power is 0, not 1).
void powerresidue(longnumber& residue, longnumber& e, longnumber& prime)
{
    LocalNum r(8);
    copynum(r, e);
    if (!iszero(r)) {
        LocalNum lowered(8);
        copynum(lowered, prime);
        decrement(lowered);
        lonumodulo_qqq(r, lowered);
        if (iszero(r))
            copynum(r, lowered);
    }
    expmodul(residue, r, prime);
}

} // namespace

bool crtpow(crtctx& ctx, longnumber& e)
{
    powerresidue(ctx.xp, e, ctx.p);
    powerresidue(ctx.xq, e, ctx.q);
    return true;
}

bool crtjoin(crtctx& ctx, longnumber& out)
{
    LocalNum value(8);
    copynum(value, ctx.qinv);
    LocalNum t(8);
    copynum(t, ctx.xp);
    subtrmodul(t, ctx.xq, ctx.p);  // (xp - xq) mod p
    mulmodul(value, t, ctx.p);     // qinv * (xp - xq) mod p
    mulnum(value, ctx.q);
    addwords(value, ctx.xq, 1);
    lonumodulo_qqq(value, ctx.n);
    recount(value, false);
    copynum(out, value);
    if (out.size < ctx.n.size)
        resize(out, ctx.n.size, false);
    return true;
}

bool crtadd(crtctx& ctx, crtctx& other)
{
    addmodul(ctx.xp, other.xp, ctx.p, 1);
    addmodul(ctx.xq, other.xq, ctx.q, 1);
    return true;
}

bool crtsubtr(crtctx& ctx, crtctx& other)
{
    subtrmodul(ctx.xp, other.xp, ctx.p);
    lonumodulo_qqq(ctx.xp, ctx.p);
    subtrmodul(ctx.xq, other.xq, ctx.q);
    lonumodulo_qqq(ctx.xq, ctx.q);
    return true;
}

bool crtmul(crtctx& ctx, crtctx& other)
{
    mulmodul(ctx.xp, other.xp, ctx.p);
    mulmodul(ctx.xq, other.xq, ctx.q);
    return true;
}

bool expmodul_crt(longnumber& x, longnumber& e, longnumber& a, longnumber& b)
{
    LocalCrt ctx(x, a, b);
    crtpow(ctx, e);
    crtjoin(ctx, x);
    return true;
}
