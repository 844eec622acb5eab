// Extended Euclidean algorithm with every coefficient kept as a residue.
//
// Invariants of the loop: r0 = a * s0 + b * t0 and r1 = a * s1 + b * t1
// (mod a * b). Each step replaces (r0, r1) by (r1, r0 mod r1) and the
// coefficient pairs alike, so when the remainder vanishes r1 is the gcd and
// (s1, t1) its coefficients.
#include "numtheory/bezout.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "longnumber/estimate.h"
#include "numtheory/modcore.h"
#include "numtheory/modular.h"
#include "numtheory/montgomery.h"
#include "report/messages.h"

using numcore::assignvalue;
using numcore::mulresidues;
using numcore::reduce;

namespace {

bool iszero(longnumber& n)
{
    return recount(n, false) == 0;
}

// Exchanges the contents (storage and bookkeeping) of two working numbers.
void exchange(LocalNum& a, LocalNum& b)
{
    std::swap(a.get(), b.get());
}

// The answer when one input is zero: the other one is the gcd.
bool zeroinput(longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y)
{
    recount(a, false);
    if (a.used == 0) {
        copynum(g, b);
        setint(x, 0);
        setint(y, 1);
        return true;
    }
    recount(b, false);
    if (b.used == 0) {
        copynum(g, a);
        setint(x, 1);
        setint(y, 0);
        return true;
    }
    return false;
}

} // namespace

namespace {

using montgomery::limb;

// The significant limbs of v[0..n).
std::uint32_t significant(const std::vector<limb>& v, std::uint32_t n)
{
    while (n > 0 && v[n - 1] == 0)
        --n;
    return n;
}

// r := u + k w over `room` limbs (the sum fits).
void addproduct(std::vector<limb>& r, const std::vector<limb>& u, const std::vector<limb>& k, std::uint32_t klimbs,
                const std::vector<limb>& w, std::uint32_t room)
{
    std::copy(u.begin(), u.begin() + room, r.begin());
    const std::uint32_t wl = significant(w, room);
    if (wl == 0)
        return;
    for (std::uint32_t j = 0; j < klimbs; ++j) {
        limb c = montgomery::addmul1(r.data() + j, w.data(), wl, k[j]);
        for (std::uint32_t i = j + wl; c != 0 && i < room; ++i) {
            r[i] += c;
            c = r[i] < c ? 1 : 0;
        }
    }
}

// r := e - v (v below e, not zero).
void negate(std::vector<limb>& r, const std::vector<limb>& e, const std::vector<limb>& v, std::uint32_t room)
{
    limb borrow = 0;
    for (std::uint32_t i = 0; i < room; ++i) {
        const unsigned __int128 d = static_cast<unsigned __int128>(e[i]) - v[i] - borrow;
        r[i] = static_cast<limb>(d);
        borrow = static_cast<limb>(d >> 64) & 1;
    }
}

} // namespace

bool Bezout(longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y)
{
    if (zeroinput(a, b, g, x, y))
        return false;

    // Remainders and quotients are at most the larger input, coefficients
    // below e = a * b, their products with a quotient below e times the
    // larger input: working numbers of these sizes need not grow in the loop.
    const std::uint32_t larger = a.used > b.used ? a.used : b.used;
    const std::uint32_t remainders = larger + 8;
    const std::uint32_t coefficients = a.used + b.used + 8;
    const std::uint32_t products = coefficients + larger;
    LocalNum r0(remainders), r1(remainders), k(remainders), c(remainders);
    LocalNum e(coefficients), s0(coefficients), s1(coefficients), t0(coefficients), t1(coefficients);
    LocalNum next(products), scratch(products);
    assignvalue(r0, a);
    assignvalue(r1, b);
    mulresidues(e, a, b, nullptr, scratch);
    setint(s0, 1);
    setint(s1, 0);
    setint(t0, 0);
    setint(t1, 1);

    // The coefficients of step i alternate in sign: s_i is negative for odd
    // i, t_i for even i (s_1 and t_0 are zero). So the loop keeps their
    // magnitudes on limbs, |s_(i+1)| = |s_(i-1)| + k |s_i| and alike for t,
    // and only the last pair is taken modulo e, as e - |s| for a negative s.
    // The working numbers are exchanged as the residues were, so that the
    // results keep the storage they had.
    const std::uint32_t room = montgomery::limbcount(e) + 3;
    std::vector<limb> sa(room, 0), sb(room, 0), ta(room, 0), tb(room, 0), nl(room, 0), kl(room, 0);
    sa[0] = 1;
    tb[0] = 1;
    std::uint32_t step = 1;

    assignvalue(k, r0);
    divnum_qqq(k, r1, c);
    while (!iszero(c)) {
        const std::uint32_t klimbs = montgomery::limbcount(k);
        montgomery::tolimbs(kl.data(), std::min(klimbs, room), k);
        addproduct(nl, sa, kl, std::min(klimbs, room), sb, room);
        std::swap(sa, sb);
        std::swap(sb, nl);
        addproduct(nl, ta, kl, std::min(klimbs, room), tb, room);
        std::swap(ta, tb);
        std::swap(tb, nl);
        ++step;
        exchange(s0, s1);
        exchange(s1, next);
        exchange(t0, t1);
        exchange(t1, next);
        exchange(r0, r1);
        exchange(r1, c);
        assignvalue(k, r0);
        divnum_qqq(k, r1, c);
    }
    if (step > 1) {
        std::vector<limb> el(room, 0);
        montgomery::tolimbs(el.data(), room, e);
        if (step % 2 == 1 && significant(sb, room) != 0)
            negate(sb, el, sb, room);
        if (step % 2 == 0 && significant(tb, room) != 0)
            negate(tb, el, tb, room);
        montgomery::fromlimbs(s1, sb.data(), room, s1->size);
        montgomery::fromlimbs(t1, tb.data(), room, t1->size);
    }
    copynum(g, r1);
    copynum(x, s1);
    copynum(y, t1);
    return true;
}

