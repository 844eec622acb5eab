#include "publickey/privatepower.h"

#include "longnumber/bytearith.h"
#include "numtheory/expmod.h"
#include "numtheory/montgomery.h"

namespace {

bool oddabove1(longnumber& m)
{
    const std::uint32_t used = recount(m, true);
    return used > 0 && (m.digits[0] & 1) != 0 && !(used == 1 && m.digits[0] == 1);
}

// residue := residue^e mod prime, e reduced modulo prime - 1 as expmodul_crt
// reduces it: a non-zero exponent divisible by prime - 1 is taken as prime - 1
// itself, so that a residue of zero stays zero.
void residuepower(longnumber& residue, longnumber& e, longnumber& prime)
{
    LocalNum r(8);
    copynum(r, e);
    if (recount(r, true) != 0) {
        LocalNum lowered(8);
        copynum(lowered, prime);
        decrement(lowered);
        lonumodulo_qqq(r, lowered);
        if (recount(r, true) == 0)
            copynum(r, lowered);
    }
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

bool privatepower_crt(longnumber& x, longnumber& d, longnumber& p, longnumber& q)
{
    LocalCrt ctx(x, p, q);
    residuepower(ctx->xp, d, ctx->p);
    residuepower(ctx->xq, d, ctx->q);
    crtjoin(ctx, x);
    zeronum(ctx->xp);
    zeronum(ctx->xq);
    return true;
}
