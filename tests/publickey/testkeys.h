// RSA keys for the public-key tests, made with GMP from fixed seeds, and
// loading them into key records.
//
// The powers behind the key records are slow under the sanitizers, so the
// tests work with short keys; the sizes are set here in one place.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <map>
#include <utility>

#include "longnumber/longnumber.h"
#include "publickey/rsakey.h"
#include "support/gmp_bridge.h"

namespace testkeys {

// Most tests use keys of this many bits; one test uses the long one.
inline constexpr unsigned shortbits = 512;
inline constexpr unsigned longbits = 1024;

struct Key {
    mpz_class p, q, n, e, d;
};

// A prime of exactly `bits` bits with its top two bits set (so that the
// product of two has exactly twice as many bits) and gcd(e, p - 1) = 1.
inline mpz_class primefor(gmpbridge::Operands& rng, unsigned bits, const mpz_class& e)
{
    for (;;) {
        mpz_class start = rng.exactbits(bits) | gmpbridge::pow2(bits - 2);
        mpz_class p;
        mpz_nextprime(p.get_mpz_t(), start.get_mpz_t());
        mpz_class g;
        const mpz_class pm1 = p - 1;
        mpz_gcd(g.get_mpz_t(), e.get_mpz_t(), pm1.get_mpz_t());
        if (mpz_sizeinbase(p.get_mpz_t(), 2) == bits && g == 1)
            return p;
    }
}

// A key of `bits` bits (p < q, e = 65537, d = e^-1 mod (p-1)(q-1)) from the
// seed; the same seed and size always give the same key.
inline Key make(unsigned bits, std::uint64_t seed)
{
    static std::map<std::pair<unsigned, std::uint64_t>, Key> made;
    if (auto it = made.find({bits, seed}); it != made.end())
        return it->second;
    gmpbridge::Operands rng(seed * 7919 + bits);
    Key k;
    k.e = 65537;
    do {
        k.p = primefor(rng, bits / 2, k.e);
        k.q = primefor(rng, bits - bits / 2, k.e);
    } while (k.p == k.q);
    if (k.p > k.q)
        std::swap(k.p, k.q);
    k.n = k.p * k.q;
    const mpz_class phi = (k.p - 1) * (k.q - 1);
    mpz_invert(k.d.get_mpz_t(), k.e.get_mpz_t(), phi.get_mpz_t());
    made[{bits, seed}] = k;
    return k;
}

// A longnumber of the value z, owned for a scope.
class Num {
public:
    explicit Num(const mpz_class& z, std::uint32_t extra = 0) { gmpbridge::frommpz(n_, z, extra); }
    operator longnumber&() { return n_; }
    longnumber& get() { return n_; }

private:
    LocalNum n_;
};

// Records of each kind for a key.
struct Records {
    explicit Records(const Key& k)
        : e(k.e), n(k.n), d(k.d), p(k.p), q(k.q),
          publickey(wxS("pub"), wxS("Pub Lic"), 0, e, n),
          pair(wxS("pair"), wxS("Pa Ir"), 0, e, n, d),
          primes(wxS("primes"), wxS("Pri Mes"), 0, e, p, q, d)
    {
    }
    Num e, n, d, p, q;
    rsakey publickey, pair, primes;

    // The record of state 1, 2 or 3.
    rsakey& ofstate(int state) { return state == 1 ? publickey : state == 2 ? pair : primes; }
};

} // namespace testkeys
