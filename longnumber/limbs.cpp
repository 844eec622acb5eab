// 64-bit limb kernels: carries through unsigned __int128, schoolbook and
// Karatsuba products and squares, and Knuth's long division.
#include "longnumber/limbs.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "longnumber/longnumber.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_LIMBS_ADX 1
#else
#define QUORVEL_LIMBS_ADX 0
#endif

namespace limbs {

namespace {

using wide = unsigned __int128;

inline limb hi(wide w) { return static_cast<limb>(w >> 64); }
inline limb lo(wide w) { return static_cast<limb>(w); }

// The Karatsuba scratch: its own area, so that callers' areas survive.
constexpr int karatsubaarea = areas - 1;

} // namespace

limb add_1(limb* r, const limb* a, std::size_t n, limb c)
{
    std::size_t i = 0;
    for (; i < n && c; ++i) {
        const limb s = a[i] + c;
        c = s < c;
        r[i] = s;
    }
    if (r != a)
        for (; i < n; ++i)
            r[i] = a[i];
    return c;
}

limb sub_1(limb* r, const limb* a, std::size_t n, limb c)
{
    std::size_t i = 0;
    for (; i < n && c; ++i) {
        const limb v = a[i];
        r[i] = v - c;
        c = v < c;
    }
    if (r != a)
        for (; i < n; ++i)
            r[i] = a[i];
    return c;
}

namespace {

limb add_n_plain(limb* r, const limb* a, const limb* b, std::size_t n)
{
    limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide s = static_cast<wide>(a[i]) + b[i] + carry;
        r[i] = lo(s);
        carry = hi(s);
    }
    return carry;
}

limb sub_n_plain(limb* r, const limb* a, const limb* b, std::size_t n)
{
    limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide d = static_cast<wide>(a[i]) - b[i] - borrow;
        r[i] = lo(d);
        borrow = hi(d) & 1u;
    }
    return borrow;
}

limb mul_1_plain(limb* r, const limb* a, std::size_t n, limb b)
{
    limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide p = static_cast<wide>(a[i]) * b + carry;
        r[i] = lo(p);
        carry = hi(p);
    }
    return carry;
}

limb addmul_1_plain(limb* r, const limb* a, std::size_t n, limb b)
{
    limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide p = static_cast<wide>(a[i]) * b + r[i] + carry;
        r[i] = lo(p);
        carry = hi(p);
    }
    return carry;
}

limb submul_1_plain(limb* r, const limb* a, std::size_t n, limb b)
{
    limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide p = static_cast<wide>(a[i]) * b + carry;
        const limb low = lo(p);
        const limb v = r[i];
        r[i] = v - low;
        carry = hi(p) + (v < low);
    }
    return carry;
}

#if QUORVEL_LIMBS_ADX

// The rows with mulx (flags untouched) and two independent carry chains:
// adcx (CF) and adox (OF). Four limbs per turn; the limbs below a multiple of
// four go first through the plain loop, whose carry enters the first turn.
// The loop counter moves with lea and jrcxz, which leave both flags alone.

