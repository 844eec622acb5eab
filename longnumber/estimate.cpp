// Multiplication and the division family by estimated quotient bytes.
#include "longnumber/estimate.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "cipher/bytemix.h"
#include "longnumber/bytearith.h"
#include "longnumber/limbs.h"
#include "report/messages.h"

namespace {

// Brings the bookkeeping of n up to date after its value went down from one
// of at most `from` bytes: a scan from there, not from the end of the storage.
void settle(longnumber& n, std::uint32_t from)
{
    std::uint32_t i = from;
    while (i > 0 && n.digits[i - 1] == 0)
        --i;
    n.used = i;
    n.top = i ? static_cast<std::int32_t>(8 * (i - 1) + std::bit_width(n.digits[i - 1])) - 1 : -1;
    n.counted = 1;
}

// r := r - value * 256^pos * m. The estimates never ask for more than r
// holds; false (r then damaged) would mean one did.
bool submulbyte(longnumber& r, const longnumber& m, std::uint8_t value, std::uint32_t pos)
{
    if (pos > r.size || m.used > r.size - pos)
        return false;
    std::uint8_t* rd = r.digits + pos;
    const std::uint8_t* md = m.digits;
    const std::uint32_t avail = r.size - pos;
    // Eight bytes of m at a time first (r's bytes taken eight at a time from
    // the byte position, whatever its alignment), then the bytes that are left.
    std::uint64_t wordcarry = 0;
    std::uint32_t j = 0;
    for (; j + 8 <= m.used; j += 8) {
        const unsigned __int128 sub = static_cast<unsigned __int128>(load64(md + j)) * value + wordcarry;
        const auto lo = static_cast<std::uint64_t>(sub);
        wordcarry = static_cast<std::uint64_t>(sub >> 64);
        const std::uint64_t have = load64(rd + j);
        if (have < lo)
            ++wordcarry;
        store64(rd + j, have - lo);
    }
    const unsigned e = value;
    auto carry = static_cast<unsigned>(wordcarry); // still to be taken from the next byte up, at most 256
    for (; j < m.used; ++j) {
        const unsigned sub = e * md[j] + carry;
        const unsigned lo = sub & 0xFFu;
        carry = sub >> 8;
        if (rd[j] < lo) {
            rd[j] = static_cast<std::uint8_t>(rd[j] + 0x100u - lo);
            ++carry;
        } else {
            rd[j] = static_cast<std::uint8_t>(rd[j] - lo);
        }
    }
    for (; carry && j < avail; ++j) {
        const unsigned lo = carry & 0xFFu;
        carry >>= 8;
        if (rd[j] < lo) {
            rd[j] = static_cast<std::uint8_t>(rd[j] + 0x100u - lo);
            ++carry;
        } else {
            rd[j] = static_cast<std::uint8_t>(rd[j] - lo);
        }
    }
    return carry == 0;
}

// One estimate step on the running remainder r: the estimate goes into the
// quotient accumulator (when there is one) and its multiple of m comes off
// r. Gives comparenum(r, m) afterwards, or -2 when a step went wrong (which
// an estimate never above the true quotient rules out).
int estimatestep(longnumber& r, longnumber& m, std::uint8_t* quotient, std::uint32_t quotientlength)
{
    quotientbyte e;
    if (!estimatequotient(r, m, e))
        return -2;
    if (quotient && !addbyte(e.value, quotient, e.position, quotientlength))
        return -2;
    const std::uint32_t before = r.used;
    if (!submulbyte(r, m, e.value, e.position))
        return -2;
    settle(r, before);
    return comparenum(r, m);
}

// Whether the small prime p divides the value of n, from the top byte down.
bool divides(const longnumber& n, std::uint32_t p)
{
    std::uint32_t rest = 0;
    for (std::uint32_t i = n.used; i > 0; --i)
        rest = static_cast<std::uint32_t>((static_cast<std::uint64_t>(rest) * 256 + n.digits[i - 1]) % p);
    return rest == 0;
}

} // namespace

