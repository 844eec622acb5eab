// Speed of the products and divisions of longnumber, each beside GMP on the
// same operands in the same run: compare BM_x with BM_mpz_y of the same
// argument (the ratio of the two times is the figure that matters; the
// machine's noise cancels best in one run with --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <gmp.h>

#include <cstring>
#include <random>
#include <vector>

#include "longnumber/estimate.h"
#include "longnumber/longnumber.h"
#include "numtheory/modular.h"

namespace {

std::vector<std::uint8_t> randombytes(std::size_t bytes, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> digits(bytes);
    for (auto& b : digits)
        b = static_cast<std::uint8_t>(rng());
    digits.back() |= 0x80; // full length
    return digits;
}

void load(longnumber& n, const std::vector<std::uint8_t>& digits)
{
    frombytes(n, digits.data(), static_cast<std::uint32_t>(digits.size()));
}

void load(mpz_t z, const std::vector<std::uint8_t>& digits)
{
    mpz_import(z, digits.size(), -1, 1, 0, 0, digits.data());
}

// Includes one copynum of the 512-byte dividend per iteration.
void BM_divnum_4096_by_2048(benchmark::State& state)
{
    LocalNum x0;
    LocalNum m;
    LocalNum x;
    LocalNum r;
    load(x0, randombytes(512, 2));
    load(m, randombytes(256, 3));
    int steps = 0;
    for (auto _ : state) {
        copynum(x, x0);
        steps = divnum(x, m, r);
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_divnum_4096_by_2048)->Unit(benchmark::kMicrosecond);

void BM_mpz_tdiv_qr_4096_by_2048(benchmark::State& state)
{
    mpz_t x, m, q, r;
    mpz_inits(x, m, q, r, nullptr);
    load(x, randombytes(512, 2));
    load(m, randombytes(256, 3));
    for (auto _ : state) {
        mpz_tdiv_qr(q, r, x, m);
        benchmark::DoNotOptimize(q->_mp_d);
    }
    mpz_clears(x, m, q, r, nullptr);
}
BENCHMARK(BM_mpz_tdiv_qr_4096_by_2048)->Unit(benchmark::kMicrosecond);

// The remainder alone, as the modular operations use it.
void BM_modnum_4096_by_2048(benchmark::State& state)
{
    LocalNum x0;
    LocalNum m;
    LocalNum x;
    load(x0, randombytes(512, 2));
    load(m, randombytes(256, 3));
    for (auto _ : state) {
        copynum(x, x0);
        benchmark::DoNotOptimize(modnum(x, m));
    }
}
BENCHMARK(BM_modnum_4096_by_2048)->Unit(benchmark::kMicrosecond);

// Operands of `bytes` bytes each: 128 gives a 2048-bit product in the fixed
// scratch, 256 multiplies two 2048-bit numbers through one heap block.
void BM_squeeze(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    LocalNum x0;
    LocalNum y;
    LocalNum x(static_cast<std::uint32_t>(2 * bytes)); // room for the product: no growth
    load(x0, randombytes(bytes, 4));
    load(y, randombytes(bytes, 5));
    for (auto _ : state) {
        std::memcpy(x->digits, x0->digits, bytes);
        std::memset(x->digits + bytes, 0, bytes);
        x->counted = 0;
        benchmark::DoNotOptimize(squeeze(x, y));
    }
}
BENCHMARK(BM_squeeze)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_mpz_mul(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    mpz_t x, y, p;
    mpz_inits(x, y, p, nullptr);
    load(x, randombytes(bytes, 4));
    load(y, randombytes(bytes, 5));
    for (auto _ : state) {
        mpz_mul(p, x, y);
        benchmark::DoNotOptimize(p->_mp_d);
    }
    mpz_clears(x, y, p, nullptr);
}
BENCHMARK(BM_mpz_mul)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

// 2,048-bit factors (256 bytes each), the product in place; the copy of the
// first factor back is part of every iteration, as is mpz_set for GMP.
void BM_mulnum_2048(benchmark::State& state)
{
    LocalNum a0;
    LocalNum a;
    LocalNum b;
    load(a0, randombytes(256, 6));
    load(b, randombytes(256, 7));
    for (auto _ : state) {
        copynum(a, a0);
        benchmark::DoNotOptimize(mulnum(a, b));
    }
}
BENCHMARK(BM_mulnum_2048)->Unit(benchmark::kMicrosecond);

void BM_mpz_mul_2048(benchmark::State& state)
{
    mpz_t a0, a, b;
    mpz_inits(a0, a, b, nullptr);
    load(a0, randombytes(256, 6));
    load(b, randombytes(256, 7));
    for (auto _ : state) {
        mpz_set(a, a0);
        mpz_mul(a, a, b);
        benchmark::DoNotOptimize(a->_mp_d);
    }
    mpz_clears(a0, a, b, nullptr);
}
BENCHMARK(BM_mpz_mul_2048)->Unit(benchmark::kMicrosecond);

// Residues below a 2,048-bit modulus; GMP multiplies and reduces.
void BM_mulmodul_2048(benchmark::State& state)
{
    LocalNum a0;
    LocalNum a;
    LocalNum b;
    LocalNum m;
    load(m, randombytes(256, 8));
    load(a0, randombytes(256, 9));
    load(b, randombytes(256, 10));
    modnum(a0, m);
    modnum(b, m);
    for (auto _ : state) {
        copynum(a, a0);
        benchmark::DoNotOptimize(mulmodul(a, b, m));
    }
}
BENCHMARK(BM_mulmodul_2048)->Unit(benchmark::kMicrosecond);

void BM_mpz_mul_mod_2048(benchmark::State& state)
{
    mpz_t a0, a, b, m;
    mpz_inits(a0, a, b, m, nullptr);
    load(m, randombytes(256, 8));
    load(a0, randombytes(256, 9));
    load(b, randombytes(256, 10));
    mpz_mod(a0, a0, m);
    mpz_mod(b, b, m);
    for (auto _ : state) {
        mpz_set(a, a0);
        mpz_mul(a, a, b);
        mpz_mod(a, a, m);
        benchmark::DoNotOptimize(a->_mp_d);
    }
    mpz_clears(a0, a, b, m, nullptr);
}
BENCHMARK(BM_mpz_mul_mod_2048)->Unit(benchmark::kMicrosecond);

} // namespace
