// Miller-Rabin: for odd n with n - 1 = d * 2^s (d odd), a prime n makes every
// base a either a^d = 1 or a^(d * 2^j) = n - 1 for some j below s. The
// powers and squares run in Montgomery form, compared with the forms of 1
// and n - 1.
#include "numtheory/prime.h"

#include <algorithm>
#include <vector>

#include "longnumber/bytearith.h"
#include "longnumber/estimate.h"
#include "longnumber/stir.h"
#include "numtheory/expmod.h"
#include "numtheory/modcore.h"
#include "numtheory/modular.h"
#include "numtheory/montgomery.h"
#include "report/messages.h"

using montgomery::limb;

namespace {

// What a round needs of n, set up once per number: the Montgomery setting
// of n, d and s with n - 1 = d 2^s, and the forms of 1 and n - 1.
struct roundsetting {
    montgomery::modulus mod;
    std::vector<limb> d, one, minusone, y;
    std::int32_t s = 0;
};

// Gives 1 or 0 when n is decided without a base (2; 0, 1 and even numbers;
// a failed copy), -1 when `setting` is ready for rounds. n keeps its value.
int prepare(longnumber& n, roundsetting& setting)
{
    recount(n, true);
    if (!getbit(n, 0))
        return n.used == 1 && n.digits[0] == 2 ? 1 : 0;
    if (n.used == 1 && n.digits[0] < 2)
        return 0;

    LocalNum d(8);
    decrement(n);
    std::int32_t s = 0;
    while (!getbit(n, static_cast<std::uint32_t>(s)))
        ++s;
    const bool copied = copynum(d, n);
    increment(n);
    recount(n, true);
    if (!copied) {
        shownews(tr(wxS("error isp#1")));
        return 0;
    }
    dropbits(d, s);
    recount(d, true);

    const std::uint32_t limbs = montgomery::limbcount(n);
    std::vector<limb> m(limbs);
    montgomery::tolimbs(m.data(), limbs, n);
    setting.mod.setup(m.data(), limbs); // n is odd and at least 3
    setting.s = s;
    setting.d.assign(std::max<std::uint32_t>(montgomery::limbcount(d), 1), 0);
    montgomery::tolimbs(setting.d.data(), static_cast<std::uint32_t>(setting.d.size()), d);
    setting.one.assign(setting.mod.one(), setting.mod.one() + limbs);
    // The form of n - 1 is -R mod n = n - (R mod n).
    setting.minusone.assign(limbs, 0);
    limb borrow = 0;
    for (std::uint32_t i = 0; i < limbs; ++i) {
        const unsigned __int128 t = static_cast<unsigned __int128>(m[i]) - setting.one[i] - borrow;
        setting.minusone[i] = static_cast<limb>(t);
        borrow = static_cast<limb>(t >> 64) & 1;
    }
    setting.y.assign(limbs, 0);
    return -1;
}

// One round with a base drawn as isp draws it.
bool round(longnumber& n, roundsetting& setting)
{
    const std::uint32_t length = n.used > 2 ? n.used - 1 : 1;
    LocalNum a(8);
    do {
        makerand(a, length);
        recount(a, true);
    } while (a->used == 0 || comparenum(a, n) != -1);

    montgomery::modulus& mod = setting.mod;
    std::vector<limb>& y = setting.y;
    montgomery::tolimbs(y.data(), mod.limbs(), a);
    mod.tomont(y.data(), y.data());
    montgomery::powermont(mod, y.data(), y.data(), setting.d.data(), static_cast<std::uint32_t>(setting.d.size()));
    if (y == setting.one || y == setting.minusone)
        return true;
    for (std::int32_t j = 1; j < setting.s; ++j) {
        mod.sqr(y.data(), y.data());
        if (y == setting.one)
            return false;
        if (y == setting.minusone)
            return true;
    }
    return false;
}

} // namespace

bool isp(longnumber& n)
{
    roundsetting setting;
    const int decided = prepare(n, setting);
    if (decided >= 0)
        return decided == 1;
    return round(n, setting);
}

bool isprime(longnumber& n, int rounds)
{
    if (trialdiv(n, 200) == 0)
        return false;
    if (rounds < 1)
        return true;
    // n is set up once; every round draws its own base.
    roundsetting setting;
    const int decided = prepare(n, setting);
    if (decided >= 0)
        return decided == 1;
    for (int i = 1; i <= rounds; ++i) {
        if (!round(n, setting))
            return false;
    }
    return true;
}
