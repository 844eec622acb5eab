// The extended Euclidean algorithm on longnumber: greatest common divisor
// with Bezout coefficients, and modular inverses.
//
// longnumber has no sign, so the coefficients, which may be negative, are
// kept as residues: modulo a * b in Bezout, modulo m in invmodul.
#pragma once

#include "longnumber/longnumber.h"

// g := gcd(a, b); x, y residues modulo a * b with a * x + b * y = g
// (mod a * b); when b divides a, x = 0 and y = 1. a and b are unchanged.
// False when a or b is zero: then g is the other one and (x, y) is (0, 1)
// for a zero a, (1, 0) for a zero b. g, x and y are three distinct records.
bool Bezout(longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y);

// The same results as Bezout, computed with the byte-wise multiplication and
// the estimating division.
bool Bezout_old(longnumber& a, longnumber& b, longnumber& g, longnumber& x, longnumber& y);

// x := the coefficient of a in Bezout(a, m): a * x = 1 (mod m), x below
// a * m and not reduced modulo m. False with
// "this and modul not relative prime in get_mod_inv,\n invalid result!" when
// the gcd is not 1, with "Error in Bezout" when a or m is zero.
bool get_mod_inv(longnumber& a, longnumber& x, longnumber& m);

// x := the value from 0 to m - 1 with a * x = gcd(a, m) (mod m): the inverse
// of a when a and m are coprime (no check is made). False when a is zero
// (x := 0) or m is zero (x := 1).
bool invmodul(longnumber& a, longnumber& x, longnumber& m);
