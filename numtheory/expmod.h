// Modular exponentiation, square roots modulo a prime, and Chinese
// remaindering for a modulus whose two prime factors are known.
//
// The powers run on the Montgomery engine of numtheory/montgomery.h (a
// sliding window; odd and even moduli). The exponent, the modulus and the
// primes keep their values (their storage may grow).
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// a := a^e mod m, for every modulus (prime or not, even or odd) and every
// exponent, also one above the modulus. True after an exponentiation; false
// when e is 0 (a := 1, for every modulus) or a is a multiple of m (a := 0).
// After a true result a holds used(m) + 8 bytes of storage, so that every
// byte of a residue can be read from it.
bool expmodul(longnumber& a, longnumber& e, longnumber& m);

// r := a; expmodul(r, e, m); then r's storage is set to exactly `size` bytes
// (a smaller size cuts off high bytes silently). True.
bool expmodul_size(longnumber& r, longnumber& a, longnumber& e, longnumber& m, std::uint32_t size);

// Note the order: base first, result second. r := a; r's storage set to
// `size` bytes; expmodul(r, e, m). True.
bool expmodul_presize(longnumber& a, longnumber& r, longnumber& e, longnumber& m, std::uint32_t size);

// root := a square root of a modulo the prime p, for p = 3 (mod 4):
// a^((p + 1) / 4) mod p. `which` 0 selects the root above (p - 1) / 2, any
// other value the one at or below it. True when root^2 = a (mod p); false
// when p mod 4 is not 3 (root untouched) or a is no square modulo p. a must
// be below p for the answer to mean anything.
bool sqrtmodul(longnumber& a, longnumber& p, longnumber& root, int which);

// The Chinese-remainder record of a value modulo n = p * q. It owns its seven
// numbers: crtinit creates them, crtfree releases them, once.
struct crtctx {
    longnumber xp;   // the value's residue modulo p
    longnumber xq;   // the value's residue modulo q
    longnumber n;    // p * q
    longnumber p;    // the smaller prime
    longnumber q;    // the larger prime (both equal for equal primes)
    longnumber qinv; // the inverse of q modulo p, from 0 to p - 1
    longnumber phi;  // (p - 1) * (q - 1)
};

// Creates and fills ctx for the value x and the primes a and b (in either
// order); x, a and b are unchanged. Numbers that ctx still holds from an
// earlier crtinit are released first. Shows
// "error in determining modular inverse" when q * qinv is not 1 modulo p
// (primes not coprime, e.g. equal); the record is filled all the same.
void crtinit(crtctx& ctx, longnumber& x, longnumber& a, longnumber& b);

// Releases the seven numbers.
void crtfree(crtctx& ctx);

// Raises both residues to the power e (reducing e modulo p - 1 and q - 1).
// True.
bool crtpow(crtctx& ctx, longnumber& e);

// out := the value below n with the residues xp and xq (Garner). out holds
// at least as many bytes of storage as n. True.
bool crtjoin(crtctx& ctx, longnumber& out);

// Residue-wise sum, difference and product with a second record of the same
// primes: xp op other.xp modulo p, xq op other.xq modulo q. crtadd and
// crtmul reduce the other record's residues in place. True.
bool crtadd(crtctx& ctx, crtctx& other);
bool crtsubtr(crtctx& ctx, crtctx& other);
bool crtmul(crtctx& ctx, crtctx& other);

// x := x^e mod (a * b) for the primes a and b, through a crtctx. True.
bool expmodul_crt(longnumber& x, longnumber& e, longnumber& a, longnumber& b);

// Owns a crtctx for a scope: crtinit on construction, crtfree exactly once on
// every way out.
class LocalCrt {
public:
    LocalCrt(longnumber& x, longnumber& a, longnumber& b) { crtinit(ctx_, x, a, b); }
    ~LocalCrt() { crtfree(ctx_); }
    LocalCrt(const LocalCrt&) = delete;
    LocalCrt& operator=(const LocalCrt&) = delete;

    operator crtctx&() { return ctx_; }
    crtctx& get() { return ctx_; }
    crtctx* operator->() { return &ctx_; }

private:
    crtctx ctx_;
};