int squeeze(longnumber& x, longnumber& y)
{
    recount(y, false);
    recount(x, false);
    const std::uint64_t length = static_cast<std::uint64_t>(x.used) + y.used;
    if (length > std::numeric_limits<std::uint32_t>::max() - 3u) {
        shownews(tr(wxS("ERROR")));
        return -1;
    }
    const auto bytes = static_cast<std::uint32_t>(length);
    if (x.size < bytes && !resize(x, bytes, true)) {
        shownews(tr(wxS("ERROR")));
        return -1;
    }
    // The operands as limbs in the thread's scratch, the product there too,
    // then its `bytes` bytes back into x (x and y may be one record: both are
    // read before x is written).
    const std::size_t lx = (x.used + 7) / 8;
    const std::size_t ly = (y.used + 7) / 8;
    limbs::limb* a = limbs::scratch(0, lx + ly + 2);
    limbs::limb* p = limbs::scratch(1, lx + ly + 2);
    const std::size_t na = limbs::load(a, x);
    std::size_t np = 0;
    if (&x == &y) {
        if (na) {
            limbs::sqr(p, a, na);
            np = 2 * na;
        }
    } else {
        limbs::limb* b = limbs::scratch(2, ly + 1);
        const std::size_t nb = limbs::load(b, y);
        if (na && nb) {
            limbs::mul(p, a, na, b, nb);
            np = na + nb;
        }
    }
    limbs::tobytes(x.digits, bytes, p, np);
    x.counted = 0;
    return 0;
}

bool estimatequotient(longnumber& r, longnumber& m, quotientbyte& estimate)
{
    recount(r, false);
    recount(m, false);
    if (m.used == 0 || comparenum(r, m) < 0)
        return false;
    const std::uint32_t ir = r.used - 1;
    const std::uint32_t vm = m.used - 1;
    const std::uint32_t s = ir - vm;
    const unsigned rt = r.digits[ir];
    const unsigned d = m.digits[vm] + 1u; // 2 to 256

    const unsigned e = rt / d;
    if (e >= 1) {
        estimate = {static_cast<std::uint8_t>(e), s};
        return true;
    }
    if (s > 0) {
        // rt < d, so the two-byte estimate stays below 256; rt >= 1 keeps it
        // at 1 or more.
        const unsigned two = (rt * 256 + r.digits[ir - 1]) / d;
        estimate = {static_cast<std::uint8_t>(two), s - 1};
        return true;
    }
    // Same length and rt = top byte of m (r >= m rules out rt + 1 < d here):
    // the quotient is at least 1.
    estimate = {1, 0};
    return true;
}

int modnum(longnumber& x, longnumber& m)
{
    recount(m, false);
    recount(x, false);
    if (m.used == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return -1;
    }
    const int c = comparenum(x, m);
    if (c == 0) {
        setint(x, 0);
        return 1;
    }
    if (c < 0)
        return 0;

    // A storage of 6 bytes or more ends the same whichever way the estimates
    // reach the remainder: the limb division gives it at once. Below that,
    // the steps decide whether a zero remainder grows the storage (setint).
    if (x.size >= 6) {
        const std::size_t lx = (x.used + 7) / 8;
        const std::size_t lm = (m.used + 7) / 8;
        limbs::limb* a = limbs::scratch(0, lx + 1);
        limbs::limb* d = limbs::scratch(1, lm + 1);
        limbs::limb* rest = limbs::scratch(2, lm + 1);
        const std::size_t na = limbs::load(a, x);
        const std::size_t nd = limbs::load(d, m);
        limbs::divrem(nullptr, rest, a, na, d, nd);
        limbs::store(x, rest, nd);
        return 1;
    }

    // x itself is the running remainder: each step takes off exactly the
    // multiple of m that the estimate added to the quotient.
    for (;;) {
        const int step = estimatestep(x, m, nullptr, 0);
        if (step == -2)
            return -1;
        if (step < 0)
            return 1;
        if (step == 0) {
            setint(x, 0);
            return 1;
        }
    }
}