// Sums and differences on one carry chain (adc, sbb), four limbs per turn;
// dec leaves CF alone. Part of the same form as the rows, so that the plain
// loops are tested in their place too.
limb add_n_adx(limb* r, const limb* a, const limb* b, std::size_t n)
{
    const std::size_t head = n & 3;
    limb carry = add_n_plain(r, a, b, head);
    std::size_t turns = n >> 2;
    if (turns == 0)
        return carry;
    r += head;
    a += head;
    b += head;
    limb t;
    asm volatile("neg %[carry]\n\t"
                 "1:\n\t"
                 "mov (%[a]), %[t]\n\t"
                 "adc (%[b]), %[t]\n\t"
                 "mov %[t], (%[r])\n\t"
                 "mov 8(%[a]), %[t]\n\t"
                 "adc 8(%[b]), %[t]\n\t"
                 "mov %[t], 8(%[r])\n\t"
                 "mov 16(%[a]), %[t]\n\t"
                 "adc 16(%[b]), %[t]\n\t"
                 "mov %[t], 16(%[r])\n\t"
                 "mov 24(%[a]), %[t]\n\t"
                 "adc 24(%[b]), %[t]\n\t"
                 "mov %[t], 24(%[r])\n\t"
                 "lea 32(%[a]), %[a]\n\t"
                 "lea 32(%[b]), %[b]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "dec %[turns]\n\t"
                 "jnz 1b\n\t"
                 "mov $0, %k[carry]\n\t"
                 "adc %[carry], %[carry]\n\t"
                 : [r] "+&r"(r), [a] "+&r"(a), [b] "+&r"(b), [turns] "+&r"(turns), [t] "=&r"(t), [carry] "+&r"(carry)
                 :
                 : "cc", "memory");
    return carry;
}

limb sub_n_adx(limb* r, const limb* a, const limb* b, std::size_t n)
{
    const std::size_t head = n & 3;
    limb borrow = sub_n_plain(r, a, b, head);
    std::size_t turns = n >> 2;
    if (turns == 0)
        return borrow;
    r += head;
    a += head;
    b += head;
    limb t;
    asm volatile("neg %[borrow]\n\t"
                 "1:\n\t"
                 "mov (%[a]), %[t]\n\t"
                 "sbb (%[b]), %[t]\n\t"
                 "mov %[t], (%[r])\n\t"
                 "mov 8(%[a]), %[t]\n\t"
                 "sbb 8(%[b]), %[t]\n\t"
                 "mov %[t], 8(%[r])\n\t"
                 "mov 16(%[a]), %[t]\n\t"
                 "sbb 16(%[b]), %[t]\n\t"
                 "mov %[t], 16(%[r])\n\t"
                 "mov 24(%[a]), %[t]\n\t"
                 "sbb 24(%[b]), %[t]\n\t"
                 "mov %[t], 24(%[r])\n\t"
                 "lea 32(%[a]), %[a]\n\t"
                 "lea 32(%[b]), %[b]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "dec %[turns]\n\t"
                 "jnz 1b\n\t"
                 "mov $0, %k[borrow]\n\t"
                 "adc %[borrow], %[borrow]\n\t"
                 : [r] "+&r"(r), [a] "+&r"(a), [b] "+&r"(b), [turns] "+&r"(turns), [t] "=&r"(t),
                   [borrow] "+&r"(borrow)
                 :
                 : "cc", "memory");
    return borrow;
}

limb mul_1_adx(limb* r, const limb* a, std::size_t n, limb b)
{
    const std::size_t head = n & 3;
    limb carry = mul_1_plain(r, a, head, b);
    std::size_t turns = n >> 2;
    if (turns == 0)
        return carry;
    r += head;
    a += head;
    limb low, high;
    asm volatile("xor %k[low], %k[low]\n\t"
                 "1:\n\t"
                 "mulx (%[a]), %[low], %[high]\n\t"
                 "adcx %[carry], %[low]\n\t"
                 "mov %[low], (%[r])\n\t"
                 "mulx 8(%[a]), %[low], %[carry]\n\t"
                 "adcx %[high], %[low]\n\t"
                 "mov %[low], 8(%[r])\n\t"
                 "mulx 16(%[a]), %[low], %[high]\n\t"
                 "adcx %[carry], %[low]\n\t"
                 "mov %[low], 16(%[r])\n\t"
                 "mulx 24(%[a]), %[low], %[carry]\n\t"
                 "adcx %[high], %[low]\n\t"
                 "mov %[low], 24(%[r])\n\t"
                 "lea 32(%[a]), %[a]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "lea -1(%[turns]), %[turns]\n\t"
                 "jrcxz 2f\n\t"
                 "jmp 1b\n"
                 "2:\n\t"
                 "mov $0, %k[low]\n\t"
                 "adcx %[low], %[carry]\n\t"
                 : [r] "+&r"(r), [a] "+&r"(a), [turns] "+&c"(turns), [low] "=&r"(low), [high] "=&r"(high),
                   [carry] "+&r"(carry)
                 : "d"(b)
                 : "cc", "memory");
    return carry;
}

