// Conversions of a longnumber other than decimal and hexadecimal text: binary
// text, the digit bytes read as 8-bit text, floating values both ways, and
// the leading 16 or 31 bits of a value with their scale, from which the
// estimating divisions guess their quotients.
//
// The floating values are `long double` (the x87 80-bit format here) for
// toreal and fromreal, `double` for todouble. Every text goes through tr and
// shownews (caption "News:").
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// The largest `used` whose binary text is accepted: nine characters per byte
// must stay within the 32,767 characters that a text may hold.
constexpr std::uint32_t binarymaxbytes = 3640;

// text := the bits of n from the top bit down, "1" or "0" each, with a space
// after every bit whose index is a multiple of 8 (so the text ends with one):
// 258 gives "1 00000010 ". Zero gives "0". False, with
// "number too large\nfor wxString" and `text` untouched, for a value of more
// than binarymaxbytes bytes. n is recounted.
bool tobinary(longnumber& n, wxString& text);

// text := the digit bytes from byte 0 up to the first zero byte, each as the
// character of the same code (0 to 255): the inverse of fromwide for texts of
// characters 1 to 255. With `show` 1 the text is also shown through
// shownews first. n is trimmed to used + 1 bytes. Always 1.
int totext(longnumber& n, wxString& text, std::uint8_t show);

// n := floor(x). Values below 65536 go through setint; larger ones get a
// storage of exactly k + 1 bytes, k the number of base-256 digits of floor(x)
// (resize with its warning on). False for a negative x, a NaN or an infinity,
// and when the storage cannot be sized (n then unchanged).
bool fromreal(longnumber& n, long double x);

// out := the value, summed from the top byte down until a byte no longer
// changes the sum (a zero byte does not end it). False for zero and for
// values of more than 128 used bytes (out untouched). n is trimmed.
bool toreal(longnumber& n, long double& out);

// The value as a double, summed from the least significant byte up (+inf
// beyond the double's range); shows "longnumber converted" for every value
// but zero, which gives 0 silently. n is trimmed.
double todouble(longnumber& n);

// The leading 16 bits of n: for a value below 65536, out := the value and the
// scale 0; otherwise out := the 16 bits from the top bit down (32768 to
// 65535) and the scale top - 15, so that the value lies between out * 2^s
// and (out + 1) * 2^s.
int lead16(longnumber& n, std::uint32_t& out);

// The leading 31 bits of n: for a value below 2^32, out := the value and the
// scale 0, or, when its bit 31 is set, out := value / 2 and the scale 1;
// otherwise out := the 31 bits from the top bit down (2^30 to 2^31 - 1) and
// the scale top - 30.
int lead31(longnumber& n, std::uint32_t& out);
