// Modular addition, subtraction and multiplication on longnumber, built from
// word-wise additions, doublings and conditional subtractions of the modulus.
//
// Every operation works in place on its first argument. The modulus comes
// last and must not be zero: the reduction then reports a division by zero
// and the operation goes on with the zero residues it leaves.
//
// Second operands: addmodul (order on), mulmodul and mulmodul_skip reduce
// their second operand modulo m in place (its value changes to its residue);
// subtrmodul reduces a copy and leaves the second operand as it was. The
// storage of any operand, the modulus included, may grow (never its value).
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// a := a + b on 32-bit words. With `order` 1 the larger value is taken as the
// accumulator (a ends with a copy of it), with 0 `a` itself accumulates.
// Leaves `counted` false: the caller recounts when it needs used or top.
// 0 done; 1 after "overflow in add\n care for carry!" (the carry ran past the
// storage and is lost; cannot happen with order 1); -1 after
// "resize-error 1 in addnum" (a unchanged).
int addwords(longnumber& a, longnumber& b, int order);

// a := (a + b) mod m. With `order` 1 both operands are reduced first (b in
// place); with 0 they must already be residues. Results as addwords; the
// result is recounted.
int addmodul(longnumber& a, longnumber& b, longnumber& m, int order);

// a := (a - b) mod m, always from 0 to m - 1; b is left unchanged. True.
bool subtrmodul(longnumber& a, longnumber& b, longnumber& m);

// a := (a * b) mod m; b is reduced in place; a and b may be the same record.
// Gives the number of bits of the reduced b that were processed (its top + 1),
// 0 when b is 0 or 1 or a is 0.
std::int32_t mulmodul(longnumber& a, longnumber& b, longnumber& m);

// The same product and result as mulmodul, stepping over runs of clear bits
// of b with one shift each.
std::int32_t mulmodul_skip(longnumber& a, longnumber& b, longnumber& m);

// a := a^2 mod m. Gives the result of the first reduction of a modulo m
// (that of lonumodulo_qqq).
int sqrmodul(longnumber& a, longnumber& m);

// a := a * b; a and b may be the same record (squaring in place). Results as
// mulmodul (bits of b processed; 0 when b is 0 or 1 or a is 0).
std::int32_t mulnum(longnumber& a, longnumber& b);

// The same product and result as mulnum, stepping over runs of clear bits.
std::int32_t mulnum_skip(longnumber& a, longnumber& b);

// Diagnostic: checks comparison, addition, subtraction, multiplication and
// division of the core arithmetic on the small integers x and y against the
// host's own results, one message ("News:") per check. `n` is the working
// number.
void arithtest(longnumber& n, std::uint32_t x, std::uint32_t y);