limb addmul_1_adx(limb* r, const limb* a, std::size_t n, limb b)
{
    const std::size_t head = n & 3;
    limb carry = addmul_1_plain(r, a, head, b);
    std::size_t turns = n >> 2;
    if (turns == 0)
        return carry;
    r += head;
    a += head;
    limb low, high;
    // CF carries the high halves into the low ones, OF the sums into r.
    asm volatile("xor %k[low], %k[low]\n\t"
                 "1:\n\t"
                 "mulx (%[a]), %[low], %[high]\n\t"
                 "adcx %[carry], %[low]\n\t"
                 "adox (%[r]), %[low]\n\t"
                 "mov %[low], (%[r])\n\t"
                 "mulx 8(%[a]), %[low], %[carry]\n\t"
                 "adcx %[high], %[low]\n\t"
                 "adox 8(%[r]), %[low]\n\t"
                 "mov %[low], 8(%[r])\n\t"
                 "mulx 16(%[a]), %[low], %[high]\n\t"
                 "adcx %[carry], %[low]\n\t"
                 "adox 16(%[r]), %[low]\n\t"
                 "mov %[low], 16(%[r])\n\t"
                 "mulx 24(%[a]), %[low], %[carry]\n\t"
                 "adcx %[high], %[low]\n\t"
                 "adox 24(%[r]), %[low]\n\t"
                 "mov %[low], 24(%[r])\n\t"
                 "lea 32(%[a]), %[a]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "lea -1(%[turns]), %[turns]\n\t"
                 "jrcxz 2f\n\t"
                 "jmp 1b\n"
                 "2:\n\t"
                 "mov $0, %k[low]\n\t"
                 "adcx %[low], %[carry]\n\t"
                 "adox %[low], %[carry]\n\t"
                 : [r] "+&r"(r), [a] "+&r"(a), [turns] "+&c"(turns), [low] "=&r"(low), [high] "=&r"(high),
                   [carry] "+&r"(carry)
                 : "d"(b)
                 : "cc", "memory");
    return carry;
}

limb submul_1_adx(limb* r, const limb* a, std::size_t n, limb b)
{
    const std::size_t head = n & 3;
    limb carry = submul_1_plain(r, a, head, b);
    std::size_t turns = n >> 2;
    if (turns == 0)
        return carry;
    r += head;
    a += head;
    limb low, high;
    // OF carries the high halves into the low ones (t = a * b + carry, limb
    // by limb); r - t is formed as r + ~t + 1 on CF, which starts at 1, so
    // that a clear CF at the end is a borrow.
    asm volatile("xor %k[low], %k[low]\n\t"
                 "stc\n\t"
                 "1:\n\t"
                 "mulx (%[a]), %[low], %[high]\n\t"
                 "adox %[carry], %[low]\n\t"
                 "not %[low]\n\t"
                 "adcx (%[r]), %[low]\n\t"
                 "mov %[low], (%[r])\n\t"
                 "mulx 8(%[a]), %[low], %[carry]\n\t"
                 "adox %[high], %[low]\n\t"
                 "not %[low]\n\t"
                 "adcx 8(%[r]), %[low]\n\t"
                 "mov %[low], 8(%[r])\n\t"
                 "mulx 16(%[a]), %[low], %[high]\n\t"
                 "adox %[carry], %[low]\n\t"
                 "not %[low]\n\t"
                 "adcx 16(%[r]), %[low]\n\t"
                 "mov %[low], 16(%[r])\n\t"
                 "mulx 24(%[a]), %[low], %[carry]\n\t"
                 "adox %[high], %[low]\n\t"
                 "not %[low]\n\t"
                 "adcx 24(%[r]), %[low]\n\t"
                 "mov %[low], 24(%[r])\n\t"
                 "lea 32(%[a]), %[a]\n\t"
                 "lea 32(%[r]), %[r]\n\t"
                 "lea -1(%[turns]), %[turns]\n\t"
                 "jrcxz 2f\n\t"
                 "jmp 1b\n"
                 "2:\n\t"
                 "mov $0, %k[low]\n\t"
                 "adox %[low], %[carry]\n\t"
                 "cmc\n\t"
                 "adc %[low], %[carry]\n\t"
                 : [r] "+&r"(r), [a] "+&r"(a), [turns] "+&c"(turns), [low] "=&r"(low), [high] "=&r"(high),
                   [carry] "+&r"(carry)
                 : "d"(b)
                 : "cc", "memory");
    return carry;
}

