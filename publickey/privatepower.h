// The powers that apply a private exponent, in constant time where the
// modulus allows it.
//
// They give exactly the values of expmodul and expmodul_crt, so the block
// transforms and the self-checks that use them keep their results; only the
// work no longer depends on the bits of the exponent or the base: each power
// modulo an odd modulus runs through expmodul_consttime (a fixed window over
// as many bits as the modulus has, every table entry read through masks).
// What stays variable-time: reducing the base and the exponent (d modulo
// p - 1 and q - 1, as expmodul_crt does) and joining the two residues. A
// modulus that is even, zero or one, and an exponent of fewer than about half
// the modulus's bits, take expmodul itself: no RSA key has either (d is
// about as long as n), and a short exponent tells only that it is short.
#pragma once

#include "longnumber/longnumber.h"

// x := x^d mod n, the value of expmodul(x, d, n). True.
bool privatepower(longnumber& x, longnumber& d, longnumber& n);

// x := x^d mod p q through the residues modulo the primes p and q, the value
// of expmodul_crt(x, d, p, q) (and its message for primes that are not
// coprime, on every call). What depends on p, q and d alone (q^-1 mod p, d
// reduced modulo p - 1 and q - 1) is formed once and kept, for each thread,
// until a call with other numbers, or until forgetprivatepower. True.
bool privatepower_crt(longnumber& x, longnumber& d, longnumber& p, longnumber& q);

// Overwrites and lets go of what privatepower_crt keeps for the calling
// thread, so that a key's private numbers do not outlive the key there.
void forgetprivatepower();
