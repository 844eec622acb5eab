// Montgomery products on 64-bit limbs and the powers built on them.
//
// A product is formed whole (n rows of r += u * v), then reduced by n more
// rows (REDC): row i adds q m with q = t[i] (-m^-1) mod 2^64, which clears
// limb i, so that after n rows the value t / R sits in the upper half. A
// square forms the products of distinct limbs once, doubles them and adds
// the squares of the limbs: about n^2 / 2 row products in place of n^2.
// Every product ends with one subtraction of m chosen by a mask, never by a
// branch, so that the constant-time power can use the same products.
#include "numtheory/montgomery.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "longnumber/bytearith.h"

namespace montgomery {

namespace {

using u128 = unsigned __int128;
using rowfn = limb (*)(limb*, const limb*, std::uint32_t, limb);

// Keeps the compiler from turning a mask back into a branch.
inline limb opaque(limb x)
{
    asm("" : "+r"(x));
    return x;
}

// All ones when a equals b, zero otherwise, without a branch.
inline limb equalmask(limb a, limb b)
{
    const limb x = a ^ b;
    return opaque(static_cast<limb>(0) - (((x - 1) & ~x) >> 63));
}

inline limb rowportable(limb* r, const limb* v, std::uint32_t n, limb u)
{
    limb c = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const u128 p = static_cast<u128>(u) * v[i] + r[i] + c;
        r[i] = static_cast<limb>(p);
        c = static_cast<limb>(p >> 64);
    }
    return c;
}

#if defined(__x86_64__)
// The same row with mulx and two carry chains: CF carries the sum of each
// low product and the previous high product, OF the sum with r's limb. Four
// limbs per turn; lea and jrcxz leave both flags alone between turns.
inline __attribute__((always_inline)) limb rowmulx(limb* r, const limb* v, std::uint32_t n, limb u)
{
    const std::uint32_t head = n & 3;
    limb c = rowportable(r, v, head, u);
    std::uint64_t turns = n >> 2;
    if (turns == 0)
        return c;
    r += head;
    v += head;
    asm volatile("xor %%r8d, %%r8d\n\t"
                 "1:\n\t"
                 "mulx (%[v]), %%r9, %%r10\n\t"
                 "adcx %[c], %%r9\n\t"
                 "adox (%[r]), %%r9\n\t"
                 "mov %%r9, (%[r])\n\t"
                 "mulx 8(%[v]), %%r9, %[c]\n\t"
                 "adcx %%r10, %%r9\n\t"
                 "adox 8(%[r]), %%r9\n\t"
                 "mov %%r9, 8(%[r])\n\t"
                 "mulx 16(%[v]), %%r9, %%r10\n\t"
                 "adcx %[c], %%r9\n\t"
                 "adox 16(%[r]), %%r9\n\t"
                 "mov %%r9, 16(%[r])\n\t"
                 "mulx 24(%[v]), %%r9, %[c]\n\t"
                 "adcx %%r10, %%r9\n\t"
                 "adox 24(%[r]), %%r9\n\t"
                 "mov %%r9, 24(%[r])\n\t"
                 "lea 32(%[v]), %[v]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "lea -1(%[k]), %[k]\n\t"
                 "jrcxz 2f\n\t"
                 "jmp 1b\n\t"
                 "2:\n\t"
                 "adcx %%r8, %[c]\n\t"
                 "adox %%r8, %[c]\n\t"
                 : [c] "+&r"(c), [r] "+&r"(r), [v] "+&r"(v), [k] "+c"(turns)
                 : "d"(u)
                 : "r8", "r9", "r10", "cc", "memory");
    return c;
}

// BMI2 and ADX from the processor's own feature bits (leaf 7, EBX bits 8 and
// 19): clang 14 knows no "adx" for __builtin_cpu_supports.
bool hasmulx()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;
}

limb rowmulxcall(limb* r, const limb* v, std::uint32_t n, limb u)
{
    return rowmulx(r, v, n, u);
}

template <bool Mulx>
inline limb row(limb* r, const limb* v, std::uint32_t n, limb u)
{
    if constexpr (Mulx)
        return rowmulx(r, v, n, u);
    else
        return rowportable(r, v, n, u);
}
#else
template <bool Mulx>
inline limb row(limb* r, const limb* v, std::uint32_t n, limb u)
{
    return rowportable(r, v, n, u);
}