namespace {

using limbs::limb;

// The count of divnum's estimate steps, replayed from the quotient q and the
// remainder of the limb division. Every step of the byte loop leaves the
// running remainder R = x - Q m for the quotient Q accumulated so far, that
// is R = D m + rest with the deficit D = q - Q: the loop ends once D is 0
// (R < m) or D is 1 with no rest (R = m). Each estimate needs only the length
// of R and its top two bytes, and those follow from the top 64 bits of D and
// of m, within a bound on what the dropped bits can add; only when that bound
// straddles a byte of interest is R formed exactly, and from then on kept
// exact step by step (the cost of the byte loop itself).
class stepreplay {
public:
    stepreplay(const limb* m, std::size_t mn, const limb* rest, std::size_t rn, limb* deficit, std::size_t qn,
               limb* exact, std::uint32_t topbyte, unsigned divisor)
        : m_(m), mn_(mn), rest_(rest), rn_(rn), d_(deficit), dn_(limbs::normalized(deficit, qn)), exact_(exact),
          vm_(topbyte), reciprocal_((std::uint64_t{1} << 32) / divisor + 1)
    {
        const unsigned bits = static_cast<unsigned>(64 * (mn - 1) + std::bit_width(m[mn - 1]));
        if (bits <= 64) {
            mtop_ = m[0];
            mshift_ = 0;
            resttop_ = rn ? rest[0] : 0;
        } else {
            mshift_ = bits - 64;
            mtop_ = bitsfrom(m, mn, mshift_);
            resttop_ = rn ? bitsfrom(rest, rn, mshift_) : 0;
        }
    }

    // The number of steps; -1 should the deficit ever go below zero (an
    // estimate above the true quotient, which the rule rules out).
    int run()
    {
        using wide = unsigned __int128;
        // D as top * 2^(64 k) + q's limbs below k, with top (two limbs) in
        // registers and its upper limb non-zero unless k is 0: D stays below
        // 256^(s + 1) while an estimate lands at byte s or s - 1, so each
        // step works on top alone, and top moves down a limb at a time.
        const limb* const q = d_;
        std::size_t k = dn_ >= 2 ? dn_ - 2 : 0;
        wide top = dn_ >= 2 ? (static_cast<wide>(d_[dn_ - 1]) << 64 | d_[dn_ - 2]) : d_[0];
        const limb mtop = mtop_;
        const unsigned mshift = mshift_;
        const std::uint32_t vm = vm_;
        const bool norest = rn_ == 0;
        int count = 0;
        const wide spare = 2 * static_cast<wide>(mtop) + 2;
        const bool fullwidth = mtop >> 63 != 0;
        for (;;) {
            // The top of R = D m + rest from the top 64 bits of D and of m:
            // R / 2^scale lies in [low, high], and its top two bytes are
            // those of low when high agrees with it from there up.
            const auto upper = static_cast<limb>(top >> 64);
            wide low;
            wide high;
            unsigned scale;
            if (upper != 0) [[likely]] {
                // What lies below D's top 64 bits times m, D times m's
                // dropped bits, and rest add less than dv + spare; less than
                // m itself when m has no dropped bits.
                const auto w = static_cast<unsigned>(std::bit_width(upper));
                const auto dv = (upper << (64 - w)) | ((static_cast<limb>(top) >> 1) >> (w - 1));
                low = static_cast<wide>(dv) * mtop;
                high = low + (mshift ? dv + spare : static_cast<wide>(mtop));
                if (high < low) // beyond 128 bits
                    return exactrun(count, k, top);
                scale = static_cast<unsigned>(64 * k) + w + mshift;
            } else {
                // D exact (k is 0): D m_low / 2^mshift < D, rest's dropped
                // bits < 1; exact altogether when m has no dropped bits.
                const auto dv = static_cast<limb>(top);
                low = static_cast<wide>(dv) * mtop + resttop_;
                high = mshift ? low + dv : low;
                scale = mshift;
            }
            // With both factors of 64 bits, low has 127 or 128; else count.
            const auto lowupper = static_cast<limb>(low >> 64);
            const unsigned width = fullwidth && upper != 0 ? 127 + static_cast<unsigned>(lowupper >> 63)
                                   : lowupper ? 128 - static_cast<unsigned>(std::countl_zero(lowupper))
                                              : static_cast<unsigned>(std::bit_width(static_cast<limb>(low)));
            const std::uint32_t ir = (scale + width - 1) / 8;
            unsigned two;
            if (fullwidth && upper != 0) [[likely]] {
                // Both factors of 64 bits: the two bytes lie in low's upper
                // limb (8 ir - 8 - scale lies between width - 16 and width - 9).
                const unsigned shift = 8 * ir - 8 - scale - 64;
                two = static_cast<unsigned>(lowupper >> shift);
                if ((static_cast<limb>(high >> 64) >> shift) != (lowupper >> shift))
                    return exactrun(count, k, top);
            } else if (8 * ir >= scale + 8) {
                const unsigned shift = 8 * ir - 8 - scale;
                two = static_cast<unsigned>(low >> shift);
                if ((high >> shift) != (low >> shift))
                    return exactrun(count, k, top);
            } else {
                two = static_cast<unsigned>(low << (scale + 8 - 8 * ir)) & 0xFFFFu; // exact and short
            }
            // The rule without branches (which rule applies is as good as
            // random): the one-byte estimate, else the two-byte one a byte
            // lower, else 1 (same length as m).
            const std::uint32_t s = ir - vm;
            const unsigned one = quotient(two >> 8);
            const unsigned lower = quotient(two);
            const unsigned none = one == 0;
            const unsigned usetwo = none & (s != 0);
            const unsigned e = one + (lower & (0u - usetwo)) + (none & (s == 0));
            const std::uint32_t position = s - usetwo;
            // D := D - e 256^position; the byte lies in limb k or k + 1.
            const std::size_t at = position / 8;
            const limb amount = static_cast<limb>(e) << (8 * (position % 8));
            const limb upmask = limb{0} - static_cast<limb>(at != k);
            const wide taken = static_cast<wide>(amount & upmask) << 64 | (amount & ~upmask);
            if (at - k > 1 || taken > top) [[unlikely]]
                return -1;
            top -= taken;
            while (k > 0 && (top >> 64) == 0) {
                --k;
                top = top << 64 | q[k];
            }
            ++count;
            if (k == 0 && top <= 1) {
                if (top == 0 || norest) {
                    endedequal_ = top == 1;
                    return count;
                }
            }
        }
    }

