// Miller-Rabin: for odd n with n - 1 = d * 2^s (d odd), a prime n makes every
// base a either a^d = 1 or a^(d * 2^j) = n - 1 for some j below s.
#include "numtheory/prime.h"

#include "longnumber/bytearith.h"
#include "longnumber/estimate.h"
#include "longnumber/stir.h"
#include "numtheory/expmod.h"
#include "numtheory/modcore.h"
#include "numtheory/modular.h"
#include "report/messages.h"

using numcore::equalsint;

bool isp(longnumber& n)
{
    recount(n, true);
    if (!getbit(n, 0))
        return n.used == 1 && n.digits[0] == 2;
    if (n.used == 1 && n.digits[0] < 2)
        return false;

    LocalNum lowered(8); // n - 1
    LocalNum d(8);
    decrement(n);
    std::int32_t s = 0;
    while (!getbit(n, static_cast<std::uint32_t>(s)))
        ++s;
    const bool copied = copynum(d, n) && copynum(lowered, n);
    increment(n);
    recount(n, true);
    if (!copied) {
        shownews(tr(wxS("error isp#1")));
        return false;
    }
    dropbits(d, s);
    recount(d, true);

    const std::uint32_t length = n.used > 2 ? n.used - 1 : 1;
    LocalNum a(8);
    do {
        makerand(a, length);
        recount(a, true);
    } while (a->used == 0 || comparenum(a, n) != -1);

    LocalNum y(8);
    copynum(y, a);
    expmodul(y, d, n);
    recount(y, true);
    if (equalsint(y, 1) || comparenum(y, lowered) == 0)
        return true;
    for (std::int32_t j = 1; j < s; ++j) {
        sqrmodul(y, n);
        recount(y, true);
        if (equalsint(y, 1))
            return false;
        if (comparenum(y, lowered) == 0)
            return true;
    }
    return false;
}

bool isprime(longnumber& n, int rounds)
{
    if (trialdiv(n, 200) == 0)
        return false;
    for (int i = 1; i <= rounds; ++i) {
        if (!isp(n))
            return false;
    }
    return true;
}
