// The diagnostic power: two paths side by side, checked after every step.
#include "numtheory/slidefac.h"

#include <utility>

#include "longnumber/estimate.h"
#include "numtheory/hextext.h"
#include "numtheory/modular.h"
#include "report/messages.h"

namespace {

// The function-local static is built at its first use and handed out by reference, so
// setslidefaulthook and faultpoint work on one hook, empty until one is installed.
slidefaulthook& faulthook()
{
    static slidefaulthook hook;
    return hook;
}

// The hook gets `old` by reference: a change it makes there is what the following differ compares,
// and so sets off the retry path.
void faultpoint(slidestep step, std::int32_t bit, int attempt, longnumber& old)
{
    if (const slidefaulthook& hook = faulthook())
        hook(step, bit, attempt, old);
}

bool differ(longnumber& x, longnumber& y)
{
    recount(x, false);
    recount(y, false);
    return comparenum(x, y) != 0;
}

// The hexadecimal text of n followed by `label`.
wxString hexline(longnumber& n, const wxChar* label)
{
    wxString hex;
    tohex(n, hex);
    return hex + tr(label);
}

} // namespace

slidefaulthook setslidefaulthook(slidefaulthook hook)
{
    // The previous hook moves out to the caller, so nested ScopedSlideFault objects restore one
    // another in reverse order.
    return std::exchange(faulthook(), std::move(hook));
}

bool slidefac(longnumber& a, longnumber& e, longnumber& m, const slidedumper& dump)
{
    if (&a == &e || &a == &m) {
        // The base is overwritten in place: work from copies of the others.
        LocalNum ecopy(8), mcopy(8);
        copynum(ecopy, e);
        copynum(mcopy, m);
        // One level deep at most, since the copies are distinct from a. e and m may be one object,
        // as both keep their values.
        return slidefac(a, ecopy, mcopy, dump);
    }
    recount(e, false);
    // Tested before the base is reduced, so 0^0 gives 1, even under a modulus of 1.
    if (e.used == 0) {
        setint(a, 1);
        return false;
    }
    // Taken before the reduction, so giveup restores the base unreduced.
    LocalNum given(8);
    copynum(given, a);
    lonumodulo_qqq(a, m);
    recount(a, false);
    if (a.used == 0) {
        zeronum(a);
        return false;
    }
    // A product of two residues below m can be twice as long as m.
    const std::uint32_t room = m.size ? 2 * m.size : 8;
    // p and q belong to the newer path, c and d to the older one; sa and sb keep the values a
    // retry starts from.
    LocalNum p(room), q(room), c(room), d(room), sa(room), sb(room);
    copynum(q, a);
    copynum(d, a);
    setint(p, 1);
    setint(c, 1);
    // Gives up on a disagreement that persists: a as it was given.
    auto giveup = [&] {
        copynum(a, given);
        return false;
    };

    const std::int32_t t = bitcounting(e);
    // Bits run from the lowest up, with q = a^(2^i) at the start of step i. For e = 5 (binary
    // 101), bit 0 makes p = a, bit 1 only squares, and bit 2 makes p = a * a^4 = a^5.
    for (std::int32_t i = 0; i <= t; ++i) {
        if (getbit(e, static_cast<std::uint32_t>(i))) {
            copynum(sb, p);
            for (int attempt = 0;; ++attempt) {
                mulmodul(p, q, m);
                squeeze(c, d);
                modnum(c, m);
                faultpoint(slidestep::product, i, attempt, c);
                if (!differ(p, c))
                    break;
                if (attempt == 0)
                    shownews(tr(wxS("error found")));
                // Attempts count from 0, so with sliderepeats = 3 a step runs four times at most.
                if (attempt == sliderepeats)
                    return giveup();
                copynum(p, sb);
                copynum(c, sb);
                copynum(d, q);
            }
        }
        copynum(sa, q);
        for (int attempt = 0;; ++attempt) {
            sqrmodul(q, m);
            quadmodul(d, m);
            faultpoint(slidestep::square, i, attempt, d);
            if (!differ(q, d))
                break;
            if (attempt == 0) {
                auto write = [&](const wxChar* name, longnumber& n) {
                    if (dump)
                        dump(name, n);
                };
                wxString report = hexline(sa, wxTRANSLATE(wxS("<-letzter sfac in hex \n")));
                write(wxS("faktor.bin"), sa);
                report += hexline(q, wxTRANSLATE(wxS("<- _q slidefac \n")));
                write(wxS("falschergebnis.bin"), q);
                report += hexline(d, wxTRANSLATE(wxS("<- old slidefac \n")));
                report += hexline(m, wxTRANSLATE(wxS("<- Modul in hex")));
                write(wxS("modul.bin"), m);
                shownews(report);
            }
            if (attempt == sliderepeats)
                return giveup();
            copynum(q, sa);
            copynum(d, sa);
        }
    }
    copynum(a, p);
    return true;
}
