// Probabilistic primality test (Miller-Rabin with random bases drawn from
// the system library's generator through makerand).
#pragma once

#include "longnumber/longnumber.h"

// One Miller-Rabin round with a random base from 1 to n - 1. True when n is 2,
// or n is odd, at least 3, and the base is no witness of compositeness; false
// when n is 0, 1, even and not 2, or a witness was found. n keeps its value.
// A prime always passes; a composite passes only for a liar base.
bool isp(longnumber& n);

// False when a prime below 200 divides n (or n is below 2, or a small
// non-prime), or one of `rounds` rounds of isp fails; true otherwise. A round
// count below 1 leaves the verdict to the trial division.
bool isprime(longnumber& n, int rounds);