bool hasmulx()
{
    return false;
}
#endif

rowfn kernelfor(kernel k)
{
#if defined(__x86_64__)
    if (k != kernel::portable && hasmulx())
        return rowmulxcall;
#endif
    (void)k;
    return rowportable;
}

rowfn& activerow()
{
    static rowfn f = kernelfor(kernel::automatic);
    return f;
}

// r := a - b over n limbs; gives back the borrow (0 or 1).
limb subn(limb* r, const limb* a, const limb* b, std::uint32_t n)
{
    limb borrow = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
        r[i] = static_cast<limb>(d);
        borrow = static_cast<limb>(d >> 64) & 1;
    }
    return borrow;
}

// r := (mask ? x : y), limb by limb.
void select(limb* r, const limb* x, const limb* y, std::uint32_t n, limb mask)
{
    for (std::uint32_t i = 0; i < n; ++i)
        r[i] = (x[i] & mask) | (y[i] & ~mask);
}

// r := v - m when the (n + 1)-limb value v + high R is at least m, else v;
// for v + high R below 2m. `spare` holds n limbs of working room.
void subtractonce(limb* r, const limb* v, limb high, const limb* m, std::uint32_t n, limb* spare)
{
    const limb borrow = subn(spare, v, m, n);
    const limb take = opaque(static_cast<limb>(0) - (high | (borrow ^ 1)));
    select(r, spare, v, n, take);
}

// x := 2x mod m for x below m.
void twicemod(limb* x, const limb* m, std::uint32_t n, limb* spare)
{
    const limb high = x[n - 1] >> 63;
    for (std::uint32_t i = n - 1; i > 0; --i)
        x[i] = (x[i] << 1) | (x[i - 1] >> 63);
    x[0] <<= 1;
    subtractonce(x, x, high, m, n, spare);
}

// -m0^-1 mod 2^64 for odd m0 (Newton: each step doubles the correct bits).
limb negativeinverse(limb m0)
{
    limb x = m0; // right to 3 bits: m0 * m0 = 1 mod 8
    for (int i = 0; i < 5; ++i)
        x *= 2 - m0 * x;
    return static_cast<limb>(0) - x;
}

std::uint32_t bitlength(const limb* e, std::uint32_t elimbs)
{
    while (elimbs > 0 && e[elimbs - 1] == 0)
        --elimbs;
    if (elimbs == 0)
        return 0;
    return 64 * elimbs - static_cast<std::uint32_t>(std::countl_zero(e[elimbs - 1]));
}

inline unsigned bitat(const limb* e, std::uint32_t k)
{
    return static_cast<unsigned>(e[k / 64] >> (k % 64)) & 1u;
}

// Arithmetic modulo 2^k on kl = ceil(k / 64) limbs: products cut to k bits.
class pow2ring {
public:
    pow2ring(std::uint32_t k, rowfn row) : n_((k + 63) / 64), row_(row), t_(n_)
    {
        topmask_ = k % 64 ? (static_cast<limb>(1) << (k % 64)) - 1 : ~static_cast<limb>(0);
    }
    std::uint32_t limbs() const { return n_; }
    void cut(limb* r) const { r[n_ - 1] &= topmask_; }
    // r := a b mod 2^k; r may be a or b.
    void mul(limb* r, const limb* a, const limb* b)
    {
        limb* t = t_.data();
        std::fill(t, t + n_, 0);
        for (std::uint32_t i = 0; i < n_; ++i)
            row_(t + i, a, n_ - i, b[i]);
        std::copy(t, t + n_, r);
        cut(r);
    }
    void sqr(limb* r, const limb* a) { mul(r, a, a); }

private:
    std::uint32_t n_;
    rowfn row_;
    limb topmask_;
    std::vector<limb> t_;
};

