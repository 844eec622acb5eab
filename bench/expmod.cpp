// Modular powers, the Chinese-remainder power and the primality test, each
// beside GMP (mpz_powm, mpz_probab_prime_p) and OpenSSL (BN_mod_exp) on the
// same operands. Every benchmark of ours times the referees right after its
// own loop and prints the ratios: vs_gmp and vs_ossl are our time divided by
// theirs (below 1 means faster), from the least times of turns taken among
// the three (see leasttimes).
#include <benchmark/benchmark.h>
#include <gmpxx.h>
#include <openssl/bn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "numtheory/expmod.h"
#include "numtheory/montgomery.h"
#include "numtheory/prime.h"

namespace {

mpz_class randombits(std::mt19937_64& rng, unsigned bits)
{
    std::vector<std::uint8_t> bytes((bits + 7) / 8);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    mpz_class z;
    mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
    z &= (mpz_class(1) << bits) - 1;
    mpz_setbit(z.get_mpz_t(), bits - 1);
    return z;
}

void load(longnumber& n, const mpz_class& z)
{
    std::vector<std::uint8_t> bytes((mpz_sizeinbase(z.get_mpz_t(), 2) + 7) / 8 + 1, 0);
    size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, z.get_mpz_t());
    frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

BIGNUM* tobn(const mpz_class& z)
{
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, z.get_str(16).c_str());
    return b;
}

mpz_class prime(std::mt19937_64& rng, unsigned bits)
{
    mpz_class p = randombits(rng, bits);
    mpz_nextprime(p.get_mpz_t(), p.get_mpz_t());
    return p;
}

// Seconds per call of f, over at least `enough` seconds.
double secondsper(const std::function<void()>& f, double enough = 0.2)
{
    using clock = std::chrono::steady_clock;
    long count = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        f();
        ++count;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < enough);
    return elapsed / static_cast<double>(count);
}

// The least time per call of each function, over rounds that take turns
// among them: on a shared machine the least time is the one least disturbed,
// and taking turns exposes all of them to the same load.
std::vector<double> leasttimes(const std::vector<std::function<void()>>& fs, int rounds = 9)
{
    std::vector<double> least(fs.size(), 1e30);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < fs.size(); ++i)
            least[i] = std::min(least[i], secondsper(fs[i], 0.03));
    }
    return least;
}

// Runs the benchmark's loop over `ours`, then times ours and the referees
// in turns and sets the counters from the least times: ours_ms, gmp_ms,
// ossl_ms and the ratios vs_gmp, vs_ossl.
void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& gmp,
             const std::function<void()>& ossl)
{
    for (auto _ : state)
        ours();
    std::vector<std::function<void()>> fs{ours, gmp};
    if (ossl)
        fs.push_back(ossl);
    const std::vector<double> least = leasttimes(fs);
    state.counters["ours_ms"] = least[0] * 1e3;
    state.counters["gmp_ms"] = least[1] * 1e3;
    state.counters["vs_gmp"] = least[0] / least[1];
    if (ossl) {
        state.counters["ossl_ms"] = least[2] * 1e3;
        state.counters["vs_ossl"] = least[0] / least[2];
    }
}

struct PowerOperands {
    mpz_class a, e, m;
    explicit PowerOperands(unsigned bits)
    {
        std::mt19937_64 rng(bits);
        m = randombits(rng, bits) | 1;
        a = randombits(rng, bits - 1);
        e = randombits(rng, bits);
    }
};

void powerbench(benchmark::State& state, montgomery::kernel k, bool consttime, unsigned width = 0)
{
    const PowerOperands o(static_cast<unsigned>(state.range(0)));
    montgomery::usekernel(k);
    montgomery::usewidths(consttime ? 0 : width, consttime ? width : 0);
    LocalNum a(8), e(8), m(8);
    load(e, o.e);
    load(m, o.m);
    mpz_class r;
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *ba = tobn(o.a), *be = tobn(o.e), *bm = tobn(o.m), *br = BN_new();
    compare(
        state,
        [&] {
            load(a, o.a);
            if (consttime)
                expmodul_consttime(a, e, m);
            else
                expmodul(a, e, m);
            benchmark::DoNotOptimize(a->digits[0]);
        },
        [&] {
            if (consttime)
                mpz_powm_sec(r.get_mpz_t(), o.a.get_mpz_t(), o.e.get_mpz_t(), o.m.get_mpz_t());
            else
                mpz_powm(r.get_mpz_t(), o.a.get_mpz_t(), o.e.get_mpz_t(), o.m.get_mpz_t());
        },
        [&] {
            if (consttime)
                BN_mod_exp_mont_consttime(br, ba, be, bm, ctx, nullptr);
            else
                BN_mod_exp(br, ba, be, bm, ctx);
        });
    BN_free(ba);
    BN_free(be);
    BN_free(bm);
    BN_free(br);
    BN_CTX_free(ctx);
    montgomery::usekernel(montgomery::kernel::automatic);
    montgomery::usewidths(0, 0);
}

void BM_expmodul(benchmark::State& state)
{
    powerbench(state, montgomery::kernel::automatic, false);
}

void BM_expmodul_portable(benchmark::State& state)
{
    powerbench(state, montgomery::kernel::portable, false);
}

// Against GMP's mpz_powm_sec and OpenSSL's constant-time power.
void BM_expmodul_consttime(benchmark::State& state)
{
    powerbench(state, montgomery::kernel::automatic, true);
}

// The powers with the window width forced (range 1), to check the widths
// the cost models give.
void BM_expmodul_width(benchmark::State& state)
{
    powerbench(state, montgomery::kernel::automatic, false, static_cast<unsigned>(state.range(1)));
}

