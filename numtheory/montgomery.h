// Montgomery arithmetic on 64-bit limbs, and the modular powers built on it.
//
// For an odd modulus m of n limbs, R = 2^(64 n). A residue x is held as
// x R mod m (its Montgomery form); the product of two forms, a b / R mod m,
// is again a form, so a power stays in this form from the first square to
// the last and leaves it once at the end. Every value here is an array of
// little-endian limbs (limb 0 least significant) of a fixed length.
//
// Kernels: a row operation (r += u * v over n limbs) in a plain form
// (unsigned __int128) and, on processors with BMI2 and ADX, with mulx and the
// two carry chains of adcx/adox. On top of the mulx form, for a multiple of
// four limbs, a fused product (one pass per limb b_i adds b_i a and q m and
// drops a limb; four limbs of the sum stay in registers) and a reduction that
// clears two limbs per pass, unrolled for 8 to 64 limbs. Chosen at setup
// (see usekernel). Measured with bench_expmod (BM_montmul, BM_montsqr, least
// times of 30 turns on a shared Zen 3): the fused product 104 / 381 / 1,267 /
// 4,757 ns at 8 / 16 / 32 / 64 limbs against 146 / 415 / 1,374 / 5,074 ns
// for the mulx rows. Beside them the split forms: limbs' own product or square,
// then a reduction of its own; the split square (BM_montsqr/5, medians of 5)
// 335 / 1,047 / 3,720 ns at 16 / 32 / 64 limbs against 370 / 1,138 / 3,997
// ns for the fused one, about 60 % of it in the reduction's rows. Those rows
// ran at about 0.6 ns a limb product, their loop's counter and jumps a
// quarter of it: the rows unrolled whole for each length (no counter, no
// call per row at the sizes of keys) take 0.46 ns; with the square's
// doubling and squares of limbs on two carry chains too, the square of 16 /
// 32 / 64 limbs takes 248 / 812 / 3,156 ns, the product 291 / 979 / 3,760
// ns (BM_montsqr/0, BM_montmul/0, medians of 3).
// Four rows interleaved over blocks of four limbs in registers (the quotient
// limbs found at once from -m^-1 mod 2^256) were slower than one row at a
// time (1,160 against 1,064 ns for the square of 32 limbs): the limit is the
// instructions per product, not the loads and stores.
#pragma once

#include <cstdint>
#include <vector>

#include "longnumber/longnumber.h"

namespace montgomery {

using limb = std::uint64_t;

// The product kernels. portable: rows in unsigned __int128, the product formed
// whole and then reduced. mulx: the same with the mulx/adx row. fused: the
// product and its reduction interleaved (one pass per limb of b adds b_i a and
// q m and drops a limb), four limbs of the sum in registers, the passes
// unrolled for 8, 16, 32, 48 and 64 limbs; fusedloop: the same passes as a
// loop for every size. The fused forms need a multiple of four limbs and
// leave other sizes to mulx. split: the product or square formed whole by
// limbs' schoolbook kernels (mul_basecase, sqr_basecase: not its Karatsuba
// forms, which branch on the operands' values), then reduced one
// row at a time with limbs' addmul_1, each row's carry parked in the limb it
// cleared and all of them added at the end (any size, any processor).
// split2: the same products, reduced two limbs per pass by the fused
// reduction (a multiple of four limbs with mulx and adx; other sizes take
// split). rows: the split forms on rows of mulx and adx unrolled whole for
// each length up to 64 limbs (no loop counter), for the product, the square's
// products of distinct limbs and the reduction (longer moduli take split).
// `automatic` picks per size and separately for products and
// squares from measured tables (see choose in the source) where the
// processor has mulx and adx, portable elsewhere.
enum class kernel { automatic, portable, mulx, fused, fusedloop, split, split2, rows };

// Selects the kernel for every modulus set up later (tests and benchmarks
// compare them). Gives back the kernel in use afterwards: asking for any of
// the mulx forms (mulx, fused, fusedloop, split2, rows) on a processor without mulx
// and adx gives portable; automatic gives automatic there, portable
// elsewhere.
kernel usekernel(kernel k);

// r[0..n) += u * v[0..n); gives back the limb carried out. The kernel in use.
limb addmul1(limb* r, const limb* v, std::uint32_t n, limb u);
// The plain reference form of the same row, never dispatched.
limb addmul1_reference(limb* r, const limb* v, std::uint32_t n, limb u);

// The setting of one odd modulus. Holds the modulus, -m^-1 mod 2^64, R mod m
// (the form of 1), R^2 mod m (to convert into the form) and the working
// storage of a product, all in one block allocated by setup; the products
// allocate nothing.
class modulus {
public:
    // Sets up for the odd modulus m[0..n), m[n - 1] non-zero, m > 1. False
    // (and nothing set up) when m is even, zero or one.
    bool setup(const limb* m, std::uint32_t n);

