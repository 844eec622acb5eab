// The seed number: the default seed of the key material, a longnumber that
// lives for the whole run. It is zero (8 bytes of storage) from before main
// until a program loads it from the default seed text (the window does so as
// the last step of building its main window); the hybrid file services stir
// it in place while they draw key material from it.
#pragma once

#include <wx/translation.h>

#include "longnumber/longnumber.h"

extern longnumber seednum;

// The default seed text. Only its length matters to the rest of the system:
// exactly 65 characters, whose low bytes become the 65 digit bytes of the
// seed (the first character the least significant byte). A catalogue may
// translate it; the number then follows the translation's length.
inline constexpr wchar_t defaultseedtext[] =
    wxTRANSLATE(L"quorvel default seed text, sixty-five characters wide, low bytes.");
static_assert(sizeof(defaultseedtext) / sizeof(defaultseedtext[0]) == 65 + 1,
              "the default seed text has exactly 65 characters");

// seednum := the (translated) default seed text. False when the number
// could not be loaded; it then keeps its previous value.
bool loadseed();

// Releases seednum's storage exactly once (later calls do nothing). The
// program calls it at exit, after the main window is gone.
void releaseseed();

// The seed text is the same for everybody, so a number drawn from it alone
// would be too. This XORs bytes of the system's random source (getrandom)
// into every used byte of `seed` below its top used byte: the value changes
// unpredictably while size, used and top stay as they were. False, with
// `seed` unchanged, when it has fewer than 2 used bytes or the random source
// fails.
bool mixsystemrandom(longnumber& seed);