__attribute__((target("popcnt"))) std::uint64_t popcount_hw(const limb* a, std::size_t n)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += static_cast<std::uint64_t>(__builtin_popcountll(a[i]));
    return count;
}

const bool cpuhaspopcnt = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));

// BMI2 and ADX from the processor's own feature bits (leaf 7, EBX bits 8 and
// 19): clang 14 knows no "adx" for __builtin_cpu_supports.
bool detectadx()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;
}

const bool cpuhasadx = detectadx();
bool useadx = cpuhasadx;

#else

constexpr bool cpuhasadx = false;
constexpr bool useadx = false;

#endif

} // namespace

bool haveadx()
{
    return cpuhasadx;
}

kernel usedkernel()
{
    return useadx ? kernel::adx : kernel::plain;
}

bool setkernel(kernel k)
{
#if QUORVEL_LIMBS_ADX
    if (k == kernel::adx && !cpuhasadx)
        return false;
    useadx = k == kernel::adx;
    return true;
#else
    return k == kernel::plain;
#endif
}

std::uint64_t popcount(const limb* a, std::size_t n)
{
#if QUORVEL_LIMBS_ADX
    if (cpuhaspopcnt)
        return popcount_hw(a, n);
#endif
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += static_cast<std::uint64_t>(std::popcount(a[i]));
    return count;
}

limb add_n(limb* r, const limb* a, const limb* b, std::size_t n)
{
#if QUORVEL_LIMBS_ADX
    if (useadx)
        return add_n_adx(r, a, b, n);
#endif
    return add_n_plain(r, a, b, n);
}

limb sub_n(limb* r, const limb* a, const limb* b, std::size_t n)
{
#if QUORVEL_LIMBS_ADX
    if (useadx)
        return sub_n_adx(r, a, b, n);
#endif
    return sub_n_plain(r, a, b, n);
}

limb mul_1(limb* r, const limb* a, std::size_t n, limb b)
{
#if QUORVEL_LIMBS_ADX
    if (useadx)
        return mul_1_adx(r, a, n, b);
#endif
    return mul_1_plain(r, a, n, b);
}

limb addmul_1(limb* r, const limb* a, std::size_t n, limb b)
{
#if QUORVEL_LIMBS_ADX
    if (useadx)
        return addmul_1_adx(r, a, n, b);
#endif
    return addmul_1_plain(r, a, n, b);
}

limb submul_1(limb* r, const limb* a, std::size_t n, limb b)
{
#if QUORVEL_LIMBS_ADX
    if (useadx)
        return submul_1_adx(r, a, n, b);
#endif
    return submul_1_plain(r, a, n, b);
}

void mul_basecase(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn)
{
    r[an] = mul_1(r, a, an, b[0]);
    for (std::size_t j = 1; j < bn; ++j)
        r[an + j] = addmul_1(r + j, a, an, b[j]);
}

