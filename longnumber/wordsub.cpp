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
    if (fromlowest && lowestword > t)
        return true; // nothing to do; x's bookkeeping is still exact
    // One pass upward from the lowest word with a running borrow; a borrow
    // out of y's top word is taken from the words of x above it.
    std::uint8_t* px = x.digits;
    const std::uint8_t* py = y.digits;
    std::uint32_t borrow = 0;
    for (std::uint32_t j = lowestword; j <= t; ++j) {
        const std::uint64_t diff = static_cast<std::uint64_t>(loadword(px + 4 * j)) - loadword(py + 4 * j) - borrow;
        storeword(px + 4 * j, static_cast<std::uint32_t>(diff));
        borrow = static_cast<std::uint32_t>(diff >> 63);
    }
    if (borrow && !Punchthrough(px + 4 * (t + 1), x.size / 4 - (t + 1))) {
        shownews(tr(wxS("Alert!! \n error in punchcarry \n should never see this error!")));
        return false;
    }
    // The difference is not above x: its top byte lies at or below x's old one.
    std::uint32_t i = x.used;
    while (i > 0 && px[i - 1] == 0)
        --i;
    x.used = i;
    x.top = -1;
    if (i > 0) {
        int b = 7;
        while (!(px[i - 1] >> b & 1u))
            --b;
        x.top = static_cast<std::int32_t>(8 * (i - 1)) + b;
    }
    x.counted = 1;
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
        // p = v * 2^s has no set bit below bit s + f.
        halveabove(p, static_cast<std::uint32_t>(s + f) / 32);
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