void BM_expmodul_consttime_width(benchmark::State& state)
{
    powerbench(state, montgomery::kernel::automatic, true, static_cast<unsigned>(state.range(1)));
}

// An even modulus: 2^5 times an odd number.
void BM_expmodul_even(benchmark::State& state)
{
    PowerOperands o(static_cast<unsigned>(state.range(0)));
    o.m = (o.m >> 5) << 5;
    LocalNum a(8), e(8), m(8);
    load(e, o.e);
    load(m, o.m);
    mpz_class r;
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *ba = tobn(o.a), *be = tobn(o.e), *bm = tobn(o.m), *br = BN_new();
    compare(
        state,
        [&] {
            load(a, o.a);
            expmodul(a, e, m);
            benchmark::DoNotOptimize(a->digits[0]);
        },
        [&] { mpz_powm(r.get_mpz_t(), o.a.get_mpz_t(), o.e.get_mpz_t(), o.m.get_mpz_t()); },
        [&] { BN_mod_exp(br, ba, be, bm, ctx); });
    BN_free(ba);
    BN_free(be);
    BN_free(bm);
    BN_free(br);
    BN_CTX_free(ctx);
}

// x^e mod pq through the two primes, beside a full power modulo pq in GMP
// and OpenSSL's power with the same primes (BN_mod_exp_mont_consttime on
// each, as RSA's private operation does without its blinding).
void BM_expmodul_crt(benchmark::State& state)
{
    const unsigned bits = static_cast<unsigned>(state.range(0));
    std::mt19937_64 rng(bits + 1);
    const mpz_class p = prime(rng, bits / 2), q = prime(rng, bits / 2);
    const mpz_class n = p * q, x = randombits(rng, bits - 1), e = randombits(rng, bits - 1);
    LocalNum xx(8), ee(8), pp(8), qq(8);
    load(ee, e);
    load(pp, p);
    load(qq, q);
    mpz_class r;
    compare(
        state,
        [&] {
            load(xx, x);
            expmodul_crt(xx, ee, pp, qq);
            benchmark::DoNotOptimize(xx->digits[0]);
        },
        [&] { mpz_powm(r.get_mpz_t(), x.get_mpz_t(), e.get_mpz_t(), n.get_mpz_t()); }, nullptr);
}

// Beside mpz_probab_prime_p with the same count, which for up to 24 rounds
// runs one Baillie-PSW test (a base-2 round and a Lucas test), not 20
// rounds; so also beside 20 rounds' powers a^d mod n in GMP (gmp20_ms).
void BM_isprime(benchmark::State& state)
{
    const unsigned bits = static_cast<unsigned>(state.range(0));
    std::mt19937_64 rng(bits + 2);
    const mpz_class p = prime(rng, bits);
    mpz_class d = p - 1;
    while (mpz_even_p(d.get_mpz_t()))
        d /= 2;
    LocalNum n(8);
    load(n, p);
    std::srand(1);
    compare(
        state, [&] { benchmark::DoNotOptimize(isprime(n, 20)); },
        [&] { benchmark::DoNotOptimize(mpz_probab_prime_p(p.get_mpz_t(), 20)); }, nullptr);
    mpz_class y;
    const double rounds = leasttimes({[&] {
        for (unsigned long b = 2; b < 22; ++b) {
            mpz_class a(b * 0x9E3779B97F4A7C15ul);
            mpz_powm(y.get_mpz_t(), a.get_mpz_t(), d.get_mpz_t(), p.get_mpz_t());
        }
    }})[0];
    state.counters["gmp20_ms"] = rounds * 1e3;
    state.counters["vs_gmp20"] = state.counters["ours_ms"] / (rounds * 1e3);
}

// One Montgomery product or square of n limbs with a kernel forced (range 0:
// 0 the automatic choice, 1 portable, 2 mulx rows, 3 fused, 4 fused passes as
// a loop, 5 limbs' product and a reduction by rows, 6 the same with two limbs
// per pass, 7 rows unrolled whole; range 1: n).
void kernelbench(benchmark::State& state, bool square)
{
    const auto k = static_cast<montgomery::kernel>(state.range(0));
    const auto n = static_cast<std::uint32_t>(state.range(1));
    if (montgomery::usekernel(k) != k) {
        state.SkipWithError("kernel not available");
        return;
    }
    std::mt19937_64 rng(n);
    std::vector<montgomery::limb> m(n), a(n), b(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        m[i] = rng();
        a[i] = rng();
        b[i] = rng();
    }
    m[0] |= 1;
    m[n - 1] |= montgomery::limb{1} << 63;
    a[n - 1] >>= 1;
    b[n - 1] >>= 1;
    montgomery::modulus mod;
    mod.setup(m.data(), n);
    for (auto _ : state) {
        if (square)
            mod.sqr(a.data(), a.data());
        else
            mod.mul(a.data(), a.data(), b.data());
        benchmark::DoNotOptimize(a.data());
    }
    montgomery::usekernel(montgomery::kernel::automatic);
}

void BM_montmul(benchmark::State& state)
{
    kernelbench(state, false);
}

void BM_montsqr(benchmark::State& state)
{
    kernelbench(state, true);
}

} // namespace

BENCHMARK(BM_expmodul)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_portable)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_consttime)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_width)
    ->ArgsProduct({{1024}, {4, 5, 6}})
    ->ArgsProduct({{2048}, {5, 6, 7}})
    ->ArgsProduct({{4096}, {6, 7, 8}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_consttime_width)
    ->ArgsProduct({{1024, 2048}, {3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_even)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_expmodul_crt)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_isprime)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_montmul)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {8, 15, 16, 24, 31, 32, 48, 64}});
BENCHMARK(BM_montsqr)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {8, 15, 16, 24, 31, 32, 48, 64}});
