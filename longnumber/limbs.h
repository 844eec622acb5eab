// Kernels on 64-bit limbs (base-2^64 digits, least significant first): the
// speed beneath the products and divisions of longnumber.
//
// A limb vector is a pointer and a count; nothing here allocates except the
// thread's scratch (see scratch below), which grows and is kept for the next
// call. Results must not overlap operands unless a function says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "longnumber/longnumber.h"

namespace limbs {

using limb = std::uint64_t;

// The row kernels below (mul_1, addmul_1, submul_1, and the products built
// on them) come in two forms: a plain one on unsigned __int128, and on
// x86-64 processors with BMI2 and ADX one on mulx, adcx and adox, chosen when
// the program starts. Both give the same limbs; tests force each in turn.
enum class kernel { plain, adx };

// Whether this processor can run the adx form.
bool haveadx();

// The form in use, and a choice of it; false (nothing changed) when the
// processor cannot run the form asked for. Not for use while another thread
// multiplies.
kernel usedkernel();
bool setkernel(kernel k);

// r := a + b (n limbs each); gives the carry out (0 or 1). r may be a or b.
limb add_n(limb* r, const limb* a, const limb* b, std::size_t n);

// r := a - b (n limbs each); gives the borrow out (0 or 1). r may be a or b.
limb sub_n(limb* r, const limb* a, const limb* b, std::size_t n);

// r := a + c for a single limb c; gives the carry out. r may be a.
limb add_1(limb* r, const limb* a, std::size_t n, limb c);

// r := a - c for a single limb c; gives the borrow out. r may be a.
limb sub_1(limb* r, const limb* a, std::size_t n, limb c);

// r := a * b (n limbs); gives the limb above. r may be a.
limb mul_1(limb* r, const limb* a, std::size_t n, limb b);

// r := r + a * b over n limbs; gives the limb to add above r[n - 1].
limb addmul_1(limb* r, const limb* a, std::size_t n, limb b);

// r := r - a * b over n limbs; gives the limb to take from above r[n - 1].
limb submul_1(limb* r, const limb* a, std::size_t n, limb b);

// r := a * b, an >= bn >= 1, r of an + bn limbs, distinct from a and b.
void mul_basecase(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn);

// r := a^2, n >= 1, r of 2n limbs, distinct from a.
void sqr_basecase(limb* r, const limb* a, std::size_t n);

// Below these many limbs the schoolbook forms are used. Measured with
// bench_products (BM_mul_basecase against BM_mul, BM_sqr_basecase against
// BM_sqr; the least of 15 runs, the shared machine being noisy) on x86-64
// (AMD EPYC, g++ 12 -O3) with the mulx/adx rows: schoolbook and Karatsuba
// products were level at 24 limbs (353 ns against 362 ns) and Karatsuba ahead
// from 32 (572 against 594 ns, 1,143 against 1,266 ns at 48); the dedicated
// square kept up with its Karatsuba form up to 64 limbs (1,317 against
// 1,316 ns), so squares split only from there.
inline constexpr std::size_t mul_karatsuba_threshold = 28;
inline constexpr std::size_t sqr_karatsuba_threshold = 64;

// r := a * b for an, bn >= 1 (any order of sizes), r of an + bn limbs and
// distinct from a and b. Karatsuba above the threshold.
void mul(limb* r, const limb* a, std::size_t an, const limb* b, std::size_t bn);

// r := a^2, n >= 1, r of 2n limbs, distinct from a.
void sqr(limb* r, const limb* a, std::size_t n);

// q := a div d, r := a mod d, for an >= dn >= 1 and d[dn - 1] != 0. q has
// an - dn + 1 limbs, r has dn limbs; either may be null when not wanted.
// Neither may overlap a or d. Knuth's algorithm D on the normalised
// operands with a precomputed reciprocal of the divisor's top limb.
void divrem(limb* q, limb* r, const limb* a, std::size_t an, const limb* d, std::size_t dn);

// q := a div d for one limb d != 0 (q may be a or null); gives a mod d.
limb divrem_1(limb* q, const limb* a, std::size_t n, limb d);

// Limbs without the zero limbs at the top.
inline std::size_t normalized(const limb* a, std::size_t n)
{
    while (n > 0 && a[n - 1] == 0)
        --n;
    return n;
}

// The number of set bits in the n limbs (the popcnt instruction where the
// processor has it).
std::uint64_t popcount(const limb* a, std::size_t n);

// -1, 0, 1 as a < b, a = b, a > b, n limbs each.
int cmp(const limb* a, const limb* b, std::size_t n);

// Limbs from `nbytes` little-endian bytes (reading none beyond them), into
// out, which holds (nbytes + 7) / 8 limbs; gives that count.
std::size_t frombytes(limb* out, const std::uint8_t* bytes, std::size_t nbytes);

// The lowest `nbytes` bytes of the limbs (little-endian) into bytes; limbs
// beyond `n` count as zero.
void tobytes(std::uint8_t* bytes, std::size_t nbytes, const limb* a, std::size_t n);

// Bytes in the value of the limbs.
std::uint32_t bytelength(const limb* a, std::size_t n);

// The value of n (its `used` bytes, which must be counted) as limbs in out,
// which holds (used + 7) / 8 of them; gives the count without top zeros.
std::size_t load(limb* out, const longnumber& n);

// n := the value of the limbs, in n's own storage, which must hold its
// bytes; the bytes above the value are cleared up to the old `used`, and the
// bookkeeping is exact afterwards. The storage size stays.
void store(longnumber& n, const limb* a, std::size_t an);

// A thread's working area, grown on demand and kept: a hot path takes its
// limbs from here instead of the heap on every call. One area per purpose
// (index below `areas`), so that a caller's area survives a kernel's use of
// another.
inline constexpr int areas = 4;
limb* scratch(int area, std::size_t count);

} // namespace limbs
