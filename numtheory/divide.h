// Three divisions that take a whole estimated partial quotient times the
// divisor off the remainder on every pass; they differ in how they estimate.
// Every text goes through tr and shownews (caption "News:").
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// a := a mod b, estimating one quotient byte per pass as modnum does.
// 1 after reducing (also for a = b, giving 0); 0 when a < b (a unchanged);
// -1 with "div by 0 rejected" (a unchanged) when b is zero.
int lonumodulo(longnumber& a, longnumber& b);

// a := a div b, r := a mod b (three distinct records); each pass estimates
// the quotient as a shifted down by top(b) + 1 bits (at least 1). True; false
// with "div by 0 rejected" (a unchanged) when b is zero, and with "memerror"
// when r cannot be enlarged to the storage size of a.
bool divnum_qq(longnumber& a, longnumber& b, longnumber& r);

// a := a div b, r := a mod b (three distinct records); each pass divides the
// 31 leading bits of a by the 16 leading bits of b plus one (lead31, lead16),
// about 15 bits of the quotient a pass. Gives the number of passes, one more
// when the last pass leaves a remainder equal to b; 0 when a <= b (a = b
// gives a := 1, r := 0). A zero divisor is refused: "div by 0 rejected",
// -1, a and r unchanged.
int divwords(longnumber& a, longnumber& b, longnumber& r);