    // The rest of the steps on R itself, formed once and kept exact; D back
    // into its limbs first.
    int exactrun(int count, std::size_t k, unsigned __int128 top)
    {
        d_[k] = static_cast<limb>(top);
        if (k + 1 < dn_)
            d_[k + 1] = static_cast<limb>(top >> 64);
        for (std::size_t i = k + 2; i < dn_; ++i)
            d_[i] = 0;
        dn_ = limbs::normalized(d_, dn_);
        enterexact();
        for (;;) {
            std::uint32_t ir = 0;
            unsigned two = 0;
            exacttop(ir, two);
            const std::uint32_t s = ir - vm_;
            const unsigned one = quotient(two >> 8);
            unsigned e = one;
            std::uint32_t position = s;
            if (one == 0) {
                e = s > 0 ? quotient(two) : 1u;
                position = s > 0 ? s - 1 : 0;
            }
            if (!take(e, position))
                return -1;
            ++count;
            if (dn_ == 0) {
                endedequal_ = false;
                return count;
            }
            if (dn_ == 1 && d_[0] == 1 && rn_ == 0) {
                endedequal_ = true;
                return count;
            }
        }
    }

    bool endedequal() const { return endedequal_; }

private:
    // t div the divisor for t < 2^16 by one product: the reciprocal
    // floor(2^32 / divisor) + 1 is off by less than 2^-16 per unit of t,
    // which never reaches the next multiple of a divisor of at most 256.
    unsigned quotient(unsigned t) const
    {
        return static_cast<unsigned>((static_cast<std::uint64_t>(t) * reciprocal_) >> 32);
    }

    // The 64 bits of v from bit `from` upward (v of n limbs, bits above it zero).
    static limb bitsfrom(const limb* v, std::size_t n, unsigned from)
    {
        const std::size_t i = from / 64;
        const unsigned k = from % 64;
        if (i >= n)
            return 0;
        limb w = v[i] >> k;
        if (k && i + 1 < n)
            w |= v[i + 1] << (64 - k);
        return w;
    }

    // R = D m + rest, exactly, into exact_ (dn_ + mn_ + 1 limbs).
    void enterexact()
    {
        const std::size_t n = dn_ + mn_;
        limbs::mul(exact_, d_, dn_, m_, mn_);
        exact_[n] = 0;
        if (rn_) {
            const limb c = limbs::add_n(exact_, exact_, rest_, rn_);
            limbs::add_1(exact_ + rn_, exact_ + rn_, n + 1 - rn_, c);
        }
        en_ = limbs::normalized(exact_, n + 1);
    }

    void exacttop(std::uint32_t& ir, unsigned& two) const
    {
        const std::uint32_t bytes = limbs::bytelength(exact_, en_);
        ir = bytes - 1;
        auto byteat = [&](std::uint32_t i) { return static_cast<unsigned>(exact_[i / 8] >> (8 * (i % 8))) & 0xFFu; };
        two = byteat(ir) << 8 | (ir ? byteat(ir - 1) : 0);
    }