void sqr_basecase(limb* r, const limb* a, std::size_t n)
{
    if (n == 1) {
        const wide p = static_cast<wide>(a[0]) * a[0];
        r[0] = lo(p);
        r[1] = hi(p);
        return;
    }
    // The products a[i] * a[j] for i < j once, doubled, then the squares.
    r[0] = 0;
    r[n] = mul_1(r + 1, a + 1, n - 1, a[0]);
    for (std::size_t i = 1; i + 1 < n; ++i)
        r[n + i] = addmul_1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    r[2 * n - 1] = 0;
    limb carry = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const limb v = r[i];
        r[i] = (v << 1) | carry;
        carry = v >> 63;
    }
    carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide p = static_cast<wide>(a[i]) * a[i];
        wide s = static_cast<wide>(r[2 * i]) + lo(p) + carry;
        r[2 * i] = lo(s);
        s = static_cast<wide>(r[2 * i + 1]) + hi(p) + hi(s);
        r[2 * i + 1] = lo(s);
        carry = hi(s);
    }
}

int cmp(const limb* a, const limb* b, std::size_t n)
{
    while (n-- > 0) {
        if (a[n] != b[n])
            return a[n] > b[n] ? 1 : -1;
    }
    return 0;
}

namespace {

// r := |a - b| for a of an limbs and b of bn <= an limbs, r of an limbs;
// true when b > a.
bool absdiff(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn)
{
    bool bigger = false;
    if (an == bn || normalized(a + bn, an - bn) == 0) {
        const int c = cmp(a, b, bn);
        bigger = c < 0;
    }
    if (bigger) {
        sub_n(r, b, a, bn);
        for (std::size_t i = bn; i < an; ++i)
            r[i] = 0;
    } else {
        const limb borrow = sub_n(r, a, b, bn);
        sub_1(r + bn, a + bn, an - bn, borrow);
    }
    return bigger;
}

// Karatsuba's product of two n-limb numbers into r (2n limbs); `work`
// holds karatsubawork(n) limbs.
void karatsuba(limb* r, const limb* a, const limb* b, std::size_t n, limb* work);
void karatsubasqr(limb* r, const limb* a, std::size_t n, limb* work);

std::size_t karatsubawork(std::size_t n)
{
    std::size_t total = 0;
    while (n >= 2) {
        const std::size_t low = n - n / 2;
        total += 6 * low + 2;
        n = low;
    }
    return total + 4;
}

void mulsquare(limb* r, const limb* a, const limb* b, std::size_t n, limb* work)
{
    if (n < mul_karatsuba_threshold)
        mul_basecase(r, a, n, b, n);
    else
        karatsuba(r, a, b, n, work);
}

void sqrsquare(limb* r, const limb* a, std::size_t n, limb* work)
{
    if (n < sqr_karatsuba_threshold)
        sqr_basecase(r, a, n);
    else
        karatsubasqr(r, a, n, work);
}

// r (2n limbs) holds z0 = a0 * b0 in its low 2*low limbs and z2 = a1 * b1
// above; z1 (2*low limbs) is |a0 - a1| * |b0 - b1|. Adds the middle term
// z0 + z2 -/+ z1 at limb `low`.
void karatsubamiddle(limb* r, std::size_t n, std::size_t low, const limb* z1, bool subtract, limb* t)
{
    const std::size_t high = n / 2;
    const std::size_t w = 2 * low;
    // t := z0 + z2 (z2 has 2 * high limbs, high <= low)
    limb carry = add_n(t, r, r + w, 2 * high);
    carry = add_1(t + 2 * high, r + 2 * high, w - 2 * high, carry);
    if (subtract)
        carry -= sub_n(t, t, z1, w);
    else
        carry += add_n(t, t, z1, w);
    // r[low ..] += t, and the carry above it.
    const std::size_t span = 2 * n - low; // limbs from `low` to the top
    limb c = add_n(r + low, r + low, t, w);
    c = add_1(r + low + w, r + low + w, span - w, c + carry);
    (void)c; // the product fits: nothing leaves the top
}

void karatsuba(limb* r, const limb* a, const limb* b, std::size_t n, limb* work)
{
    const std::size_t low = n - n / 2;
    const std::size_t high = n / 2;
    limb* da = work;
    limb* db = da + low;
    limb* z1 = db + low;
    limb* t = z1 + 2 * low;
    limb* next = t + 2 * low + 2;
    const bool na = absdiff(da, a, low, a + low, high);
    const bool nb = absdiff(db, b, low, b + low, high);
    mulsquare(z1, da, db, low, next);
    mulsquare(r, a, b, low, next);
    if (high == low)
        mulsquare(r + 2 * low, a + low, b + low, high, next);
    else
        mulsquare(r + 2 * low, a + low, b + low, high, next);
    // (a0 - a1)(b0 - b1) is negative when exactly one difference is.
    karatsubamiddle(r, n, low, z1, na == nb, t);
}

void karatsubasqr(limb* r, const limb* a, std::size_t n, limb* work)
{
    const std::size_t low = n - n / 2;
    const std::size_t high = n / 2;
    limb* da = work;
    limb* z1 = da + low;
    limb* t = z1 + 2 * low;
    limb* next = t + 2 * low + 2;
    absdiff(da, a, low, a + low, high);
    sqrsquare(z1, da, low, next);
    sqrsquare(r, a, low, next);
    sqrsquare(r + 2 * low, a + low, high, next);
    karatsubamiddle(r, n, low, z1, true, t);
}

} // namespace

