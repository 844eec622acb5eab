// Decimal text of a longnumber.
#pragma once

#include <wx/string.h>

#include "longnumber/longnumber.h"

// The largest `used` whose decimal text is accepted: used * log10(256) must
// stay within the 32,767 characters that a text may hold.
constexpr std::uint32_t decimalmaxbytes = 13606;

// Writes the decimal text of `n` (no sign, no leading zeros) into `out`.
// The value of `n` is unchanged; its bookkeeping is refreshed and, for a
// non-zero value, its storage trimmed to used + 1 bytes. False, with
// "number too large\nfor wxString" and `out` untouched, for a value of more
// than decimalmaxbytes bytes (or when no working storage can be had).
bool todecimal(longnumber& n, wxString& out);

// Reverses the characters of `text` in place.
void revstr(wxString& text);