bool Bezout_old(longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y)
{
    if (zeroinput(a, b, g, x, y))
        return false;

    LocalNum r0(a.size), r1(b.size), e(8);
    LocalNum s0(8), s1(8), t0(8), t1(8);
    LocalNum k(8), c(8), next(8), product(8);
    copynum(r0, a);
    copynum(r1, b);
    copynum(e, a);
    squeeze(e, b);
    setint(s0, 1);
    setint(s1, 0);
    setint(t0, 0);
    setint(t1, 1);

    auto combine = [&](LocalNum& from, LocalNum& with) {
        copynum(product, with);
        squeeze(product, k);
        copynum(next, from);
        subtrmodul_old(next, product, e);
    };

    copynum(k, r0);
    divnum(k, r1, c);
    while (!iszero(c)) {
        combine(s0, s1);
        copynum(s0, s1);
        copynum(s1, next);
        combine(t0, t1);
        copynum(t0, t1);
        copynum(t1, next);
        copynum(r0, r1);
        copynum(r1, c);
        copynum(k, r0);
        divnum(k, r1, c);
    }
    // The byte-wise differences leave the bookkeeping stale; the results
    // leave exact.
    recount(r1, false);
    recount(s1, false);
    recount(t1, false);
    copynum(g, r1);
    copynum(x, s1);
    copynum(y, t1);
    return true;
}

bool get_mod_inv(longnumber& a, longnumber& x, longnumber& m)
{
    LocalNum g(8), y(8);
    const bool r = Bezout(a, m, g, x, y);
    if (!numcore::equalsint(g, 1)) {
        shownews(tr(wxS("this and modul not relative prime in get_mod_inv,\n invalid result!")));
        return false;
    }
    if (!r) {
        shownews(tr(wxS("Error in Bezout")));
        return false;
    }
    return r;
}

bool invmodul(longnumber& a, longnumber& x, longnumber& m)
{
    recount(a, false);
    if (a.used == 0) {
        setint(x, 0);
        return false;
    }
    recount(m, false);
    if (m.used == 0) {
        setint(x, 1);
        return false;
    }
    const std::uint32_t room = (a.used > m.used ? a.used : m.used) + 8;
    LocalNum r0(room), r1(room), u0(room), u1(room), next(room);
    LocalNum k(room), c(room), product(room), scratch(room);
    assignvalue(r0, m);
    assignvalue(r1, a);
    setint(u0, 0);
    setint(u1, 1);
    assignvalue(k, r0);
    divnum_qqq(k, r1, c);
    while (!iszero(c)) {
        // next := (u0 - k * u1) mod m: the product of the residues (as
        // mulmodul forms it) runs over the quotient's bits.
        reduce(u1, m);
        reduce(k, m);
        mulresidues(product, u1, k, &m, scratch);
        assignvalue(next, u0);
        subtrmodul(next, product, m);
        exchange(u0, u1);
        exchange(u1, next);
        exchange(r0, r1);
        exchange(r1, c);
        assignvalue(k, r0);
        divnum_qqq(k, r1, c);
    }
    copynum(x, u1);
    lonumodulo_qqq(x, m);
    return true;
}
