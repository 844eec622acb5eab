// Montgomery products on 64-bit limbs and the powers built on them.
//
// The plain forms form a product whole (n rows of r += u * v), then reduce it
// by n more rows (REDC): row i adds q m with q = t[i] (-m^-1) mod 2^64,
// which clears limb i, so that after n rows the value t / R sits in the
// upper half. The fused form interleaves the two (CIOS): per limb of b one
// pass adds b_i a and q m and shifts down a limb. A square forms the products
// of distinct limbs once, doubles them and adds the squares of the limbs:
// about n^2 / 2 row products in place of n^2; its reduction clears two limbs
// per pass in the fused form. Every product ends with one subtraction of m
// chosen by a mask, never by a branch, so that the constant-time power can
// use the same products.
#include "numtheory/montgomery.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "longnumber/bytearith.h"
#include "longnumber/limbs.h"

namespace montgomery {

namespace {

using u128 = unsigned __int128;
// Two limbs in one vector register (the masked table reads).
typedef limb pair __attribute__((vector_size(16)));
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

// The longest row of the rows kernel, unrolled whole; longer moduli take
// the rows of the split form.
constexpr std::uint32_t longestrow = 64;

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

// One pass of the fused product: t := (t + bi a + q m) / 2^64 over n limbs in
// blocks of four, t[-1] a spare limb. In a block the four limbs of the sum
// stay in registers: the a row adds its low and high halves on CF and the
// old limbs of t on OF, the m row its low halves on CF and its high halves on
// OF; at the end of a row both chains are emptied into the limb carried to
// the next block (ha for the a row, hm for the m row), which cannot overflow
// (the block's sum with its carry in fits in five limbs). Each row starts
// with an xor that clears CF and OF: the rows then do not wait on each
// other's flags, only on the limbs they share. The block's sum is stored one limb
// down: its lowest limb, zero in the first block by the choice of q, goes to
// the spare limb. Gives back ha + hm, the carry into limb n of the sum.
#define QV_FUSED_BLOCK(s0, s1, s2, s3)                                                                          \
    "xor %%r12d, %%r12d\n\t"                                                                                    \
    "mov %[bi], %%rdx\n\t"                                                                                      \
    "mulx (%[a]), %%r8, %%r12\n\t"                                                                              \
    "adcx %[ha], %%r8\n\t"                                                                                      \
    "adox (%[t]), %%r8\n\t"                                                                                     \
    "mulx 8(%[a]), %%r9, %%r13\n\t"                                                                             \
    "adcx %%r12, %%r9\n\t"                                                                                      \
    "adox 8(%[t]), %%r9\n\t"                                                                                    \
    "mulx 16(%[a]), %%r10, %%r12\n\t"                                                                           \
    "adcx %%r13, %%r10\n\t"                                                                                     \
    "adox 16(%[t]), %%r10\n\t"                                                                                  \
    "mulx 24(%[a]), %%r11, %[ha]\n\t"                                                                           \
    "adcx %%r12, %%r11\n\t"                                                                                     \
    "adox 24(%[t]), %%r11\n\t"                                                                                  \
    "adcx %[z], %[ha]\n\t"                                                                                      \
    "adox %[z], %[ha]\n\t"                                                                                      \
    "xor %%r14d, %%r14d\n\t"                                                                                    \
    "mov %[q], %%rdx\n\t"                                                                                       \
    "mulx (%[m]), %%r14, %%r12\n\t"                                                                             \
    "adcx %%r14, %%r8\n\t"                                                                                      \
    "adox %[hm], %%r8\n\t"                                                                                      \
    "mulx 8(%[m]), %%r14, %%r13\n\t"                                                                            \
    "adcx %%r14, %%r9\n\t"                                                                                      \
    "adox %%r12, %%r9\n\t"                                                                                      \
    "mulx 16(%[m]), %%r14, %%r12\n\t"                                                                           \
    "adcx %%r14, %%r10\n\t"                                                                                     \
    "adox %%r13, %%r10\n\t"                                                                                     \
    "mulx 24(%[m]), %%r14, %[hm]\n\t"                                                                           \
    "adcx %%r14, %%r11\n\t"                                                                                     \
    "adox %%r12, %%r11\n\t"                                                                                     \
    "adcx %[z], %[hm]\n\t"                                                                                      \
    "adox %[z], %[hm]\n\t"                                                                                      \
    "mov %%r8, " s0 "(%[t])\n\t"                                                                               \
    "mov %%r9, " s1 "(%[t])\n\t"                                                                               \
    "mov %%r10, " s2 "(%[t])\n\t"                                                                              \
    "mov %%r11, " s3 "(%[t])\n\t"                                                                              \
    "lea 32(%[a]), %[a]\n\t"                                                                                    \
    "lea 32(%[m]), %[m]\n\t"                                                                                    \
    "lea 32(%[t]), %[t]\n\t"

// The passes over n limbs of t (a multiple of four) behind the fused product
// and the reduction: t[0..n) + bi a + q m, stored one limb down (Shift) or in
// place; ha and hm get the two carries into limb n.
template <unsigned Blocks, bool Shift>
inline __attribute__((always_inline)) void blockpass(limb* t, const limb* a, const limb* m, std::uint32_t n, limb bi,
                                                     limb q, limb& ha, limb& hm)
{
    const limb zero = 0;
#define QV_STORES_SHIFT QV_FUSED_BLOCK("-8", "", "8", "16")
#define QV_STORES_PLACE QV_FUSED_BLOCK("", "8", "16", "24")
#define QV_PASS_LOOP(stores)                                                                                    \
    asm volatile("xor %k[ha], %k[ha]\n\t"                                                                       \
                 "xor %k[hm], %k[hm]\n\t"                                                                       \
                 "1:\n\t" stores "cmp %[end], %[t]\n\t"                                                         \
                 "jne 1b\n\t"                                                                                   \
                 : [ha] "=&r"(ha), [hm] "=&r"(hm), [a] "+&r"(a), [m] "+&r"(m), [t] "+&r"(t)                     \
                 : [bi] "m"(bi), [q] "m"(q), [z] "m"(zero), [end] "m"(end)                                      \
                 : "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory")
#define QV_PASS_UNROLLED(stores)                                                                                \
    asm volatile("xor %k[ha], %k[ha]\n\t"                                                                       \
                 "xor %k[hm], %k[hm]\n\t"                                                                       \
                 ".rept %c[blocks]\n\t" stores ".endr\n\t"                                                      \
                 : [ha] "=&r"(ha), [hm] "=&r"(hm), [a] "+&r"(a), [m] "+&r"(m), [t] "+&r"(t)                     \
                 : [bi] "m"(bi), [q] "m"(q), [z] "m"(zero), [blocks] "i"(Blocks)                                \
                 : "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc", "memory")
    if constexpr (Blocks == 0) {
        limb* const end = t + n;
        if constexpr (Shift)
            QV_PASS_LOOP(QV_STORES_SHIFT);
        else
            QV_PASS_LOOP(QV_STORES_PLACE);
    } else {
        if constexpr (Shift)
            QV_PASS_UNROLLED(QV_STORES_SHIFT);
        else
            QV_PASS_UNROLLED(QV_STORES_PLACE);
    }
#undef QV_PASS_UNROLLED
#undef QV_PASS_LOOP
#undef QV_STORES_PLACE
#undef QV_STORES_SHIFT
}

// One pass of the fused product: t := (t + bi a + q m) / 2^64, t[0..n]
// with t[-1] spare.
template <unsigned Blocks>
inline __attribute__((always_inline)) void fusedpass(limb* t, const limb* a, const limb* m, std::uint32_t n, limb bi,
                                                     limb q)
{
    limb ha, hm;
    blockpass<Blocks, true>(t, a, m, n, bi, q, ha, hm);
    const u128 s = static_cast<u128>(t[n]) + ha + hm;
    t[n - 1] = static_cast<limb>(s);
    t[n] = static_cast<limb>(s >> 64);
}

bool hasmulx()
{
    return limbs::haveadx();
}

// The row r[0..L) += u v[0..L) of a fixed length, unrolled whole: no loop
// counter, so nothing beside the two carry chains and the stores (the loop
// form's counter and jumps cost about a quarter of its time). The high
// halves alternate between two registers, two limbs a turn; the offsets
// come from an assembler symbol that each turn moves on.
template <unsigned L>
inline __attribute__((always_inline)) limb rowfixed(limb* r, const limb* v, limb u)
{
    limb c = 0;
    asm volatile("xor %%r8d, %%r8d\n\t"
                 ".set qvrow, 0\n\t"
                 ".rept %c[pairs]\n\t"
                 "mulx qvrow(%[v]), %%r9, %%r10\n\t"
                 "adcx %[c], %%r9\n\t"
                 "adox qvrow(%[r]), %%r9\n\t"
                 "mov %%r9, qvrow(%[r])\n\t"
                 "mulx qvrow+8(%[v]), %%r9, %[c]\n\t"
                 "adcx %%r10, %%r9\n\t"
                 "adox qvrow+8(%[r]), %%r9\n\t"
                 "mov %%r9, qvrow+8(%[r])\n\t"
                 ".set qvrow, qvrow+16\n\t"
                 ".endr\n\t"
                 ".if %c[odd]\n\t"
                 "mulx qvrow(%[v]), %%r9, %%r10\n\t"
                 "adcx %[c], %%r9\n\t"
                 "adox qvrow(%[r]), %%r9\n\t"
                 "mov %%r9, qvrow(%[r])\n\t"
                 "mov %%r10, %[c]\n\t"
                 ".endif\n\t"
                 "adcx %%r8, %[c]\n\t"
                 "adox %%r8, %[c]\n\t"
                 : [c] "+&r"(c)
                 : [r] "r"(r), [v] "r"(v), "d"(u), [pairs] "i"(L / 2), [odd] "i"(L % 2)
                 : "r8", "r9", "r10", "cc", "memory");
    return c;
}

using fixedrowfn = limb (*)(limb*, const limb*, limb);

template <std::size_t... L>
constexpr std::array<fixedrowfn, sizeof...(L)> fixedrowtable(std::index_sequence<L...>)
{
    return {&rowfixed<static_cast<unsigned>(L)>...};
}

// fixedrows[L]: the row of L limbs, for L from 0 to longestrow.
constexpr std::array<fixedrowfn, longestrow + 1> fixedrows = fixedrowtable(std::make_index_sequence<longestrow + 1>{});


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

// The kernel a request gives on this processor: everything but portable and
// split needs mulx and adx.
kernel resolve(kernel k)
{
    if (k == kernel::portable || k == kernel::split)
        return k;
    return hasmulx() ? k : kernel::portable;
}

// The kernel of a modulus of n limbs for its products or its squares, from a
// resolved request. The forms in blocks of four limbs leave other sizes to
// their nearest kin.
kernel choose(kernel k, std::uint32_t n, bool square)
{
    if (k == kernel::automatic) {
        // Measured with bench_expmod (BM_montmul, BM_montsqr, medians of
        // runs on a shared machine; see the header): the whole-unrolled rows
        // led every other form from 9 to 64 limbs, products and squares
        // (16 / 32 / 64 limbs: products 282 / 970 / 3,740 ns against
        // 350 / 1,195 / 4,530 for the fused passes, squares 277 / 876 / 3,290
        // against 327 / 1,040 / 3,660 for the split square, before the
        // square's own doubling pass took 10 % more off; 15 and 31 limbs
        // 313 / 1,176 and 313 / 902 against 427 / 1,253 and 321 / 1,222).
        // At 8 limbs the fused product (103 against 109 ns) and the split
        // square (124 against 127) kept their lead, as they do above 64
        // limbs, where there are no fixed rows.
        if (n > 8 && n <= longestrow)
            k = kernel::rows;
        else
            k = square || n % 4 != 0 ? kernel::split : kernel::fused;
    }
    if (k == kernel::rows && n > longestrow)
        return kernel::split;
    if (n % 4 != 0) {
        if (k == kernel::fused || k == kernel::fusedloop)
            return kernel::mulx;
        if (k == kernel::split2)
            return kernel::split;
    }
    return k;
}

kernel& activekernel()
{
    static kernel k = resolve(kernel::automatic);
    return k;
}

rowfn rowfor(kernel k)
{
#if defined(__x86_64__)
    if (k != kernel::portable && hasmulx())
        return rowmulxcall;
#endif
    (void)k;
    return rowportable;
}

rowfn activerow()
{
    return rowfor(activekernel());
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

// t[0..2n) := 2 t + the squares a_i^2 at limbs 2i, for t the products of
// distinct limbs (below 2^(64 (2n - 1))).
void addsquares(limb* t, const limb* a, std::uint32_t n)
{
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
}

#if defined(__x86_64__)
// r := a b / R mod m by n fused passes (Blocks = n / 4 unrolls the pass, 0
// loops over its blocks); n a multiple of 4. t holds n + 2 limbs, t[0] the
// spare limb of the passes; spare n more.
template <unsigned Blocks>
void fusedmul(limb* r, const limb* a, const limb* b, const limb* m, std::uint32_t n, limb minv, limb* t,
              limb* spare)
{
    limb* acc = t + 1;
    std::fill(acc, acc + n + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const limb bi = b[i];
        const limb q = (acc[0] + a[0] * bi) * minv;
        fusedpass<Blocks>(acc, a, m, n, bi, q);
    }
    subtractonce(r, acc, acc[n], m, n, spare);
}

// r := t / R mod m for t[0..2n) below m R, n a multiple of 4, m[-1] = 0; t
// is overwritten. Two limbs of t cleared per pass: q0 for limb i and q1 for
// limb i + 1 of t + q0 m, found before the pass from the two lowest limbs;
// the pass adds q0 m and q1 m shifted by a limb (read from m - 1) over the n
// limbs from i, and the tail q1 m[n - 1] and the carries go into limbs
// i + n and i + n + 1.
template <unsigned Blocks>
void redc2(limb* r, limb* t, const limb* m, std::uint32_t n, limb minv, limb* spare)
{
    limb carry = 0;
    for (std::uint32_t i = 0; i < n; i += 2) {
        limb* w = t + i;
        const limb q0 = w[0] * minv;
        const u128 p0 = static_cast<u128>(q0) * m[0];
        // w[0] + low(p0) is 0 or 2^64: it carries exactly when w[0] is not 0.
        const limb w1 = w[1] + static_cast<limb>(p0 >> 64) + q0 * m[1] + static_cast<limb>(w[0] != 0);
        const limb q1 = w1 * minv;
        limb ha, hm;
        blockpass<Blocks, false>(w, m, m - 1, n, q0, q1, ha, hm);
        const u128 tail = static_cast<u128>(q1) * m[n - 1];
        const u128 s0 = static_cast<u128>(w[n]) + ha + hm + static_cast<limb>(tail) + carry;
        w[n] = static_cast<limb>(s0);
        const u128 s1 = static_cast<u128>(w[n + 1]) + static_cast<limb>(tail >> 64) + static_cast<limb>(s0 >> 64);
        w[n + 1] = static_cast<limb>(s1);
        carry = static_cast<limb>(s1 >> 64);
    }
    subtractonce(r, t + n, carry, m, n, spare);
}

// redc2 unrolled where it can be.
void redc2sized(limb* r, limb* t, const limb* m, std::uint32_t n, limb minv)
{
    switch (n) {
    case 8:
        return redc2<2>(r, t, m, n, minv, t);
    case 16:
        return redc2<4>(r, t, m, n, minv, t);
    case 32:
        return redc2<8>(r, t, m, n, minv, t);
    case 48:
        return redc2<12>(r, t, m, n, minv, t);
    case 64:
        return redc2<16>(r, t, m, n, minv, t);
    default:
        return redc2<0>(r, t, m, n, minv, t);
    }
}
#endif

// r := t / R mod m for t[0..2n) below m R; t is overwritten. Row i adds
// q m at limb i (limbs' addmul_1), which clears limb i; the row's carry
// belongs at limb i + n and is parked in the cleared limb i instead, so that
// no row waits on a carry running up t. One addition of the parked carries
// to the upper half ends it, and the subtraction of m by mask.
void redc1(limb* r, limb* t, const limb* m, std::uint32_t n, limb minv)
{
    for (std::uint32_t i = 0; i < n; ++i)
        t[i] = limbs::addmul_1(t + i, m, n, t[i] * minv);
    const limb high = limbs::add_n(t + n, t + n, t, n);
    const limb borrow = limbs::sub_n(t, t + n, m, n);
    select(r, t, t + n, n, opaque(static_cast<limb>(0) - (high | (borrow ^ 1))));
}

#if defined(__x86_64__)
// The split forms on the fixed rows, n up to longestrow. The reduction parks
// each row's carry in the limb it cleared, as redc1 does. N = 0 takes each
// row through the table; a size of its own (N = n) has its rows inlined,
// the square's falling rows all written out one after the other.
template <unsigned N>
void redcrows(limb* r, limb* t, const limb* m, std::uint32_t n, limb minv)
{
    if constexpr (N != 0) {
        for (std::uint32_t i = 0; i < N; ++i)
            t[i] = rowfixed<N>(t + i, m, t[i] * minv);
    } else {
        const fixedrowfn row = fixedrows[n];
        for (std::uint32_t i = 0; i < n; ++i)
            t[i] = row(t + i, m, t[i] * minv);
    }
    const limb high = limbs::add_n(t + n, t + n, t, n);
    const limb borrow = limbs::sub_n(t, t + n, m, n);
    select(r, t, t + n, n, opaque(static_cast<limb>(0) - (high | (borrow ^ 1))));
}

// t[0..2n) := a b, one fixed row per limb of b.
template <unsigned N>
void mulrows(limb* t, const limb* a, const limb* b, std::uint32_t n)
{
    std::fill(t, t + (N != 0 ? N : n), 0);
    if constexpr (N != 0) {
        for (std::uint32_t i = 0; i < N; ++i)
            t[i + N] = rowfixed<N>(t + i, a, b[i]);
    } else {
        const fixedrowfn row = fixedrows[n];
        for (std::uint32_t i = 0; i < n; ++i)
            t[i + n] = row(t + i, a, b[i]);
    }
}

// addsquares for N limbs, unrolled whole: the doubling runs on CF (each
// limb added to itself with the bit carried from below), the squares on OF.
template <unsigned N>
inline __attribute__((always_inline)) void addsquaresfixed(limb* t, const limb* a)
{
    asm volatile("xor %%r8d, %%r8d\n\t"
                 ".set qvsq, 0\n\t"
                 ".rept %c[n]\n\t"
                 "mov qvsq/2(%[a]), %%rdx\n\t"
                 "mulx %%rdx, %%r10, %%r11\n\t"
                 "mov qvsq(%[t]), %%r8\n\t"
                 "mov qvsq+8(%[t]), %%r9\n\t"
                 "adcx %%r8, %%r8\n\t"
                 "adcx %%r9, %%r9\n\t"
                 "adox %%r10, %%r8\n\t"
                 "adox %%r11, %%r9\n\t"
                 "mov %%r8, qvsq(%[t])\n\t"
                 "mov %%r9, qvsq+8(%[t])\n\t"
                 ".set qvsq, qvsq+16\n\t"
                 ".endr\n\t"
                 :
                 : [t] "r"(t), [a] "r"(a), [n] "i"(N)
                 : "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

template <unsigned N, std::size_t... I>
inline __attribute__((always_inline)) void fallingrows(limb* t, const limb* a, std::index_sequence<I...>)
{
    ((t[I + N] = rowfixed<N - 1 - I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

// t[0..2n) := a^2: the products of distinct limbs by rows of falling
// length, doubled, and the squares of the limbs.
template <unsigned N>
void sqrrows(limb* t, const limb* a, std::uint32_t n)
{
    if constexpr (N != 0) {
        std::fill(t, t + N, 0);
        fallingrows<N>(t, a, std::make_index_sequence<N - 1>{});
        t[2 * N - 1] = 0;
        addsquaresfixed<N>(t, a);
    } else {
        std::fill(t, t + n, 0);
        for (std::uint32_t i = 0; i + 1 < n; ++i)
            t[i + n] = fixedrows[n - 1 - i](t + 2 * i + 1, a + i + 1, a[i]);
        t[2 * n - 1] = 0;
        addsquares(t, a, n);
    }
}

// The sizes of RSA's primes and moduli have rows of their own.
template <template <unsigned> class Op, class... Args>
void bysize(std::uint32_t n, Args... args)
{
    switch (n) {
    case 16:
        return Op<16>::run(args..., n);
    case 24:
        return Op<24>::run(args..., n);
    case 32:
        return Op<32>::run(args..., n);
    case 48:
        return Op<48>::run(args..., n);
    case 64:
        return Op<64>::run(args..., n);
    default:
        return Op<0>::run(args..., n);
    }
}

template <unsigned N>
struct rowsmul {
    static void run(limb* r, const limb* a, const limb* b, const limb* m, limb minv, limb* t, std::uint32_t n)
    {
        mulrows<N>(t, a, b, n);
        redcrows<N>(r, t, m, n, minv);
    }
};

template <unsigned N>
struct rowssqr {
    static void run(limb* r, const limb* a, const limb* m, limb minv, limb* t, std::uint32_t n)
    {
        sqrrows<N>(t, a, n);
        redcrows<N>(r, t, m, n, minv);
    }
};

template <unsigned N>
struct rowsredc {
    static void run(limb* r, limb* t, const limb* m, limb minv, std::uint32_t n) { redcrows<N>(r, t, m, n, minv); }
};
#endif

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
    activekernel() = resolve(k);
    return activekernel();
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
    // A zero limb below the modulus: the reduction's second row reads m[-1].
    block_.assign(static_cast<std::size_t>(5) * n + 5, 0);
    m_ = block_.data() + 1;
    one_ = m_ + n;
    rr_ = one_ + n;
    t_ = rr_ + n;
    n_ = n;
    kind_ = choose(activekernel(), n, false);
    sqrkind_ = choose(activekernel(), n, true);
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
    addsquares(t, a, n);
#if defined(__x86_64__)
    if constexpr (Mulx) {
        if (sqrkind_ == kernel::fused)
            return redc2sized(r, t, m_, n, minv_);
        if (sqrkind_ == kernel::fusedloop)
            return redc2<0>(r, t, m_, n, minv_, t);
    }
#endif
    redcwith<Mulx>(r, t);
}

void modulus::redc(limb* r, limb* t)
{
    switch (kind_) {
    case kernel::portable:
        return redcwith<false>(r, t);
    case kernel::split:
        return redc1(r, t, m_, n_, minv_);
#if defined(__x86_64__)
    case kernel::split2:
        return redc2sized(r, t, m_, n_, minv_);
    case kernel::rows:
        return bysize<rowsredc>(n_, r, t, static_cast<const limb*>(m_), minv_);
#endif
    default:
        return redcwith<true>(r, t);
    }
}

void modulus::mul(limb* r, const limb* a, const limb* b)
{
    switch (kind_) {
#if defined(__x86_64__)
    case kernel::fused:
        switch (n_) {
        case 8:
            return fusedmul<2>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        case 16:
            return fusedmul<4>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        case 32:
            return fusedmul<8>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        case 48:
            return fusedmul<12>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        case 64:
            return fusedmul<16>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        default:
            return fusedmul<0>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
        }
    case kernel::fusedloop:
        return fusedmul<0>(r, a, b, m_, n_, minv_, t_, t_ + n_ + 2);
    case kernel::split2:
        limbs::mul_basecase(t_, a, n_, b, n_);
        return redc2sized(r, t_, m_, n_, minv_);
    case kernel::rows:
        return bysize<rowsmul>(n_, r, a, b, static_cast<const limb*>(m_), minv_, t_);
#endif
    case kernel::split:
        limbs::mul_basecase(t_, a, n_, b, n_);
        return redc1(r, t_, m_, n_, minv_);
    case kernel::portable:
        return mulwith<false>(r, a, b);
    default:
        return mulwith<true>(r, a, b);
    }
}

void modulus::sqr(limb* r, const limb* a)
{
    switch (sqrkind_) {
    case kernel::portable:
        return sqrwith<false>(r, a);
    case kernel::split:
        limbs::sqr_basecase(t_, a, n_);
        return redc1(r, t_, m_, n_, minv_);
#if defined(__x86_64__)
    case kernel::split2:
        limbs::sqr_basecase(t_, a, n_);
        return redc2sized(r, t_, m_, n_, minv_);
    case kernel::rows:
        return bysize<rowssqr>(n_, r, a, static_cast<const limb*>(m_), minv_, t_);
#endif
    default:
        return sqrwith<true>(r, a);
    }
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

namespace {

unsigned forcedsliding = 0, forcedfixed = 0;

} // namespace

void usewidths(unsigned sliding, unsigned fixed)
{
    forcedsliding = std::min(sliding, 8u);
    forcedfixed = std::min(fixed, 6u);
}

unsigned slidingwidth(std::uint32_t bits)
{
    if (forcedsliding != 0)
        return forcedsliding;
    // The fewest products: 2^(w-1) for the table (one square and the odd
    // powers) plus about bits / (w + 1) for the windows. Measured with
    // bench_expmod (BM_expmodul_width, least times of turns on a busy
    // machine, split squares): 1,024 bits 0.432 / 0.441 / 0.406 ms for
    // w = 4 / 5 / 6, 2,048 bits 2.59 / 2.56 / 2.51 ms for w = 5 / 6 / 7,
    // 4,096 bits 18.0 / 17.6 / 18.0 ms for w = 6 / 7 / 8; this gives 6, 7
    // and 7.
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
    // of the whole table per window: 2^w entries, each about 1/128 of a
    // product (32 entries a quarter of one). Measured with bench_expmod
    // (BM_expmodul_consttime_width, split squares, the table gathered eight
    // limbs at a time): 1,024 bits 0.377 / 0.358 / 0.352 / 0.363 ms for w =
    // 3 / 4 / 5 / 6, 2,048 bits 2.40 / 2.23 / 2.18 / 2.18 ms; this gives 5
    // for both.
    if (forcedfixed != 0)
        return forcedfixed;
    unsigned best = 1;
    double cost = 2.0 * bits;
    for (unsigned w = 2; w <= 6; ++w) {
        const double windows = (bits + w - 1) / w;
        const double c = static_cast<double>((1u << w) - 2) + windows * (1.0 + static_cast<double>(1u << w) / 128);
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
    // Every entry is read whole and kept through its mask. Eight limbs at a
    // time are gathered from all the entries in registers (as four pairs,
    // one mask for all four), then the rest two at a time and one at a time.
    pair masks[64];
    auto read = [&](limb* out, limb d) {
        for (std::uint32_t k = 0; k < entries; ++k) {
            const limb mask = equalmask(k, d);
            masks[k] = pair{mask, mask};
        }
        std::uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            pair o0 = {0, 0}, o1 = {0, 0}, o2 = {0, 0}, o3 = {0, 0};
            const limb* t = table + i;
            for (std::uint32_t k = 0; k < entries; ++k, t += n) {
                pair x0, x1, x2, x3;
                std::memcpy(&x0, t, sizeof x0);
                std::memcpy(&x1, t + 2, sizeof x1);
                std::memcpy(&x2, t + 4, sizeof x2);
                std::memcpy(&x3, t + 6, sizeof x3);
                o0 |= x0 & masks[k];
                o1 |= x1 & masks[k];
                o2 |= x2 & masks[k];
                o3 |= x3 & masks[k];
            }
            std::memcpy(out + i, &o0, sizeof o0);
            std::memcpy(out + i + 2, &o1, sizeof o1);
            std::memcpy(out + i + 4, &o2, sizeof o2);
            std::memcpy(out + i + 6, &o3, sizeof o3);
        }
        for (; i + 2 <= n; i += 2) {
            pair o = {0, 0};
            const limb* t = table + i;
            for (std::uint32_t k = 0; k < entries; ++k, t += n) {
                pair x;
                std::memcpy(&x, t, sizeof x);
                o |= x & masks[k];
            }
            std::memcpy(out + i, &o, sizeof o);
        }
        for (; i < n; ++i) {
            limb o = 0;
            for (std::uint32_t k = 0; k < entries; ++k)
                o |= table[static_cast<std::size_t>(k) * n + i] & masks[k][0];
            out[i] = o;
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
