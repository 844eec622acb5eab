// Building blocks shared by the number-theory modules: the addition loop of
// addwords, the shift-and-add product loop, and value copies that keep the
// destination's storage. They let a caller that multiplies many times (the
// exponentiation) hold its working numbers once instead of allocating per
// product. Not part of the public interface.
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

namespace numcore {

// a := a + b with `a` as the accumulator, whichever is larger. Recounts both
// first; grows a to max(used a, used b) + 4 bytes when it has less. Leaves
// `counted` false. 0 done, 1 carry lost past the storage, -1 no memory (with
// the messages of addwords).
int addinto(longnumber& a, longnumber& b);

// dst := the value of src in dst's own storage (grown only when too small);
// bookkeeping exact afterwards. dst and src distinct.
void assignvalue(longnumber& dst, longnumber& src);

// out := a * b, reduced modulo *m when m is given (then a and b must already
// be below m, so that every sum and doubling stays below 2m and one
// conditional subtraction reduces it). b must be at least 2 and a non-zero,
// both counted; a and b may be the same record; out and p are distinct
// working numbers. Nothing is allocated when out and p hold at least
// used(m) + 8 bytes (modular) or used(a) + used(b) + 8 bytes (plain).
// out ends exact (counted, used, top).
void mulcore(longnumber& out, longnumber& a, longnumber& b, longnumber* m, longnumber& p);

// x := x mod m as lonumodulo_qqq does it (same result value), but without
// calling it when x is already below a non-zero m.
int reduce(longnumber& x, longnumber& m);

// out := a * b, or a * b mod *m for a and b below m, for every pair of
// operands (zero and one included); out is distinct from a and b, p is a
// working number. Storage as for mulcore.
void mulresidues(longnumber& out, longnumber& a, longnumber& b, longnumber* m, longnumber& p);

// The low 32-bit word of the value (bytes beyond the storage count as zero).
std::uint32_t lowword(const longnumber& n);

// Whether the value is exactly v (recounts n).
bool equalsint(longnumber& n, std::uint32_t v);

} // namespace numcore