// acc := base^e in the ring (base and acc in the ring's own form), e not
// zero: left to right over windows of up to w bits that start and end with
// a set bit, each taken from a table of the odd powers base^1, base^3, ...
// `table` holds 2^(w-1) + 1 values of the ring's length.
template <class Ring>
void slide(Ring& ring, limb* acc, const limb* base, const limb* e, std::uint32_t bits, limb* table)
{
    const std::uint32_t n = ring.limbs();
    const unsigned w = slidingwidth(bits);
    const std::uint32_t entries = 1u << (w - 1);
    std::copy(base, base + n, table);
    if (entries > 1) {
        limb* square = table + static_cast<std::size_t>(entries) * n;
        ring.sqr(square, base);
        for (std::uint32_t k = 1; k < entries; ++k)
            ring.mul(table + k * n, table + (k - 1) * n, square);
    }
    bool started = false;
    std::int64_t i = static_cast<std::int64_t>(bits) - 1;
    while (i >= 0) {
        if (!bitat(e, static_cast<std::uint32_t>(i))) {
            ring.sqr(acc, acc); // never first: the top bit is set
            --i;
            continue;
        }
        std::int64_t j = std::max<std::int64_t>(i - w + 1, 0);
        while (!bitat(e, static_cast<std::uint32_t>(j)))
            ++j;
        std::uint32_t value = 0;
        for (std::int64_t b = i; b >= j; --b)
            value = (value << 1) | bitat(e, static_cast<std::uint32_t>(b));
        const limb* entry = table + static_cast<std::size_t>(value >> 1) * n;
        if (started) {
            for (std::int64_t s = i; s >= j; --s)
                ring.sqr(acc, acc);
            ring.mul(acc, acc, entry);
        } else {
            std::copy(entry, entry + n, acc);
            started = true;
        }
        i = j - 1;
    }
}

// r := a b mod 2^(64 n) through the ring of that many limbs (k = 64 n).
void mullo(limb* r, const limb* a, const limb* b, std::uint32_t n, rowfn row, limb* t)
{
    std::fill(t, t + n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        row(t + i, a, n - i, b[i]);
    std::copy(t, t + n, r);
}

} // namespace

kernel usekernel(kernel k)
{
    activerow() = kernelfor(k);
    return activerow() == rowportable ? kernel::portable : kernel::mulx;
}

limb addmul1(limb* r, const limb* v, std::uint32_t n, limb u)
{
    return activerow()(r, v, n, u);
}

limb addmul1_reference(limb* r, const limb* v, std::uint32_t n, limb u)
{
    limb c = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const u128 p = static_cast<u128>(u) * v[i] + r[i] + c;
        r[i] = static_cast<limb>(p);
        c = static_cast<limb>(p >> 64);
    }
    return c;
}

// ---- the modulus ----

bool modulus::setup(const limb* m, std::uint32_t n)
{
    n_ = 0;
    if (n == 0 || m[n - 1] == 0 || (m[0] & 1) == 0 || (n == 1 && m[0] == 1))
        return false;
    block_.assign(static_cast<std::size_t>(5) * n + 2, 0);
    m_ = block_.data();
    one_ = m_ + n;
    rr_ = one_ + n;
    t_ = rr_ + n;
    n_ = n;
    mulx_ = activerow() != rowportable;
    std::copy(m, m + n, m_);
    minv_ = negativeinverse(m[0]);

    // R mod m: from 2^(top bit of m), which is below the odd m > 1, double
    // up to 2^(64 n) with one conditional subtraction per step.
    const std::uint32_t top = 64 * n - 1 - static_cast<std::uint32_t>(std::countl_zero(m[n - 1]));
    one_[top / 64] = static_cast<limb>(1) << (top % 64);
    for (std::uint32_t i = top; i < 64 * n; ++i)
        twicemod(one_, m_, n, t_);
    // R^2 mod m = the form of 2^(64 n). With 64 n = j 2^s, j odd: doubling
    // R mod m j times gives the form of 2^j, and s squares of forms give
    // the form of 2^(j 2^s).
    const std::uint32_t s = static_cast<std::uint32_t>(std::countr_zero(64 * n));
    const std::uint32_t j = (64 * n) >> s;
    std::copy(one_, one_ + n, rr_);
    for (std::uint32_t i = 0; i < j; ++i)
        twicemod(rr_, m_, n, t_);
    for (std::uint32_t i = 0; i < s; ++i)
        sqr(rr_, rr_);
    return true;
}

template <bool Mulx>
void modulus::redcwith(limb* r, limb* t)
{
    const std::uint32_t n = n_;
    limb carry = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const limb q = t[i] * minv_;
        const limb c = row<Mulx>(t + i, m_, n, q);
        const u128 s = static_cast<u128>(t[i + n]) + c + carry;
        t[i + n] = static_cast<limb>(s);
        carry = static_cast<limb>(s >> 64);
    }
    // t[0..n) is zero now and serves as room for the subtraction.
    subtractonce(r, t + n, carry, m_, n, t);
}

