// Divisions by partial-quotient estimates.
#include "numtheory/divide.h"

#include "longnumber/bytearith.h"
#include "longnumber/convert.h"
#include "longnumber/estimate.h"
#include "numtheory/modular.h"
#include "report/messages.h"

namespace {

// n := n + 1, growing the storage by the byte a carry may need.
void plusone(longnumber& n)
{
    recount(n, false);
    // A value of 255 fills its single byte and becomes 256, which needs a second one.
    if (n.size < n.used + 1)
        resize(n, n.used + 1, false);
    increment(n);
    recount(n, false);
}

} // namespace

// The remainder is built in a itself: each pass takes a multiple of b off it, so its residue stays
// the same while it shrinks, and the quotient bytes are not kept.
int lonumodulo(longnumber& a, longnumber& b)
{
    recount(b, false);
    recount(a, false);
    if (b.used == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return -1;
    }
    const int c = comparenum(a, b);
    if (c == 0) {
        zeronum(a);
        return 1;
    }
    if (c < 0)
        return 0;
    LocalNum product(a.size);
    for (;;) {
        // The estimate of this pass alone, at its byte position.
        quotientbyte e;
        estimatequotient(a, b, e);
        product->digits[e.position] = e.value;
        // The digit was written directly, so the old count is dropped before recount and mulnum
        // rely on it.
        product->counted = 0;
        recount(product, false);
        mulnum(product, b);
        subtrnum(a, product);
        recount(a, false);
        const int rest = comparenum(a, b);
        if (rest < 0)
            return 1;
        if (rest == 0) {
            zeronum(a);
            return 1;
        }
        // The product still holds the multiple just subtracted. The next pass writes one byte
        // only, so the others must be zero again.
        resize(product, a.used + 1, false);
        zeronum(product);
    }
}

bool divnum_qq(longnumber& a, longnumber& b, longnumber& r)
{
    recount(b, false);
    recount(a, false);
    if (b.used == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return false;
    }
    if (a.used == 0) {
        zeronum(r);
        return true;
    }
    // This comes before a is changed, so a failure leaves its value intact.
    if (r.size < a.size && !resize(r, a.size, true)) {
        shownews(tr(wxS("memerror")));
        return false;
    }
    const int c = comparenum(a, b);
    if (c == 0) {
        zeronum(r);
        setint(a, 1);
        return true;
    }
    if (c < 0) {
        copynum(r, a);
        zeronum(a);
        return true;
    }
    // After every pass the original a equals acc * b plus the current a.
    LocalNum acc(8), e(8);
    for (;;) {
        overnum(a, b, e);
        recount(e, false);
        // An estimate can round down to zero when a is barely above b, as with 7 and 5. Since a >
        // b here, one more b always fits, and without it the loop would not advance.
        if (e->used == 0)
            setint(e, 1);
        addwords(acc, e, 1);
        recount(acc, false);
        mulnum(e, b);
        subtrnum(a, e);
        trimnum(a);
        const int rest = comparenum(a, b);
        if (rest == 0) {
            // The remainder is one more divisor.
            plusone(acc);
            zeronum(r);
            break;
        }
        if (rest < 0) {
            copynum(r, a);
            break;
        }
    }
    // Until here a held the remainder, so the quotient may replace it only after r is set.
    copynum(a, acc);
    return true;
}

int divwords(longnumber& a, longnumber& b, longnumber& r)
{
    recount(a, false);
    recount(b, false);
    if (b.used == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return -1;
    }
    if (comparenum(a, b) == 0) {
        setint(a, 1);
        zeronum(r);
        return 0;
    }
    std::uint32_t lead = 0;
    const int sb = lead16(b, lead);
    // Adding one makes up for the bits of b cut off below the lead, so the estimate never exceeds
    // the true quotient and the subtraction cannot go below zero.
    const std::int32_t d = static_cast<std::int32_t>(lead) + 1;
    LocalNum acc(8), e(8);
    int count = 0;
    while (comparenum(a, b) > 0) {
        std::uint32_t top = 0;
        const int sa = lead31(a, top);
        setint(e, static_cast<std::uint32_t>(static_cast<std::int32_t>(top) / d));
        ++count;
        shiftnum(e, sa - sb);
        recount(e, false);
        if (e->used == 0)
            setint(e, 1);
        addwords(acc, e, 1);
        recount(acc, false);
        mulnum(e, b);
        subtrnum(a, e);
        recount(a, false);
        // The loop condition would stop at a remainder equal to b, one short in the quotient. With
        // a = 2^31 and b = 2^16 the pass estimates 2^30 / 32769 = 32767, leaving 65536 = b; the
        // quotient becomes 32768 and the result 2.
        if (comparenum(a, b) == 0) {
            plusone(acc);
            zeronum(r);
            copynum(a, acc);
            return count + 1;
        }
    }
    // When a < b from the start, no pass runs: r takes a, the quotient is zero and so is the
    // count.
    copynum(r, a);
    copynum(a, acc);
    return count;
}
