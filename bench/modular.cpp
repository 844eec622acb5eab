// Modular product and plain product on longnumber, each beside its GMP
// counterpart on the same operands (the powers are in bench/expmod.cpp).
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <random>
#include <vector>

#include "numtheory/modular.h"

namespace {

mpz_class randombits(std::mt19937_64& rng, unsigned bits)
{
    std::vector<std::uint8_t> bytes((bits + 7) / 8);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    mpz_class z;
    mpz_import(z.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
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

struct Operands {
    mpz_class a, b, m, e;
    explicit Operands(unsigned bits)
    {
        std::mt19937_64 rng(bits);
        m = randombits(rng, bits) | 1;
        a = randombits(rng, bits - 1);
        b = randombits(rng, bits - 1);
        e = randombits(rng, bits);
    }
};

void BM_mulmodul(benchmark::State& state)
{
    const Operands o(static_cast<unsigned>(state.range(0)));
    LocalNum a(8), b(8), m(8);
    load(a, o.a);
    load(b, o.b);
    load(m, o.m);
    for (auto _ : state) {
        mulmodul(a, b, m); // a stays a residue, so every round does the same work
        benchmark::DoNotOptimize(a->digits[0]);
    }
}

void BM_gmp_mulmod(benchmark::State& state)
{
    const Operands o(static_cast<unsigned>(state.range(0)));
    mpz_class a = o.a, t;
    for (auto _ : state) {
        mpz_mul(t.get_mpz_t(), a.get_mpz_t(), o.b.get_mpz_t());
        mpz_mod(a.get_mpz_t(), t.get_mpz_t(), o.m.get_mpz_t());
        benchmark::DoNotOptimize(a.get_mpz_t());
    }
}

void BM_mulnum(benchmark::State& state)
{
    const Operands o(static_cast<unsigned>(state.range(0)));
    // A fresh first factor every round by copynum (timed, as mpz_set is on
    // GMP's side): pausing the timer around a reload costs more than the
    // product itself.
    LocalNum a0(8), a(8), b(8);
    load(a0, o.a);
    load(b, o.b);
    for (auto _ : state) {
        copynum(a, a0);
        mulnum(a, b);
        benchmark::DoNotOptimize(a->digits[0]);
    }
}

void BM_gmp_mul(benchmark::State& state)
{
    const Operands o(static_cast<unsigned>(state.range(0)));
    mpz_class r;
    for (auto _ : state) {
        mpz_set(r.get_mpz_t(), o.a.get_mpz_t());
        mpz_mul(r.get_mpz_t(), r.get_mpz_t(), o.b.get_mpz_t());
        benchmark::DoNotOptimize(r.get_mpz_t());
    }
}

} // namespace

BENCHMARK(BM_mulmodul)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_mulmod)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mulnum)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gmp_mul)->Arg(2048)->Unit(benchmark::kMicrosecond);