    // D := D - e 256^position, and R with it.
    bool take(unsigned e, std::uint32_t position)
    {
        const std::size_t at = position / 8;
        const limb amount = static_cast<limb>(e) << (8 * (position % 8));
        if (at >= dn_ || limbs::sub_1(d_ + at, d_ + at, dn_ - at, amount))
            return false;
        dn_ = limbs::normalized(d_, dn_);
        if (at + mn_ > en_)
            return false;
        const limb borrow = limbs::submul_1(exact_ + at, m_, mn_, amount);
        if (limbs::sub_1(exact_ + at + mn_, exact_ + at + mn_, en_ - at - mn_, borrow))
            return false;
        en_ = limbs::normalized(exact_, en_);
        return true;
    }

    const limb* m_;
    std::size_t mn_;
    const limb* rest_;
    std::size_t rn_;
    limb* d_;
    std::size_t dn_;
    limb* exact_;
    std::size_t en_ = 0;
    bool endedequal_ = false;
    std::uint32_t vm_;
    std::uint64_t reciprocal_;
    limb mtop_ = 0;
    unsigned mshift_ = 0;
    limb resttop_ = 0;
};

} // namespace

namespace {

// What both division roads settle before any step: a remainder that is
// one of the operands, a zero divisor, no room for the remainder, x equal to
// m and x below m. Their result, or `runs` when the division has to run.
constexpr int runs = 2;
int settledivision(longnumber& x, longnumber& m, longnumber& r)
{
    if (&r == &x || &r == &m)
        return -1;
    recount(m, true);
    recount(x, true);
    if (m.used == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return -1;
    }
    if (r.size < x.size && !resize(r, x.size, false)) {
        shownews(tr(wxS("memerror")));
        return -1;
    }
    const int c = comparenum(x, m);
    if (c == 0) {
        setint(r, 0);
        setint(x, 1);
        return 0;
    }
    if (c < 0) {
        if (!copynum(r, x))
            return -1;
        setint(x, 0);
        return 1;
    }
    return runs;
}

} // namespace

int divnum(longnumber& x, longnumber& m, longnumber& r)
{
    if (const int settled = settledivision(x, m, r); settled != runs)
        return settled;
    if (r.size < 6)
        resize(r, 6, true); // as setint(r, 0) grows it; r holds the quotient either way

    // Quotient and remainder by the limb division, the count of steps by the
    // replay; the quotient goes to r's storage and the remainder stays in x's,
    // and the two records exchange their storage at the end, as the byte loop
    // leaves them.
    const std::size_t lx = (x.used + 7) / 8;
    const std::size_t lm = (m.used + 7) / 8;
    limb* a = limbs::scratch(0, 2 * lx + 2 * lm + 6);
    limb* d = a + lx + 1;
    limb* q = d + lm + 1;
    limb* rest = q + lx + 1;
    const std::size_t na = limbs::load(a, x);
    const std::size_t nd = limbs::load(d, m);
    const std::size_t qn = na - nd + 1;
    limbs::divrem(q, rest, a, na, d, nd);
    const std::size_t rn = limbs::normalized(rest, nd);
    limb* deficit = limbs::scratch(1, 2 * qn + nd + 2);
    limb* exact = deficit + qn;
    std::memcpy(deficit, q, sizeof(limb) * qn);
    stepreplay replay(d, nd, rest, rn, deficit, qn, exact, m.used - 1, m.digits[m.used - 1] + 1u);
    const int count = replay.run();
    if (count < 0)
        return -1;
    limbs::store(r, q, qn);
    limbs::store(x, rest, rn);
    std::swap(x, r);
    if (replay.endedequal() && r.size < x.size)
        resize(r, x.size, false);
    return count;
}

int divnumbysteps(longnumber& x, longnumber& m, longnumber& r)
{
    if (const int settled = settledivision(x, m, r); settled != runs)
        return settled;

    // r accumulates the quotient, x runs as the remainder; at the end the two
    // records exchange their storage, so that x holds the quotient.
    setint(r, 0);
    int count = 0;
    for (;;) {
        const int step = estimatestep(x, m, r.digits, r.size);
        r.counted = 0;
        if (step == -2)
            return -1;
        ++count;
        if (step < 0) {
            std::swap(x, r);
            recount(x, false);
            return count;
        }
        if (step == 0) {
            // The remainder equals m: one more unit of quotient, nothing left.
            std::swap(x, r);
            increment(x);
            recount(x, false);
            setint(r, 0);
            if (r.size < x.size)
                resize(r, x.size, false);
            return count;
        }
    }
}

