// Modular addition and multiplication.
//
// Sums are word-wise additions with one conditional subtraction of the
// modulus (cheapmod). Products are limb products, reduced by the limb
// division in the modular forms; they end in the storage and with the result
// (the bits of the multiplier) that the shift-and-add loop over the
// multiplier's bits would leave.
#include "numtheory/modular.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "longnumber/bytearith.h"
#include "longnumber/estimate.h"
#include "longnumber/limbs.h"
#include "numtheory/modcore.h"
#include "report/messages.h"

namespace {

// a * b (mod *m when given) on limbs, in the thread's scratch: gives the
// result's limbs and their count (top zeros dropped). a and b are counted
// and may be one record; with a modulus both are below it.
const limbs::limb* limbproduct(longnumber& a, longnumber& b, longnumber* m, std::size_t& count)
{
    const std::size_t la = (a.used + 7) / 8;
    const std::size_t lb = (b.used + 7) / 8;
    limbs::limb* x = limbs::scratch(0, la + lb + 2);
    limbs::limb* y = x + la + 1;
    limbs::limb* p = limbs::scratch(1, la + lb + 2);
    const std::size_t na = limbs::load(x, a);
    std::size_t np = 0;
    if (&a == &b) {
        if (na) {
            limbs::sqr(p, x, na);
            np = limbs::normalized(p, 2 * na);
        }
    } else {
        const std::size_t nb = limbs::load(y, b);
        if (na && nb) {
            limbs::mul(p, x, na, y, nb);
            np = limbs::normalized(p, na + nb);
        }
    }
    if (m) {
        const std::size_t lm = (m->used + 7) / 8;
        limbs::limb* d = limbs::scratch(0, la + lb + lm + 4); // x and y are done with
        const std::size_t nm = limbs::load(d, *m);
        if (nm && np >= nm) {
            limbs::limb* rest = limbs::scratch(2, nm + 1);
            limbs::divrem(nullptr, rest, p, np, d, nm);
            count = limbs::normalized(rest, nm);
            return rest;
        }
    }
    count = np;
    return p;
}

// n := the value of the limbs in a storage of exactly `size` bytes, with
// exact bookkeeping (size holds the value).
void placeresult(longnumber& n, std::uint32_t size, const limbs::limb* v, std::size_t count)
{
    if (n.size != size && !resize(n, size, false))
        return;
    zeronum(n);
    limbs::store(n, v, count);
}

} // namespace


namespace numcore {

int addinto(longnumber& a, longnumber& b)
{
    recount(a, false);
    recount(b, false);
    // Room for every word of both operands and four spare bytes above them,
    // so that neither the word loop nor the carry can leave the block.
    const std::uint32_t need = std::max(a.used, b.used);
    if (static_cast<std::uint64_t>(need) + 4 > a.size) {
        if (!resize(a, need + 4, true)) {
            shownews(tr(wxS("resize-error 1 in addnum")));
            return -1;
        }
    }
    std::uint8_t* pa = a.digits;
    const std::uint8_t* pb = b.digits; // read after the resize: b may be a
    const std::uint32_t words = b.used / 4;
    std::uint64_t carry = 0;
    for (std::uint32_t j = 0; j < words; ++j) {
        const std::uint64_t s = static_cast<std::uint64_t>(loadword(pa + 4 * j)) + loadword(pb + 4 * j) + carry;
        storeword(pa + 4 * j, static_cast<std::uint32_t>(s));
        carry = s >> 32;
    }
    for (std::uint32_t i = 4 * words; i < b.used; ++i) {
        const unsigned s = static_cast<unsigned>(pa[i]) + pb[i] + static_cast<unsigned>(carry);
        pa[i] = static_cast<std::uint8_t>(s);
        carry = s >> 8;
    }
    if (carry) {
        std::uint32_t i = b.used;
        while (i < a.size && pa[i] == 0xFF) {
            pa[i] = 0;
            ++i;
        }
        if (i == a.size) {
            shownews(tr(wxS("overflow in add\n care for carry!")));
            a.counted = 0;
            return 1;
        }
        pa[i] = static_cast<std::uint8_t>(pa[i] + 1);
    }
    a.counted = 0;
    return 0;
}

void assignvalue(longnumber& dst, longnumber& src)
{
    recount(src, false);
    recount(dst, false); // exact: every byte above dst's used is zero
    if (dst.size < src.used + 1 && !resize(dst, src.used + 8, false))
        return;
    std::memset(dst.digits, 0, dst.used);
    if (src.used)
        std::memcpy(dst.digits, src.digits, src.used);
    dst.used = src.used;
    dst.top = src.top;
    dst.counted = 1;
}

void mulcore(longnumber& out, longnumber& a, longnumber& b, longnumber* m, longnumber& p)
{
    (void)p; // the limb product needs no working number of the caller's
    std::size_t count = 0;
    const limbs::limb* v = limbproduct(a, b, m, count);
    const std::uint32_t bytes = limbs::bytelength(v, count);
    // The storage of out grows only when it cannot hold the result with the
    // four spare bytes that the word-wise additions keep above a value.
    std::uint32_t size = out.size;
    if (size < bytes + 4)
        size = (m ? std::max(bytes, recount(*m, false)) : bytes) + 8;
    placeresult(out, size, v, count);
}

int reduce(longnumber& x, longnumber& m)
{
    if (recount(m, false) != 0 && comparenum(x, m) == -1)
        return 0;
    return lonumodulo_qqq(x, m);
}

void mulresidues(longnumber& out, longnumber& a, longnumber& b, longnumber* m, longnumber& p)
{
    recount(a, false);
    recount(b, false);
    if (a.used == 0 || b.used == 0) {
        zeronum(out);
    } else if (b.top == 0) {
        assignvalue(out, a);
    } else if (a.top == 0) {
        assignvalue(out, b);
    } else {
        mulcore(out, a, b, m, p);
    }
}

std::uint32_t lowword(const longnumber& n)
{
    std::uint32_t w = 0;
    for (std::uint32_t i = 0; i < 4 && i < n.size; ++i)
        w |= static_cast<std::uint32_t>(n.digits[i]) << (8 * i);
    return w;
}

bool equalsint(longnumber& n, std::uint32_t v)
{
    recount(n, false);
    return n.used <= 4 && lowword(n) == v;
}

} // namespace numcore

