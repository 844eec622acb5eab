// Byte-at-a-time arithmetic on longnumber: in-place addition, the carrying
// byte addition that multiplication and the estimating divisions accumulate
// into, single-unit steps at a byte position, byte-wise subtraction, the
// conditional subtraction of a modulus, and cutting a value at another
// value's top bit.
//
// Every text goes through tr and shownews (caption "News:").
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// x := x + y (x and y may be the same record). The storage of x first grows
// so that it keeps a zero byte above both operands ("resize-error 1 in
// addnum" / "resize-error 2in addnum" and -1, x unchanged, when it cannot).
// 0 when done; 1 with "overflow in add\n care for carry!" if a carry were
// left over (the growth rule rules that out). Leaves x's bookkeeping stale
// (counted false).
int addnum(longnumber& x, longnumber& y);

// Adds value * 256^pos into the `length` bytes at `bytes`, carrying upward.
// A zero value is always fine. False with "ERROR in sqeeze" when pos is not
// below length, or when the carry would run off the end (the bytes below
// then keep their new values).
bool addbyte(std::uint8_t value, std::uint8_t* bytes, std::uint32_t pos, std::uint32_t length);

// n := n + 256^pos within the existing storage (it never grows). False when
// n has no storage, or with "ERROR in sqeeze" when the unit does not fit; n
// is then left as it was.
bool increment(longnumber& n, std::uint32_t pos = 0);

// n := n - 256^pos. False without a message when n has no unit at or above
// byte pos (n zero, or pos above the top byte). Clears counted only when the
// top byte changes.
bool decrement(longnumber& n, std::uint32_t pos = 0);

// x := x - y for y not larger than x; false without a message and without
// change when y is larger. Leaves x's bookkeeping stale (counted false).
bool subtrbytes(longnumber& x, longnumber& y);

// If x >= m then x := x - m, with exact bookkeeping: 1 when x was reduced,
// 0 when x < m (unchanged) or, with "cheapmod_alarm!", when the subtraction
// failed. One call brings any x below 2m to its residue.
int cheapmod(longnumber& x, longnumber& m);

// out := x / 2^(top(y) + 1). Gives top(x) - top(y); 0 with out zero when the
// tops are equal; -1 with out zero and "wrong use of overnum" when x has the
// lower top bit.
int overnum(longnumber& x, longnumber& y, longnumber& out);
