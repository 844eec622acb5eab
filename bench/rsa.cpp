// The RSA block transforms on a 65-byte digest: prep_rsa with a key pair
// (state 2, powers modulo n) and with a key from its primes (state 3, powers
// through the primes), deciph_e_rsa with the public key, and GMP's power of
// one block with d beside them, and OpenSSL's private-key operation on the
// same key (BM_ossl_private: RSA_private_encrypt without padding, through
// the primes and with OpenSSL's blinding, as its signatures run).
#include <benchmark/benchmark.h>
#include <gmpxx.h>
// The RSA record's own calls, the plainest way to hand OpenSSL a key of
// given numbers; deprecated in OpenSSL 3 but kept there.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "publickey/rsablock.h"
#include "publickey/rsakey.h"

namespace {

// Draws a number of exactly `bits` bits with its two top bits set; bits must be at least 2.
mpz_class randombits(std::mt19937_64& rng, unsigned bits)
{
    std::vector<std::uint8_t> bytes((bits + 7) / 8);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    mpz_class z;
    mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
    // Cuts off what the rounding up to whole bytes added: for 1,020 bits, 128 bytes are drawn and
    // the top 4 bits dropped.
    z &= (mpz_class(1) << bits) - 1;
    mpz_setbit(z.get_mpz_t(), bits - 1);
    // The second top bit matters for the primes: two factors of at least 3/4 of their range give a
    // product of at least 9/16 of its range, so n keeps its full length.
    mpz_setbit(z.get_mpz_t(), bits - 2);
    return z;
}

void load(longnumber& n, const mpz_class& z)
{
    // One zero byte is left above the value: a 2,048-bit n takes 256 + 1 bytes.
    std::vector<std::uint8_t> bytes((mpz_sizeinbase(z.get_mpz_t(), 2) + 7) / 8 + 1, 0);
    size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, z.get_mpz_t());
    frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A key of `bits` bits in records of states 1, 2 and 3, made once per size.
struct Keys {
    mpz_class p, q, n, e = 65537, d;
    std::unique_ptr<rsakey> publickey, pair, primes;