using numcore::addinto;
using numcore::assignvalue;
using numcore::mulcore;
using numcore::reduce;

namespace {

// The value of m's used bytes plus spare room for a doubled residue and the
// four bytes that the word-wise operations want above a value.
std::uint32_t residueroom(longnumber& m)
{
    return recount(m, false) + 8;
}

bool iszero(longnumber& n)
{
    return recount(n, false) == 0;
}


// The modular products' shared start: both operands reduced (b only when it
// is another record). Gives b's top bit, or -1 when a already holds the
// product (a zero factor, or b of 1).
std::int32_t modularstart(longnumber& a, longnumber& b, longnumber& m)
{
    reduce(a, m);
    if (&b != &a)
        reduce(b, m);
    if (iszero(b) || iszero(a)) {
        zeronum(a);
        return -1;
    }
    const std::int32_t t = bitcounting(b);
    return t == 0 ? -1 : t;
}

// The plain products' shared start, as above without a modulus.
std::int32_t plainstart(longnumber& a, longnumber& b)
{
    recount(a, false);
    recount(b, false);
    if (a.used == 0 || b.used == 0) {
        zeronum(a);
        return -1;
    }
    return b.top == 0 ? -1 : b.top;
}

} // namespace

int addwords(longnumber& a, longnumber& b, int order)
{
    if (order) {
        recount(a, false);
        recount(b, false);
        if (comparenum(a, b) == -1) {
            LocalNum t(8);
            if (!copynum(t, b)) {
                shownews(tr(wxS("resize-error 1 in addnum")));
                return -1;
            }
            const int r = addwords(t, a, 0);
            if (!copynum(a, t)) {
                shownews(tr(wxS("resize-error 1 in addnum")));
                return -1;
            }
            return r;
        }
    }
    return addinto(a, b);
}

int addmodul(longnumber& a, longnumber& b, longnumber& m, int order)
{
    if (order) {
        recount(a, false);
        recount(b, false);
        reduce(a, m);
        if (&b != &a)
            reduce(b, m);
        if (comparenum(a, b) == -1) {
            LocalNum t(8);
            if (!copynum(t, b)) {
                shownews(tr(wxS("resize-error 1 in addnum")));
                return -1;
            }
            const int r = addmodul(t, a, m, 0);
            if (!copynum(a, t)) {
                shownews(tr(wxS("resize-error 1 in addnum")));
                return -1;
            }
            return r;
        }
    }
    const int r = addinto(a, b);
    if (r < 0)
        return r;
    a.counted = 0;
    recount(a, false);
    cheapmod(a, m);
    return r;
}

