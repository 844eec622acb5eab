// Speed of the division by estimated quotient bytes and of the multiplication,
// each beside GMP on the same operands in the same run.
#include <benchmark/benchmark.h>

#include <gmp.h>

#include <cstring>
#include <random>
#include <vector>

#include "longnumber/estimate.h"
#include "longnumber/longnumber.h"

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

} // namespace