    explicit Keys(unsigned bits)
    {
        std::mt19937_64 rng(bits);
        auto prime = [&] {
            for (;;) {
                const mpz_class start = randombits(rng, bits / 2);
                mpz_class r;
                mpz_nextprime(r.get_mpz_t(), start.get_mpz_t());
                const mpz_class rm1 = r - 1;
                // Rejects a prime that grew past bits / 2 bits, and one where 65537 divides r - 1,
                // since the inverse of e below would not exist.
                if (mpz_sizeinbase(r.get_mpz_t(), 2) == bits / 2 && mpz_gcd_ui(nullptr, rm1.get_mpz_t(), 65537) == 1)
                    return r;
            }
        };
        // Equal primes are drawn again, because phi as computed below holds only for two different
        // ones.
        do {
            p = prime();
            q = prime();
        } while (p == q);
        n = p * q;
        const mpz_class phi = (p - 1) * (q - 1);
        mpz_invert(d.get_mpz_t(), e.get_mpz_t(), phi.get_mpz_t());
        LocalNum le(8), ln(8), ld(8), lp(8), lq(8);
        load(le, e);
        load(ln, n);
        load(ld, d);
        load(lp, p);
        load(lq, q);
        // The numbers passed decide the kind of record: e and n, then the same with d, then e with
        // both primes and d. They describe one key, so a signature made with one record opens with
        // another.
        publickey = std::make_unique<rsakey>(wxS("bench"), wxS("Bench"), 0, le, ln);
        pair = std::make_unique<rsakey>(wxS("bench"), wxS("Bench"), 0, le, ln, ld);
        primes = std::make_unique<rsakey>(wxS("bench"), wxS("Bench"), 0, le, lp, lq, ld);
    }
};

// Benchmarks of the same size share one key. It is built on the first request, before the caller's
// timed loop.
Keys& keysof(unsigned bits)
{
    static std::map<unsigned, std::unique_ptr<Keys>> made;
    auto& k = made[bits];
    if (!k)
        k = std::make_unique<Keys>(bits);
    return *k;
}

std::vector<std::uint8_t> digest()
{
    std::mt19937_64 rng(65);
    std::vector<std::uint8_t> bytes(65);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    // Keeps the last, most significant byte from being zero, so the value is a full 65 bytes long.
    bytes[64] |= 1;
    return bytes;
}

void BM_prep_rsa(benchmark::State& state)
{
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    rsakey& key = state.range(1) == 3 ? *keys.primes : *keys.pair;
    // The state is reached when the record is built. Without this check a record that fell short
    // would be timed under the wrong label.
    if (key.state != state.range(1)) {
        state.SkipWithError("the key did not reach its state");
        return;
    }
    const std::vector<std::uint8_t> value = digest();
    LocalNum x(8);
    for (auto _ : state) {
        // prep_rsa puts its result in x, so the digest is loaded again each time; this small cost
        // is part of the measured time.
        frombytes(x, value.data(), 65);
        if (!prep_rsa(x, key))
            state.SkipWithError("prep_rsa failed");
        benchmark::DoNotOptimize(x->digits[0]);
    }
}

void BM_deciph_e_rsa(benchmark::State& state)
{
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    rsakey& key = state.range(1) == 3 ? *keys.primes : *keys.publickey;
    const std::vector<std::uint8_t> value = digest();
    LocalNum signature(8), x(8);
    frombytes(signature, value.data(), 65);
    // Makes the input once, through the primes. Both records timed below then open the same
    // signature.
    if (!prep_rsa(signature, *keys.primes)) {
        state.SkipWithError("prep_rsa failed");
        return;
    }
    for (auto _ : state) {
        // deciph_e_rsa works in place, so the signature itself must be kept for the next
        // iteration.
        copynum(x, signature);
        if (!deciph_e_rsa(x, key))
            state.SkipWithError("deciph_e_rsa failed");
        benchmark::DoNotOptimize(x->digits[0]);
    }
}

// The same private power of one block, by GMP (with and without its primes).
void BM_gmp_powm_d(benchmark::State& state)
{
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    std::mt19937_64 rng(1);
    // Eight bits shorter than n, so the block is below the modulus: 2,040 bits against 2,048.
    const mpz_class block = randombits(rng, static_cast<unsigned>(state.range(0)) - 8);
    mpz_class r;
    for (auto _ : state) {
        mpz_powm(r.get_mpz_t(), block.get_mpz_t(), keys.d.get_mpz_t(), keys.n.get_mpz_t());
        benchmark::DoNotOptimize(r.get_mpz_t());
    }
}

BIGNUM* tobn(const mpz_class& z)
{
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, z.get_str(16).c_str());
    return b;
}

// OpenSSL's private operation on one block of the key's length (below n).
void BM_ossl_private(benchmark::State& state)
{
    const unsigned bits = static_cast<unsigned>(state.range(0));
    Keys& keys = keysof(bits);
    RSA* rsa = RSA_new();
    const mpz_class dp = keys.d % (keys.p - 1), dq = keys.d % (keys.q - 1);
    mpz_class qinv;
    mpz_invert(qinv.get_mpz_t(), keys.q.get_mpz_t(), keys.p.get_mpz_t());
    RSA_set0_key(rsa, tobn(keys.n), tobn(keys.e), tobn(keys.d));
    RSA_set0_factors(rsa, tobn(keys.p), tobn(keys.q));
    RSA_set0_crt_params(rsa, tobn(dp), tobn(dq), tobn(qinv));
    std::vector<std::uint8_t> from(bits / 8, 0), to(bits / 8);
    std::mt19937_64 rng(1);
    for (std::size_t i = 1; i < from.size(); ++i)
        from[i] = static_cast<std::uint8_t>(rng());
    for (auto _ : state) {
        if (RSA_private_encrypt(static_cast<int>(from.size()), from.data(), to.data(), rsa, RSA_NO_PADDING) < 0)
            state.SkipWithError("RSA_private_encrypt failed");
        benchmark::DoNotOptimize(to.data());
    }
    RSA_free(rsa);
}

} // namespace

BENCHMARK(BM_ossl_private)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prep_rsa)->ArgsProduct({{2048, 3072}, {2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deciph_e_rsa)->ArgsProduct({{2048, 3072}, {1, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gmp_powm_d)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond);
