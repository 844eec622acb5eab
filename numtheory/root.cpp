// Integer square root by Newton steps from a floating start value.
#include "numtheory/root.h"

#include <cmath>

#include "longnumber/bytearith.h"
#include "longnumber/convert.h"
#include "numtheory/modular.h"
#include "report/messages.h"

namespace {

// x := the value of n as a long double, summed from the top byte down as
// toreal does, but over the whole exponent range of the type (toreal stops
// at the range of a double). False for zero and beyond the range.
bool toextended(longnumber& n, long double& x)
{
    recount(n, false);
    if (n.used == 0)
        return false;
    const int topexponent = 8 * static_cast<int>(n.used - 1);
    long double a = std::ldexp(1.0L, topexponent);
    if (!std::isfinite(a))
        return false;
    long double s = a * n.digits[n.used - 1];
    for (std::uint32_t i = n.used - 1; i-- > 0;) {
        a /= 256;
        if (n.digits[i] == 0)
            continue;
        const long double next = s + a * n.digits[i];
        if (next == s)
            break;
        s = next;
    }
    if (!std::isfinite(s))
        return false;
    x = s;
    return true;
}

// Whether hi is lo + 1 (hi is at least 1 here: it starts as n and only
// takes candidates whose square is above n).
bool adjacent(longnumber& lo, longnumber& hi)
{
    LocalNum t(8);
    copynum(t, hi);
    if (!decrement(t))
        return false;
    recount(t, true);
    return comparenum(t, lo) == 0;
}

} // namespace

bool trueroot(longnumber& n)
{
    LocalNum r(8), lo(8), hi(8), s(8), p(8), q(8), rest(8);
    long double x = 0;
    if (toextended(n, x)) {
        fromreal(r, std::sqrt(x));
    } else {
        trimnum(n);
        copynum(r, n);
        // The low half of the bytes; zero asks for 0 bytes and stays zero.
        resize(r, n.used / 2, false);
        r->counted = 0;
        recount(r, false);
    }
    setint(lo, 1);
    copynum(hi, n);
    bool up = true;
    for (;;) {
        copynum(s, r);
        mulnum(s, s);
        recount(s, false);
        recount(n, false);
        const int c = comparenum(n, s);
        if (c == 0) {
            copynum(n, r);
            return true;
        }
        if (c > 0) {
            copynum(p, n);
            subtrnum(p, s);
            if (comparenum(lo, r) < 0)
                copynum(lo, r);
            up = true;
        } else {
            copynum(p, s);
            subtrnum(p, n);
            if (comparenum(hi, r) > 0)
                copynum(hi, r);
            up = false;
        }
        // The Newton step |n - r^2| / (2r), at least 1.
        copynum(q, p);
        shiftdown(q, 1);
        divnum_qqq(q, r, rest);
        recount(q, true);
        if (q->used == 0)
            setint(q, 1);
        if (up) {
            addwords(r, q, 1);
            recount(r, false);
        } else {
            subtrnum(r, q);
            recount(r, false);
        }
        if (adjacent(lo, hi)) {
            copynum(n, lo);
            trimnum(lo);
            return false;
        }
    }
}

bool roottest()
{
    LocalNum v(8), w(8);
    setint(v, 876543210);
    for (int i = 0; i < 5; ++i)
        mulnum(v, v);
    copynum(w, v);
    mulnum(v, v);
    const bool found = trueroot(v);
    shownews(found ? tr(wxS("trueroot found :-))  ")) : tr(wxS("trueroot not found :-(  ")));
    recount(v, false);
    recount(w, false);
    shownews(comparenum(v, w) == 0 ? tr(wxS("calculated correctly")) : tr(wxS("falsely calculated !!")));
    return found;
}
