#include "publickey/privatepower.h"

#include <utility>

#include "longnumber/bytearith.h"
#include "numtheory/expmod.h"
#include "numtheory/modcore.h"
#include "numtheory/modular.h"
#include "numtheory/montgomery.h"

namespace {

bool oddabove1(longnumber& m)
{
    const std::uint32_t used = recount(m, true);
    return used > 0 && (m.digits[0] & 1) != 0 && !(used == 1 && m.digits[0] == 1);
}

// The exponent a residue is raised to: e reduced as expmodul_crt reduces it.
void reducedexponent(longnumber& r, longnumber& e, longnumber& prime)
{
    copynum(r, e);
    if (recount(r, true) != 0) {
        LocalNum lowered(8);
        copynum(lowered, prime);
        decrement(lowered);
        lonumodulo_qqq(r, lowered);
        if (recount(r, true) == 0)
            copynum(r, lowered);
    }
}

// residue := residue^e mod prime, e reduced modulo prime - 1 as expmodul_crt
// reduces it: a non-zero exponent divisible by prime - 1 is taken as prime - 1
// itself, so that a residue of zero stays zero.
void residuepower(longnumber& residue, longnumber& e, longnumber& prime)
{
    LocalNum r(8);
    reducedexponent(r, e, prime);
    privatepower(residue, r, prime);
    zeronum(r);
}

// A private exponent is about as long as its modulus (d e = 1 modulo a
// number of nearly that length). A much shorter one is no secret worth the
// fixed window over all the modulus's bits, which would cost as much as a
// full power (a self-check with d = 1 and a long modulus, say): it takes the
// ordinary power, which tells only that it is short.
bool fullexponent(longnumber& d, longnumber& n)
{
    return 2 * static_cast<std::int64_t>(bitcounting(d)) + 2 >= static_cast<std::int64_t>(bitcounting(n));
}

} // namespace

bool privatepower(longnumber& x, longnumber& d, longnumber& n)
{
    if (oddabove1(n) && fullexponent(d, n))
        expmodul_consttime(x, d, n);
    else
        expmodul(x, d, n);
    return true;
}

namespace {

// What a key's primes and exponent give every block alike: the record
// crtinit fills (n, the primes in order, q^-1 mod p) and the exponents
// reduced modulo p - 1 and q - 1, kept from one call to the next for the
// same p, q and d, as a key's own precomputed numbers would be; forming
// q^-1 (the extended Euclid) cost about a sixth of a private operation at
// 2,048 bits, the reductions of d some more. Only primes whose inverse
// checked out are kept, so that the message of crtinit for others comes on
// every call as before. Each thread has its own; the numbers are cleared
// before they are released or replaced.
struct crtkeep {
    bool valid = false;
    LocalNum a, b, d, dp, dq;
    crtctx ctx{};

    ~crtkeep() { clear(); }

    void clear()
    {
        for (longnumber* n : {&a.get(), &b.get(), &d.get(), &dp.get(), &dq.get()})
            zeronum(*n);
        if (valid) {
            for (longnumber* n : {&ctx.xp, &ctx.xq, &ctx.n, &ctx.p, &ctx.q, &ctx.qinv, &ctx.phi})
                zeronum(*n);
            crtfree(ctx);
        }
        valid = false;
    }

    bool holds(longnumber& e, longnumber& p, longnumber& q)
    {
        return valid && comparenum(a, p) == 0 && comparenum(b, q) == 0 && comparenum(d, e) == 0;
    }
};

crtkeep& kept()
{
    thread_local crtkeep keep;
    return keep;
}


} // namespace

void forgetprivatepower()
{
    kept().clear();
}

bool privatepower_crt(longnumber& x, longnumber& d, longnumber& p, longnumber& q)
{
    crtkeep& keep = kept();
    if (!keep.holds(d, p, q)) {
        keep.clear();
        LocalCrt ctx(x, p, q);
        LocalNum check(8), inverse(8);
        copynum(check, ctx->q);
        copynum(inverse, ctx->qinv);
        mulmodul(check, inverse, ctx->p);
        if (!numcore::equalsint(check, 1)) {
            // Primes without an inverse: the whole road of crtinit every
            // time, with its message.
            residuepower(ctx->xp, d, ctx->p);
            residuepower(ctx->xq, d, ctx->q);
            crtjoin(ctx, x);
            zeronum(ctx->xp);
            zeronum(ctx->xq);
            return true;
        }
        // The scope's record takes fresh numbers to release in exchange.
        for (longnumber* n : {&keep.ctx.xp, &keep.ctx.xq, &keep.ctx.n, &keep.ctx.p, &keep.ctx.q, &keep.ctx.qinv,
                              &keep.ctx.phi})
            initnum(*n, 8);
        std::swap(keep.ctx, ctx.get());
        keep.valid = true;
        copynum(keep.a, p);
        copynum(keep.b, q);
        copynum(keep.d, d);
        reducedexponent(keep.dp, d, keep.ctx.p);
        reducedexponent(keep.dq, d, keep.ctx.q);
    } else {
        // The residues as crtinit forms them.
        crtctx& ctx = keep.ctx;
        LocalNum c(8);
        copynum(c, x);
        lonumodulo_qqq(c, ctx.n);
        copynum(ctx.xp, c);
        copynum(ctx.xq, c);
        lonumodulo_qqq(ctx.xp, ctx.p);
        lonumodulo_qqq(ctx.xq, ctx.q);
        zeronum(c);
    }
    crtctx& ctx = keep.ctx;
    privatepower(ctx.xp, keep.dp, ctx.p);
    privatepower(ctx.xq, keep.dq, ctx.q);
    crtjoin(ctx, x);
    zeronum(ctx.xp);
    zeronum(ctx.xq);
    return true;
}