int quadmodul(longnumber& x, longnumber& m)
{
    const int a = modnum(x, m);
    if (a < 0)
        return -1;
    if (squeeze(x, x) == -1) {
        shownews(tr(wxS("Error1 in quadmodul")));
        return -1;
    }
    return a + modnum(x, m);
}

int subtrmodul_old(longnumber& x, longnumber& y, longnumber& m)
{
    if (modnum(x, m) < 0)
        return 0;
    LocalNum q;
    if (!copynum(q, y))
        return 0;
    modnum(q, m);

    const int c = comparenum(x, q);
    if (c == 0) {
        if (x.used)
            std::memset(x.digits, 0, x.used);
        x.counted = 0;
        return 1;
    }
    if (c < 0 && addnum(x, m) != 0)
        return 0;
    return subtrbytes(x, q) ? 1 : 0;
}

int addmodul_old(longnumber& x, longnumber& y, longnumber& m)
{
    recount(y, false);
    recount(x, false);
    if (recount(m, false) == 0) {
        shownews(tr(wxS("div by 0 rejected")));
        return -1;
    }
    modnum(x, m);
    modnum(y, m);
    const int result = addnum(x, y);
    if (result < 0)
        return result;
    x.counted = 0;
    modnum(x, m);
    return result;
}

int gcdnum(longnumber& a, longnumber& b, longnumber& g)
{
    if (recount(a, false) == 0) {
        copynum(g, b);
        return 0;
    }
    if (recount(b, false) == 0) {
        copynum(g, a);
        return 0;
    }
    LocalNum first(a.size);
    LocalNum second(b.size);
    copynum(first, a);
    copynum(second, b);
    longnumber* r = &first.get();
    longnumber* s = &second.get();
    for (;;) {
        lonumodulo_qqq(*r, *s);
        r->counted = 0;
        if (recount(*r, true) == 0) {
            copynum(g, *s);
            return 1;
        }
        std::swap(r, s);
    }
}

bool expmodul_old(longnumber& x, longnumber& e, longnumber& m)
{
    // The exponent is copied first, so that x and e may be one record.
    LocalNum exponent;
    copynum(exponent, e);
    if (recount(exponent, false) == 0) {
        setint(x, 1);
        return false;
    }
    if (modnum(x, m) < 0)
        return false;
    if (recount(x, false) == 0) {
        setint(x, 0);
        return false;
    }

    // No reduction of the exponent modulo m - 1: that keeps the power only
    // for a prime modulus, and this serves every modulus.
    const std::uint32_t room = m.size > std::numeric_limits<std::uint32_t>::max() / 2 ? m.size : 2 * m.size;
    LocalNum power(room);
    LocalNum square(room);
    copynum(square, x);
    setint(power, 1);
    const std::int32_t t = bitcounting(exponent);
    for (std::int32_t i = 0; i <= t; ++i) {
        if (getbit(exponent, static_cast<std::uint32_t>(i))) {
            squeeze(power, square);
            modnum(power, m);
        }
        if (i < t)
            quadmodul(square, m);
    }
    copynum(x, power);
    return true;
}

int trialdiv(longnumber& n, std::int32_t bound)
{
    const std::uint32_t used = recount(n, false);
    if (used <= 3) {
        std::uint32_t v = 0;
        for (std::uint32_t i = used; i > 0; --i)
            v = v * 256 + n.digits[i - 1];
        if (v < 2)
            return 0;
        if (v < 1000)
            return isprimeint(static_cast<std::int32_t>(v)) ? 1 : 0;
    }
    // Candidates stop at the square root of n: a prime above it divides n
    // only when it is n itself, and a prime n has no small factor.
    std::uint64_t value = 0;
    const bool small = used <= 8;
    if (small)
        for (std::uint32_t i = used; i > 0; --i)
            value = value * 256 + n.digits[i - 1];
    for (std::int32_t i = 2; i < bound; ++i) {
        if (small && static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(i) > value)
            break;
        if (isprimeint(i) && divides(n, static_cast<std::uint32_t>(i)))
            return 0;
    }
    return 1;
}
