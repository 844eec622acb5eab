// The integer square root of a longnumber, and its self-check.
#pragma once

#include "longnumber/longnumber.h"

// n := floor(sqrt(n)). True when n was a perfect square (n is then its root
// exactly), false otherwise. The search starts from the square root taken in
// `long double` over the whole range of that type (about 2^16384) and goes
// on by Newton steps within a bracket of the best candidates below and
// above; beyond that range it starts from the low half of the digit bytes.
// Zero gives 0 and true after resize's warning
// "warning: longnum of length 0 \ndoes not make sense!".
bool trueroot(longnumber& n);

// Checks trueroot on 876543210^64, whose root is 876543210^32: shows
// "trueroot found :-))  " or "trueroot not found :-(  ", then
// "calculated correctly" or "falsely calculated !!". Gives trueroot's result.
bool roottest();