    std::uint32_t limbs() const { return n_; }
    const limb* value() const { return m_; }
    // R mod m: the number 1 in Montgomery form.
    const limb* one() const { return one_; }
    // R^2 mod m.
    const limb* rsquare() const { return rr_; }
    limb inverse() const { return minv_; } // -m^-1 mod 2^64

    // r := a b / R mod m for a, b below m; r may be a or b.
    void mul(limb* r, const limb* a, const limb* b);
    // r := a^2 / R mod m for a below m; r may be a. Forms only the products
    // of distinct limbs once and doubles them.
    void sqr(limb* r, const limb* a);
    // r := a R mod m (into the form) for a below m, and r := a / R mod m
    // (out of it); r may be a.
    void tomont(limb* r, const limb* a);
    void frommont(limb* r, const limb* a);

    // r := t / R mod m for t[0..2n) below m R; t is overwritten.
    void redc(limb* r, limb* t);

private:
    // The products with the row kernel inlined (Mulx: the mulx/adx row).
    template <bool Mulx>
    void redcwith(limb* r, limb* t);
    template <bool Mulx>
    void mulwith(limb* r, const limb* a, const limb* b);
    template <bool Mulx>
    void sqrwith(limb* r, const limb* a);

    std::uint32_t n_ = 0;
    limb minv_ = 0;
    kernel kind_ = kernel::portable;    // the product's kernel, chosen at setup
    kernel sqrkind_ = kernel::portable; // the square's
    std::vector<limb> block_;
    limb* m_ = nullptr;
    limb* one_ = nullptr;
    limb* rr_ = nullptr;
    limb* t_ = nullptr; // 2n + 2 limbs of product
};

// The width of the sliding window for an exponent of `bits` bits: the one
// with the fewest products (table of odd powers plus one product per window).
unsigned slidingwidth(std::uint32_t bits);

// The width of the fixed window of the constant-time power.
unsigned fixedwidth(std::uint32_t bits);

// For the benchmarks that measure the widths: forces the sliding and the
// fixed width (1 to 8 and 1 to 6) of every power after; 0 gives back the
// computed width. Not for use while another thread raises powers.
void usewidths(unsigned sliding, unsigned fixed);

// result := base^e mod m for base below m (ordinary form; result too), e the
// `elimbs` limbs of the exponent (e = 0 gives 1). Sliding window; the table
// and working values are allocated once per call. result may be base.
void power(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs);

// The same power in Montgomery form: base and result are forms.
void powermont(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs);

// result := base^e mod m in constant time for base below m: a fixed window
// over exactly `bits` exponent bits (e must be below 2^bits, elimbs limbs),
// every table entry read through masks, the same squares and products in
// the same order for every exponent of that length and every base; no
// branch and no memory index depends on e or base.
void power_consttime(modulus& mod, limb* result, const limb* base, const limb* e, std::uint32_t elimbs,
                     std::uint32_t bits);

// result[0..n) := base^e mod m for any modulus m[0..n) of n limbs (top limb
// non-zero), base below m. An odd m goes through Montgomery; an even one,
// m = 2^k m' with m' odd, is raised modulo m' (Montgomery) and modulo 2^k
// (products cut to k bits), and the two are joined with the inverse of m'
// modulo 2^k. baseoddpart is base mod m' (the caller reduces it once); it
// is ignored for odd m.
void powerany(limb* result, const limb* base, const limb* baseoddpart, const limb* e, std::uint32_t elimbs,
              const limb* m, std::uint32_t n);

// ---- between longnumber and limbs ----

// The limbs needed for the value of n (after a recount): ceil(used / 8).
std::uint32_t limbcount(longnumber& n);

// out[0..count) := the value of n; n must fit (used <= 8 count).
void tolimbs(limb* out, std::uint32_t count, longnumber& n);

// n := the value of in[0..count), with exactly `size` bytes of storage
// (size must hold the value) and exact bookkeeping. False when the storage
// could not be set.
bool fromlimbs(longnumber& n, const limb* in, std::uint32_t count, std::uint32_t size);

} // namespace montgomery

// a := a^e mod m in constant time for an odd modulus m above 1: a fixed
// window over max(bits of m, bits of e) exponent bits, so that every
// exponent below m takes the same squares and products and every table
// entry is read through masks. A base not below m is reduced first (that
// reduction is not constant-time; the private-key callers pass residues).
// e = 0 gives 1. True after the power, a holding used(m) + 8 bytes of
// storage; false when m is even, zero or one (a unchanged). e and m keep
// their values.
bool expmodul_consttime(longnumber& a, longnumber& e, longnumber& m);