template <bool Mulx>
void modulus::mulwith(limb* r, const limb* a, const limb* b)
{
    const std::uint32_t n = n_;
    limb* t = t_;
    std::fill(t, t + n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        t[i + n] = row<Mulx>(t + i, a, n, b[i]);
    redcwith<Mulx>(r, t);
}

template <bool Mulx>
void modulus::sqrwith(limb* r, const limb* a)
{
    const std::uint32_t n = n_;
    limb* t = t_;
    // The products a_i a_j for i < j, at position i + j.
    std::fill(t, t + n, 0);
    for (std::uint32_t i = 0; i + 1 < n; ++i)
        t[i + n] = row<Mulx>(t + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    t[2 * n - 1] = 0;
    // Twice those, plus a_i^2 at position 2i.
    limb shifted = 0, carry = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const limb lo = t[2 * i], hi = t[2 * i + 1];
        const limb lo2 = (lo << 1) | shifted;
        const limb hi2 = (hi << 1) | (lo >> 63);
        shifted = hi >> 63;
        const u128 square = static_cast<u128>(a[i]) * a[i];
        const u128 s = static_cast<u128>(lo2) + static_cast<limb>(square) + carry;
        t[2 * i] = static_cast<limb>(s);
        const u128 s2 = static_cast<u128>(hi2) + static_cast<limb>(square >> 64) + static_cast<limb>(s >> 64);
        t[2 * i + 1] = static_cast<limb>(s2);
        carry = static_cast<limb>(s2 >> 64);
    }
    redcwith<Mulx>(r, t);
}

void modulus::redc(limb* r, limb* t)
{
    if (mulx_)
        redcwith<true>(r, t);
    else
        redcwith<false>(r, t);
}

void modulus::mul(limb* r, const limb* a, const limb* b)
{
    if (mulx_)
        mulwith<true>(r, a, b);
    else
        mulwith<false>(r, a, b);
}

void modulus::sqr(limb* r, const limb* a)
{
    if (mulx_)
        sqrwith<true>(r, a);
    else
        sqrwith<false>(r, a);
}

void modulus::tomont(limb* r, const limb* a)
{
    mul(r, a, rr_);
}

void modulus::frommont(limb* r, const limb* a)
{
    limb* t = t_;
    std::copy(a, a + n_, t);
    std::fill(t + n_, t + 2 * n_, 0);
    redc(r, t);
}

// ---- powers ----

unsigned slidingwidth(std::uint32_t bits)
{
    // The fewest products: 2^(w-1) for the table (one square and the odd
    // powers) plus about bits / (w + 1) for the windows. Measured with
    // bench_expmod (full exponents, widths forced, medians of 3 on a busy
    // machine): 2,048 bits 3.20 / 3.05 / 3.35 ms for w = 5 / 6 / 7, 4,096
    // bits 21.3 / 20.1 / 20.4 ms for w = 5 / 7 / 8; this gives 6 and 7.
    unsigned best = 1;
    double cost = bits;
    for (unsigned w = 2; w <= 8; ++w) {
        const double c = static_cast<double>(1u << (w - 1)) + static_cast<double>(bits) / (w + 1);
        if (c < cost) {
            cost = c;
            best = w;
        }
    }
    return best;
}

unsigned fixedwidth(std::uint32_t bits)
{
    // 2^w - 2 products to fill the table, one per window, and a masked read
    // of the whole table per window (about a product's worth of loads at
    // w = 5 for 1,024-bit moduli).
    unsigned best = 1;
    double cost = 2.0 * bits;
    for (unsigned w = 2; w <= 6; ++w) {
        const double windows = (bits + w - 1) / w;
        const double c = static_cast<double>((1u << w) - 2) + windows * 1.25;
        if (c < cost) {
            cost = c;
            best = w;
        }
    }
    return best;
}

void powermont(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs)
{
    const std::uint32_t n = mod.limbs();
    const std::uint32_t bits = bitlength(e, elimbs);
    if (bits == 0) {
        std::copy(mod.one(), mod.one() + n, result);
        return;
    }
    const unsigned w = slidingwidth(bits);
    std::vector<limb> work((static_cast<std::size_t>(1u << (w - 1)) + 2) * n);
    limb* acc = work.data();
    slide(mod, acc, base, e, bits, acc + n);
    std::copy(acc, acc + n, result);
}

void power(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs)
{
    const std::uint32_t n = mod.limbs();
    std::vector<limb> form(n);
    mod.tomont(form.data(), base);
    powermont(mod, form.data(), form.data(), e, elimbs);
    mod.frommont(result, form.data());
}

void power_consttime(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs,
                     std::uint32_t bits)
{
    const std::uint32_t n = mod.limbs();
    const unsigned w = fixedwidth(bits);
    const std::uint32_t entries = 1u << w;
    std::vector<limb> work((static_cast<std::size_t>(entries) + 2) * n);
    limb* table = work.data();
    limb* acc = table + static_cast<std::size_t>(entries) * n;
    limb* entry = acc + n;
    std::copy(mod.one(), mod.one() + n, table);
    mod.tomont(table + n, base);
    for (std::uint32_t k = 2; k < entries; ++k)
        mod.mul(table + k * n, table + (k - 1) * n, table + n);

    // Window `win` holds the exponent bits w win to w win + w - 1; the
    // positions are public, only the bits are secret.
    auto digit = [&](std::uint32_t win) {
        limb d = 0;
        for (unsigned b = 0; b < w; ++b) {
            const std::uint32_t k = win * w + b;
            if (k / 64 < elimbs)
                d |= ((e[k / 64] >> (k % 64)) & 1) << b;
        }
        return d;
    };
    auto read = [&](limb* out, limb d) {
        std::fill(out, out + n, 0);
        for (std::uint32_t k = 0; k < entries; ++k) {
            const limb mask = equalmask(k, d);
            const limb* t = table + static_cast<std::size_t>(k) * n;
            for (std::uint32_t i = 0; i < n; ++i)
                out[i] |= t[i] & mask;
        }
    };

    const std::uint32_t windows = (bits + w - 1) / w;
    if (windows == 0) {
        std::copy(mod.one(), mod.one() + n, acc);
    } else {
        read(acc, digit(windows - 1));
        for (std::uint32_t win = windows - 1; win-- > 0;) {
            for (unsigned s = 0; s < w; ++s)
                mod.sqr(acc, acc);
            read(entry, digit(win));
            mod.mul(acc, acc, entry);
        }
    }
    mod.frommont(result, acc);
}

void powerany(limb* result, const limb* base, const limb* baseoddpart, const limb* e, std::uint32_t elimbs,
              const limb* m, std::uint32_t n)
{
    if (m[0] & 1) {
        modulus mod;
        if (!mod.setup(m, n)) {
            std::fill(result, result + n, 0); // m = 1: every residue is 0
            return;
        }
        power(mod, result, base, e, elimbs);
        return;
    }
    // m = 2^k m'.
    std::uint32_t k = 0;
    while (m[k / 64] == 0)
        k += 64;
    k += static_cast<std::uint32_t>(std::countr_zero(m[k / 64]));
    const rowfn row = activerow();
    std::vector<limb> odd(n, 0);
    const std::uint32_t shiftlimbs = k / 64, shiftbits = k % 64;
    for (std::uint32_t i = 0; i + shiftlimbs < n; ++i) {
        limb v = m[i + shiftlimbs] >> shiftbits;
        if (shiftbits && i + shiftlimbs + 1 < n)
            v |= m[i + shiftlimbs + 1] << (64 - shiftbits);
        odd[i] = v;
    }
    std::uint32_t on = n;
    while (on > 1 && odd[on - 1] == 0)
        --on;

    // The power modulo 2^k.
    pow2ring ring(k, row);
    const std::uint32_t kl = ring.limbs();
    std::vector<limb> low(kl, 0), lowbase(kl, 0), work;
    std::copy(base, base + std::min(n, kl), lowbase.data());
    ring.cut(lowbase.data());
    const std::uint32_t bits = bitlength(e, elimbs);
    if (bits == 0) {
        low[0] = 1;
    } else {
        work.resize((static_cast<std::size_t>(1u << (slidingwidth(bits) - 1)) + 1) * kl);
        slide(ring, low.data(), lowbase.data(), e, bits, work.data());
    }
    std::fill(result, result + n, 0);
    if (on == 1 && odd[0] == 1) {
        std::copy(low.begin(), low.end(), result); // m is a power of two
        return;
    }

    // The power modulo m'.
    modulus mod;
    mod.setup(odd.data(), on);
    std::vector<limb> high(on);
    power(mod, high.data(), baseoddpart, e, elimbs);

    // Join: x = high + m' ((low - high) m'^-1 mod 2^k), which is below m.
    std::vector<limb> t(kl), inv(kl, 0), oddlow(kl, 0), y(kl), h(kl, 0);
    std::copy(odd.data(), odd.data() + std::min(on, kl), oddlow.data());
    inv[0] = static_cast<limb>(0) - negativeinverse(odd[0]);
    for (std::uint32_t good = 64; good < 64 * kl; good *= 2) {
        // inv := inv (2 - m' inv): the correct low bits double.
        mullo(y.data(), oddlow.data(), inv.data(), kl, row, t.data());
        limb borrow = 0;
        for (std::uint32_t i = 0; i < kl; ++i) {
            const u128 d = static_cast<u128>(i == 0 ? 2 : 0) - y[i] - borrow;
            y[i] = static_cast<limb>(d);
            borrow = static_cast<limb>(d >> 64) & 1;
        }
        mullo(inv.data(), inv.data(), y.data(), kl, row, t.data());
    }
    std::copy(high.data(), high.data() + std::min(on, kl), h.data());
    subn(h.data(), low.data(), h.data(), kl);
    ring.cut(h.data());
    ring.mul(h.data(), h.data(), inv.data());

    std::vector<limb> x(on + kl + 1, 0);
    std::copy(high.begin(), high.end(), x.data());
    for (std::uint32_t i = 0; i < kl; ++i) {
        limb c = row(x.data() + i, odd.data(), on, h[i]);
        for (std::uint32_t j = i + on; c && j < x.size(); ++j) {
            const u128 s = static_cast<u128>(x[j]) + c;
            x[j] = static_cast<limb>(s);
            c = static_cast<limb>(s >> 64);
        }
    }
    std::copy(x.data(), x.data() + std::min<std::size_t>(n, x.size()), result);
}

// ---- between longnumber and limbs ----

std::uint32_t limbcount(longnumber& n)
{
    return (recount(n, false) + 7) / 8;
}

void tolimbs(limb* out, std::uint32_t count, longnumber& n)
{
    std::fill(out, out + count, 0);
    const std::uint32_t used = std::min(recount(n, false), 8 * count);
    std::uint32_t i = 0;
    for (; i + 8 <= used; i += 8)
        out[i / 8] = load64(n.digits + i);
    for (; i < used; ++i)
        out[i / 8] |= static_cast<limb>(n.digits[i]) << (8 * (i % 8));
}

bool fromlimbs(longnumber& n, const limb* in, std::uint32_t count, std::uint32_t size)
{
    if (!resize(n, size, false))
        return false;
    std::memset(n.digits, 0, n.size);
    const std::uint32_t bytes = std::min(size, 8 * count);
    std::uint32_t i = 0;
    for (; i + 8 <= bytes; i += 8)
        store64(n.digits + i, in[i / 8]);
    for (; i < bytes; ++i)
        n.digits[i] = static_cast<std::uint8_t>(in[i / 8] >> (8 * (i % 8)));
    n.counted = 0;
    recount(n, true);
    return true;
}

} // namespace montgomery