void mul(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn)
{
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    if (bn < mul_karatsuba_threshold) {
        mul_basecase(r, a, an, b, bn);
        return;
    }
    if (an == bn) {
        limb* work = scratch(karatsubaarea, karatsubawork(an) + 8 * an);
        karatsuba(r, a, b, an, work);
        return;
    }
    // Unbalanced: a in pieces of bn limbs, each a balanced product added in.
    limb* work = scratch(karatsubaarea, karatsubawork(bn) + 2 * bn + 8 * bn);
    limb* piece = work + karatsubawork(bn) + 8 * bn;
    std::memset(r, 0, sizeof(limb) * (an + bn));
    std::size_t at = 0;
    for (; at + bn <= an; at += bn) {
        karatsuba(piece, a + at, b, bn, work);
        const limb c = add_n(r + at, r + at, piece, 2 * bn);
        add_1(r + at + 2 * bn, r + at + 2 * bn, an + bn - at - 2 * bn, c);
    }
    if (at < an) {
        const std::size_t rest = an - at;
        // rest < bn: schoolbook with the rest as the shorter factor.
        mul_basecase(piece, b, bn, a + at, rest);
        const limb c = add_n(r + at, r + at, piece, rest + bn);
        add_1(r + at + rest + bn, r + at + rest + bn, an - at - rest, c);
    }
}

void sqr(limb* r, const limb* a, std::size_t n)
{
    if (n < sqr_karatsuba_threshold) {
        sqr_basecase(r, a, n);
        return;
    }
    limb* work = scratch(karatsubaarea, karatsubawork(n) + 8 * n);
    karatsubasqr(r, a, n, work);
}