bool subtrmodul(longnumber& a, longnumber& b, longnumber& m)
{
    const int c = comparenum(a, b);
    if (c == 0) {
        zeronum(a);
        return true;
    }
    if (c == 1) {
        subtrnum(a, b);
        reduce(a, m);
        recount(a, false);
        return true;
    }
    // b is the larger: a - b = a + m - (b mod m). A b that is already a
    // residue serves as it is; any other is reduced in a copy.
    LocalNum t(8);
    longnumber* residue = &b;
    if (recount(m, false) == 0 || comparenum(b, m) != -1) {
        copynum(t, b);
        lonumodulo_qqq(t, m);
        residue = &t.get();
    }
    reduce(a, m);
    const int d = comparenum(a, *residue);
    if (d == 0) {
        zeronum(a);
    } else if (d == 1) {
        subtrnum(a, *residue);
    } else {
        addinto(a, m);
        recount(a, false);
        subtrnum(a, *residue);
    }
    recount(a, false);
    return true;
}

std::int32_t mulmodul(longnumber& a, longnumber& b, longnumber& m)
{
    const std::int32_t t = modularstart(a, b, m);
    if (t < 0)
        return 0;
    // The residue ends in a storage of used(m) + 8 bytes, as the
    // accumulator of the shift-and-add product that a takes over.
    std::size_t count = 0;
    const limbs::limb* v = limbproduct(a, b, &m, count);
    placeresult(a, residueroom(m), v, count);
    return t + 1;
}

std::int32_t mulmodul_skip(longnumber& a, longnumber& b, longnumber& m)
{
    // The skipping loop gives the same residue in the same storage.
    return mulmodul(a, b, m);
}

int sqrmodul(longnumber& a, longnumber& m)
{
    const int r = reduce(a, m);
    mulmodul(a, a, m); // the operands may be one record
    return r;
}

std::int32_t mulnum(longnumber& a, longnumber& b)
{
    const std::int32_t t = plainstart(a, b);
    if (t < 0)
        return 0;
    // The product ends in a storage of used(a) + used(b) + 8 bytes, as the
    // accumulator of the shift-and-add product that a takes over.
    const std::uint32_t room = a.used + b.used + 8;
    std::size_t count = 0;
    const limbs::limb* v = limbproduct(a, b, nullptr, count);
    placeresult(a, room, v, count);
    return t + 1;
}

std::int32_t mulnum_skip(longnumber& a, longnumber& b)
{
    // The skipping loop gives the same product in the same storage.
    return mulnum(a, b);
}

namespace {

void shownewstext(const char* utf8)
{
    shownews(tr(wxString::FromUTF8(utf8)));
}

} // namespace

void arithtest(longnumber& n, std::uint32_t x, std::uint32_t y)
{
    LocalNum t(8);
    LocalNum r(8);
    auto reset = [&] {
        setint(n, x);
        setint(t, y);
    };

    reset();
    {
        // A fixed format (never a translated one, which could hold other
        // conversions), formatted into a 30-byte buffer as UTF-8.
        char buffer[30];
        std::snprintf(buffer, sizeof buffer, "vergleich 1.arg größer %d", comparenum(n, t));
        shownews(tr(wxString::FromUTF8(buffer)));
    }

    reset();
    addnum(n, t);
    recount(n, false);
    shownewstext(numcore::lowword(n) == static_cast<std::uint32_t>(x + y)
                     ? wxTRANSLATE("hurra \n addition")
                     : wxTRANSLATE("sack und asche \n addition"));

    reset();
    if (!subtrbytes(n, t))
        shownewstext(wxTRANSLATE("cannot do \n2 nd number larger"));
    recount(n, false);
    shownewstext(numcore::lowword(n) == static_cast<std::uint32_t>(x - y)
                     ? wxTRANSLATE("hurra \nsubtraktion")
                     : wxTRANSLATE("sack und asche \nsubtraktion"));

    reset();
    if (squeeze(n, t) == -1)
        shownewstext(wxTRANSLATE("Caramba"));
    recount(n, false);
    shownewstext(numcore::lowword(n) == static_cast<std::uint32_t>(x * y)
                     ? wxTRANSLATE("hurra\n multiplikation")
                     : wxTRANSLATE("sack und asche\n bei multiplik"));

    reset();
    if (divnum(n, t, r) == 0)
        shownewstext(wxTRANSLATE("Caramba"));
    recount(n, false);
    recount(r, false);
    // The host cannot divide by zero: a zero divisor can only fail the check.
    const bool right = y != 0 && numcore::lowword(r) == x % y && numcore::lowword(n) == x / y;
    shownewstext(right ? wxTRANSLATE("hurra\n division") : wxTRANSLATE("sack und asche\n bei division"));
}
