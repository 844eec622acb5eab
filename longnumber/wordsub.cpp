// Subtraction on 32-bit words and binary long division.
//
// The division never multiplies: it keeps P = v * 2^s, moves P down to the
// partial remainder's top bit, and decides most quotient bits from the top-bit
// indices alone; only when the two top bits coincide does it compare the bits
// below them (against v itself, stopping at the lowest set bits).
#include <cstring>

#include "longnumber/longnumber.h"
#include "report/messages.h"

namespace {

bool subtractwords(longnumber& x, longnumber& y, std::uint32_t lowestword, bool fromlowest)
{
    const int c = comparenum(x, y);
    if (c == -1) {
        shownews(tr(wxS("wrong call on subtrnum")));
        return false;
    }
    if (c == 0) {
        zeronum(x);
        return true;
    }
    // Both words at the top of y must lie inside both blocks.
    if (!wordroom(x) || !wordroom(y))
        return false;
    const std::uint32_t t = y.used / 4;
    if (fromlowest && lowestword > t) {
        x.counted = 0;
        return true;
    }
    const std::uint32_t xwords = x.size / 4;
    std::uint8_t* px = x.digits;
    const std::uint8_t* py = y.digits;
    for (std::uint32_t j = t + 1; j-- > lowestword;) {
        const std::uint32_t a = loadword(px + 4 * j);
        const std::uint32_t b = loadword(py + 4 * j);
        storeword(px + 4 * j, a - b);
        if (a < b && !Punchthrough(px + 4 * (j + 1), xwords - (j + 1))) {
            shownews(tr(wxS("Alert!! \n error in punchcarry \n should never see this error!")));
            return false;
        }
    }
    x.counted = 0;
    return true;
}

} // namespace

bool subtrnum(longnumber& x, longnumber& y)
{
    return subtractwords(x, y, 0, false);
}

bool subtrnum(longnumber& x, longnumber& y, std::int32_t start)
{
    const std::uint32_t lowestword = start < 0 ? 0 : static_cast<std::uint32_t>(start) / 8 / 4;
    return subtractwords(x, y, lowestword, true);
}

bool Punchthrough(std::uint8_t* words, std::uint32_t count)
{
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint8_t* w = words + 4 * static_cast<std::size_t>(k);
        const std::uint32_t v = loadword(w);
        if (v != 0) {
            storeword(w, v - 1);
            return true;
        }
        storeword(w, 0xFFFFFFFFu);
    }
    shownews(tr(wxS("error in Punchthrough!")));
    return false;
}

namespace {

// The shared steps of both divisions, for d > v >= 2 with fresh bookkeeping.
// Sets the quotient bits into q when it is given. Gives the count of
// subtractions, or -1 on an internal failure.
int longdivide(longnumber& d, longnumber& v, longnumber& p, longnumber* q)
{
    const std::int32_t f = lowbit(v);
    copynum(p, v);
    std::int32_t s = d.top - v.top; // p always equals v * 2^s
    shiftnum(p, s);
    int count = 0;
    int h = 1;
    for (;;) {
        const std::int32_t g = d.top - p.top;
        bool subtract = g > 0;
        if (g <= 0) {
            if (g < 0) {
                shiftnum(p, g);
                s += g;
            }
            subtract = restcompare(d, static_cast<std::uint32_t>(d.top - 1), v,
                                   static_cast<std::uint32_t>(v.top - 1), f) >= 0;
        }
        if (subtract) {
            if (q) {
                setbit(*q, s, true);
                recount(*q, false);
            }
            if (!subtrnum(d, p, s + f))
                return -1;
            recount(d, false);
            ++count;
            h = comparenum(d, v);
        }
        halve(p);
        --s;
        if (h == -1)
            return count;
        if (s < 0) {
            shownews(tr(wxS("Error in d_qqq \n cannot set neg index-bit")));
            return -1;
        }
    }
}

} // namespace

int divnum_qqq(longnumber& d, longnumber& v, longnumber& r)
{
    LocalNum p(8);
    LocalNum q(8);
    recount(v, true);
    recount(d, true);
    if (v.used == 0) {
        shownews(tr(wxS("Division by 0 in divnum_qqq")));
        setint(r, 0);
        return -1;
    }
    const int c = comparenum(d, v);
    if (c == 0) {
        setint(d, 1);
        setint(r, 0);
        return 0;
    }
    if (c == -1) {
        copynum(r, d);
        setint(d, 0);
        return 0;
    }
    if (v.top == 0) {
        setint(r, 0);
        return 0;
    }
    setint(q, 0);
    resize(q, d.used + 4 - v.used);
    const int count = longdivide(d, v, p, &q.get());
    if (count < 0)
        return -1;
    copynum(r, d);
    copynum(d, q);
    return count;
}

int lonumodulo_qqq(longnumber& d, longnumber& v)
{
    LocalNum p(8);
    recount(v, true);
    recount(d, true);
    if (v.used == 0) {
        shownews(tr(wxS("Division by 0 in lonumodulo_qqq")));
        setint(d, 0);
        return -1;
    }
    const int c = comparenum(d, v);
    if (c == -1)
        return 0;
    if (c == 0 || v.top == 0) {
        setint(d, 0);
        return 0;
    }
    return longdivide(d, v, p, nullptr);
}
