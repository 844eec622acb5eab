// Subtraction on 32-bit words, and the binary long division.
//
// The division's quotient and remainder come from the limb division; what the
// binary division would have shown besides them (its count of subtractions,
// the set bits of the quotient, and the storage it leaves) follows from the
// quotient and the operands' sizes.
#include <bit>
#include <cstring>

#include "longnumber/limbs.h"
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

// The quotient and remainder of d by v (d > v >= 2, both counted) on limbs,
// in the thread's scratch areas 0 (quotient) and 1 (remainder). Gives the
// number of subtractions that the binary division takes (the quotient's set
// bits) and whether d was v times a power of two: then its one subtraction
// leaves zero at once and d's storage is not widened for the word loop.
struct limbquotient {
    const limbs::limb* q = nullptr;
    std::size_t qn = 0;
    const limbs::limb* r = nullptr;
    std::size_t rn = 0;
    int count = 0;
    bool exactpower = false;
};

limbquotient dividelimbs(const longnumber& d, const longnumber& v)
{
    const std::size_t ld = (d.used + 7) / 8;
    const std::size_t lv = (v.used + 7) / 8;
    limbs::limb* a = limbs::scratch(0, 2 * ld + lv + 4);
    limbs::limb* b = a + ld + 1;
    limbs::limb* q = b + lv + 1;
    limbs::limb* r = limbs::scratch(1, lv + 1);
    const std::size_t na = limbs::load(a, d);
    const std::size_t nb = limbs::load(b, v);
    limbs::divrem(q, r, a, na, b, nb);
    limbquotient out;
    out.q = q;
    out.qn = limbs::normalized(q, na - nb + 1);
    out.r = r;
    out.rn = limbs::normalized(r, nb);
    out.count = static_cast<int>(limbs::popcount(q, out.qn));
    out.exactpower = out.count == 1 && out.rn == 0;
    return out;
}

} // namespace

int divnum_qqq(longnumber& d, longnumber& v, longnumber& r)
{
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
    // The binary division leaves the remainder in d, widened for its word
    // loop (unless one subtraction cleared it), and copies it to r; d gets
    // the quotient's storage of used(d) + 4 - used(v) bytes.
    const std::uint32_t quotientsize = d.used + 4 - v.used;
    const limbquotient z = dividelimbs(d, v);
    std::uint32_t remaindersize = d.size;
    if (!z.exactpower) {
        const std::uint32_t room = 4 * (d.used / 4) + 5;
        if (room > remaindersize)
            remaindersize = room;
    }
    if (!resize(r, remaindersize, false) || !resize(d, quotientsize, false))
        return -1;
    zeronum(r);
    limbs::store(r, z.r, z.rn);
    zeronum(d);
    limbs::store(d, z.q, z.qn);
    return z.count;
}

int lonumodulo_qqq(longnumber& d, longnumber& v)
{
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
    const limbquotient z = dividelimbs(d, v);
    if (!z.exactpower && !wordroom(d))
        return -1;
    limbs::store(d, z.r, z.rn);
    return z.count;
}