bool expmodul_consttime(longnumber& a, longnumber& e, longnumber& m)
{
    using namespace montgomery;
    const std::uint32_t n = limbcount(m);
    if (n == 0 || (m.digits[0] & 1) == 0 || (m.used == 1 && m.digits[0] == 1))
        return false;
    if (&a == &e || &a == &m) {
        LocalNum ecopy(8), mcopy(8);
        copynum(ecopy, e);
        copynum(mcopy, m);
        return expmodul_consttime(a, ecopy, mcopy);
    }
    if (comparenum(a, m) != -1)
        lonumodulo_qqq(a, m);
    const std::uint32_t elimbs = std::max<std::uint32_t>(limbcount(e), 1);
    std::vector<limb> mm(n), base(n), ee(elimbs), result(n);
    tolimbs(mm.data(), n, m);
    tolimbs(base.data(), n, a);
    tolimbs(ee.data(), elimbs, e);
    modulus mod;
    mod.setup(mm.data(), n);
    const std::uint32_t bits =
        static_cast<std::uint32_t>(std::max(bitcounting(m), bitcounting(e)) + 1);
    power_consttime(mod, result.data(), base.data(), ee.data(), elimbs, bits);
    fromlimbs(a, result.data(), n, m.used + 8);
    return true;
}
