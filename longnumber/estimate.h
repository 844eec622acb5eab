// Multiplication, and the older division family that estimates one quotient
// byte at a time by dividing by the divisor's top byte plus one, with the
// modular operations, gcd, power and trial division built on them.
//
// Every text goes through tr and shownews (caption "News:").
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// x := x * y (x and y may be the same record). The storage of x grows to
// used(x) + used(y) bytes when it is smaller. The product is formed on 64-bit
// limbs in the thread's scratch, which is kept from call to call, so that no
// call allocates once it has grown. 0; -1 with "ERROR" (x unchanged) when x
// cannot be enlarged.
// Leaves x's bookkeeping stale (counted false).
int squeeze(longnumber& x, longnumber& y);

// One estimate of the quotient of r by m: `value` at byte `position`.
struct quotientbyte {
    std::uint8_t value = 0;
    std::uint32_t position = 0;
};

// The next quotient byte estimate for r / m, for r >= m >= 1 (both recounted
// here). It divides the top byte of r (or its top two bytes, when the top
// byte alone gives nothing) by the top byte of m plus one, so it is never
// above the true quotient, and it is never zero. False when r < m or m = 0.
bool estimatequotient(longnumber& r, longnumber& m, quotientbyte& estimate);

// x := x mod m. 1 when reduced, 0 when x < m (unchanged), -1 with
// "div by 0 rejected" for m = 0. The storage of x keeps its size (a result
// of zero set with setint may grow it to setint's minimum of 6 bytes).
int modnum(longnumber& x, longnumber& m);

// x := x div m, r := x mod m; r is a third record, distinct from x and m.
// Gives the number of estimate steps taken; 0 for x = m, 1 for x < m; -1 for
// m = 0 ("div by 0 rejected"), when r cannot be enlarged ("memerror"), or
// when r is x or m. The quotient ends in storage of max(size(r), size(x), 6)
// bytes, the remainder in storage of size(x) bytes.
int divnum(longnumber& x, longnumber& m, longnumber& r);

// divnum by its byte loop itself, one estimate step after the other: the
// same results, records and storage, at a cost of one pass over m per step.
// The reference for the tests of divnum.
int divnumbysteps(longnumber& x, longnumber& m, longnumber& r);

// x := x^2 mod m. The sum of the results of the reduction before and the
// reduction after the squaring; -1 with "Error1 in quadmodul" when the
// squaring fails, and -1 (x unchanged, "div by 0 rejected") for m = 0.
int quadmodul(longnumber& x, longnumber& m);

// x := (x - y) mod m, in 0 to m - 1, after reducing x (y stays as it is).
// 1; 0 on internal failure, and 0 (x unchanged, "div by 0 rejected") for
// m = 0. Leaves x's bookkeeping stale (counted false).
int subtrmodul_old(longnumber& x, longnumber& y, longnumber& m);

// x := (x + y) mod m; y is reduced modulo m in place. Results as addnum;
// -1 (x and y unchanged, "div by 0 rejected") for m = 0.
int addmodul_old(longnumber& x, longnumber& y, longnumber& m);

// g := gcd(a, b). 1; 0 when a or b is zero (g is then a copy of the other).
int gcdnum(longnumber& a, longnumber& b, longnumber& g);

// x := x^e mod m by right-to-left binary powering, for every modulus: the
// exponent is used as it is, never reduced. True; false when e is zero
// (x := 1), when x mod m is zero (x := 0), and for m = 0 ("div by 0
// rejected", x unchanged).
bool expmodul_old(longnumber& x, longnumber& e, longnumber& m);

// Screens a prime candidate: 1 when no prime below `bound` (and below the
// square root of n, so that n itself never counts) divides n, 0 when one
// does or n < 2. Below 1000, n is decided by the small prime test alone.
int trialdiv(longnumber& n, std::int32_t bound);