namespace {

// floor((B^2 - 1) / d) - B for a normalised d (top bit set).
limb reciprocal(limb d)
{
    const wide num = (static_cast<wide>(~d) << 64) | ~static_cast<limb>(0);
    return lo(num / d);
}

// (u1 u0) div d and mod d for u1 < d, d normalised, v its reciprocal
// (Möller and Granlund, "Improved division by invariant integers").
inline limb div2by1(limb& rest, limb u1, limb u0, limb d, limb v)
{
    wide q = static_cast<wide>(v) * u1;
    q += (static_cast<wide>(u1 + 1) << 64) | u0;
    limb q1 = hi(q);
    const limb q0 = lo(q);
    limb r = u0 - q1 * d;
    if (r > q0) {
        --q1;
        r += d;
    }
    if (r >= d) {
        ++q1;
        r -= d;
    }
    rest = r;
    return q1;
}

// floor((B^3 - 1) / (d1 d0)) - B for d1 normalised (Möller and Granlund,
// the reciprocal for a divisor of two limbs): from the reciprocal of d1,
// lowered by at most three.
limb reciprocal3by2(limb d1, limb d0)
{
    limb v = reciprocal(d1);
    limb p = d1 * v;
    p += d0;
    if (p < d0) {
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const wide t = static_cast<wide>(v) * d0;
    const limb t1 = hi(t);
    const limb t0 = lo(t);
    p += t1;
    if (p < t1) {
        --v;
        if (p > d1 || (p == d1 && t0 >= d0))
            --v;
    }
    return v;
}

// (u2 u1 u0) div (d1 d0) for (u2 u1) < (d1 d0), d1 normalised and v its
// 3/2 reciprocal; the remainder into (r1 r0).
inline limb div3by2(limb& r1, limb& r0, limb u2, limb u1, limb u0, limb d1, limb d0, limb v)
{
    wide q = static_cast<wide>(v) * u2 + ((static_cast<wide>(u2) << 64) | u1);
    limb q1 = hi(q);
    const limb q0 = lo(q);
    const limb s1 = u1 - q1 * d1;
    const wide dd = (static_cast<wide>(d1) << 64) | d0;
    wide rr = ((static_cast<wide>(s1) << 64) | u0) - static_cast<wide>(d0) * q1 - dd;
    ++q1;
    if (hi(rr) >= q0) {
        --q1;
        rr += dd;
    }
    if (rr >= dd) [[unlikely]] {
        ++q1;
        rr -= dd;
    }
    r1 = hi(rr);
    r0 = lo(rr);
    return q1;
}

} // namespace

limb divrem_1(limb* q, const limb* a, std::size_t n, limb d)
{
    const int shift = std::countl_zero(d);
    const limb dn = d << shift;
    const limb v = reciprocal(dn);
    limb r = 0;
    if (shift == 0) {
        for (std::size_t i = n; i-- > 0;) {
            const limb qi = div2by1(r, r, a[i], dn, v);
            if (q)
                q[i] = qi;
        }
        return r;
    }
    // The dividend shifted by as much, with its extra top limb first.
    r = a[n - 1] >> (64 - shift); // below dn, whose top bit is set
    for (std::size_t i = n; i-- > 0;) {
        const limb u0 = (a[i] << shift) | (i > 0 ? a[i - 1] >> (64 - shift) : 0);
        const limb qi = div2by1(r, r, u0, dn, v);
        if (q)
            q[i] = qi;
    }
    return r >> shift;
}

void divrem(limb* q, limb* r, const limb* a, std::size_t an, const limb* d, std::size_t dn)
{
    if (dn == 1) {
        const limb rest = divrem_1(q, a, an, d[0]);
        if (r)
            r[0] = rest;
        return;
    }
    const std::size_t qn = an - dn + 1;
    const int shift = std::countl_zero(d[dn - 1]);
    limb* work = scratch(karatsubaarea, an + 1 + dn);
    limb* u = work;       // the shifted dividend, an + 1 limbs
    limb* v = u + an + 1; // the shifted divisor, dn limbs
    if (shift) {
        for (std::size_t i = dn - 1; i > 0; --i)
            v[i] = (d[i] << shift) | (d[i - 1] >> (64 - shift));
        v[0] = d[0] << shift;
        u[an] = a[an - 1] >> (64 - shift);
        for (std::size_t i = an - 1; i > 0; --i)
            u[i] = (a[i] << shift) | (a[i - 1] >> (64 - shift));
        u[0] = a[0] << shift;
    } else {
        std::memcpy(v, d, sizeof(limb) * dn);
        std::memcpy(u, a, sizeof(limb) * an);
        u[an] = 0;
    }
    const limb v1 = v[dn - 1];
    const limb v0 = v[dn - 2];
    const limb inv = reciprocal3by2(v1, v0);
    for (std::size_t j = qn; j-- > 0;) {
        limb* uj = u + j;
        const limb u2 = uj[dn];
        const limb u1 = uj[dn - 1];
        limb qhat;
        if (u2 == v1 && u1 == v0) {
            // The top two limbs are the divisor's: the quotient limb is B - 1.
            qhat = ~static_cast<limb>(0);
            const limb borrow = submul_1(uj, v, dn, qhat);
            uj[dn] -= borrow;
        } else {
            // The 3/2 quotient is the true one or one above; the remainder of
            // the top three limbs comes with it, so that only the limbs below
            // them take the product.
            limb r1;
            limb r0;
            qhat = div3by2(r1, r0, u2, u1, uj[dn - 2], v1, v0, inv);
            const limb cy = submul_1(uj, v, dn - 2, qhat);
            const limb cy1 = r0 < cy;
            r0 -= cy;
            const limb cy2 = r1 < cy1;
            r1 -= cy1;
            uj[dn - 2] = r0;
            if (cy2) {
                // One too many: add the divisor back (the carry out of the
                // top limb cancels the borrow).
                r1 += v1 + add_n(uj, uj, v, dn - 1);
                --qhat;
            }
            uj[dn - 1] = r1;
            uj[dn] = 0;
        }
        if (q)
            q[j] = qhat;
    }
    if (r) {
        if (shift) {
            for (std::size_t i = 0; i + 1 < dn; ++i)
                r[i] = (u[i] >> shift) | (u[i + 1] << (64 - shift));
            r[dn - 1] = u[dn - 1] >> shift;
        } else {
            std::memcpy(r, u, sizeof(limb) * dn);
        }
    }
}

std::size_t frombytes(limb* out, const std::uint8_t* bytes, std::size_t nbytes)
{
    const std::size_t full = nbytes / 8;
    for (std::size_t i = 0; i < full; ++i)
        out[i] = load64(bytes + 8 * i);
    const std::size_t rest = nbytes % 8;
    if (rest) {
        limb w = 0;
        for (std::size_t k = 0; k < rest; ++k)
            w |= static_cast<limb>(bytes[8 * full + k]) << (8 * k);
        out[full] = w;
        return full + 1;
    }
    return full;
}

void tobytes(std::uint8_t* bytes, std::size_t nbytes, const limb* a, std::size_t n)
{
    const std::size_t full = nbytes / 8;
    std::size_t i = 0;
    for (; i < full; ++i)
        store64(bytes + 8 * i, i < n ? a[i] : 0);
    const std::size_t rest = nbytes % 8;
    if (rest) {
        const limb w = full < n ? a[full] : 0;
        for (std::size_t k = 0; k < rest; ++k)
            bytes[8 * full + k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
}

limb* scratch(int area, std::size_t count)
{
    thread_local std::vector<limb> store[areas];
    std::vector<limb>& s = store[area];
    if (s.size() < count)
        s.resize(count + count / 4 + 16);
    return s.data();
}

std::uint32_t bytelength(const limb* a, std::size_t n)
{
    n = normalized(a, n);
    if (n == 0)
        return 0;
    return static_cast<std::uint32_t>(8 * (n - 1) + (std::bit_width(a[n - 1]) + 7) / 8);
}

std::size_t load(limb* out, const longnumber& n)
{
    return normalized(out, frombytes(out, n.digits, n.used));
}

void store(longnumber& n, const limb* a, std::size_t an)
{
    recount(n, false);
    const std::uint32_t bytes = bytelength(a, an);
    if (n.used > bytes)
        std::memset(n.digits + bytes, 0, n.used - bytes);
    tobytes(n.digits, bytes, a, an);
    n.used = bytes;
    n.top = bytes ? static_cast<std::int32_t>(8 * (bytes - 1) + std::bit_width(n.digits[bytes - 1])) - 1 : -1;
    n.counted = 1;
}

} // namespace limbs
