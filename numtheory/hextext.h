// Hexadecimal text of a longnumber, and the readers of decimal and
// hexadecimal text.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// The largest `used` whose hexadecimal text is accepted: two characters per
// byte must stay within the 32,767 characters that a text may hold.
constexpr std::uint32_t hexmaxbytes = 16383;

// Writes the lower-case hexadecimal text of `n` (no sign, no leading zeros,
// "0" for zero) into `out`. The value of `n` is unchanged; its bookkeeping is
// refreshed and, for a non-zero value, its storage trimmed to used + 1 bytes.
// False, with "number too large\nfor wxString" and `out` untouched, for a
// value of more than hexmaxbytes bytes.
bool tohex(longnumber& n, wxString& out);

// Sets `n` from the unbroken run of decimal digits at the end of `text`; a
// character counts by the low 8 bits of its code alone (U+0131 is a '1').
// - empty text: "empty string", false, `n` unchanged;
// - only digits: the value, true;
// - otherwise the rightmost other character is reported as
//   "non_number encountered\n at position P" (P counted from 0 at the first
//   character); when it is the last character, `n` := 0 and false, else the
//   value of the digits to its right and true.
// A value read has exact bookkeeping and a storage of used + 8 bytes.
bool fromdecimal(longnumber& n, const wxString& text);

// The same for hexadecimal digits (0-9, A-F, a-f), with the message
// "non_hexnumber encountered\n at position P".
bool fromhex(longnumber& n, const wxString& text);
