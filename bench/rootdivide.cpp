// Speed of the integer square root and of the divisions by partial-quotient
// estimates, each beside the limb-wise division (divnum_qqq) or GMP on the
// same operands in the same run: the ratio is the figure that matters.
#include <benchmark/benchmark.h>

#include <gmp.h>

#include <random>
#include <vector>

#include "longnumber/longnumber.h"
#include "numtheory/divide.h"
#include "numtheory/root.h"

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

// Each iteration copies the operand once (a copynum or mpz_set).
void BM_trueroot(benchmark::State& state)
{
    LocalNum n0, n;
    load(n0, randombytes(static_cast<std::size_t>(state.range(0)) / 8, 1));
    for (auto _ : state) {
        copynum(n, n0);
        benchmark::DoNotOptimize(trueroot(n));
    }
}
BENCHMARK(BM_trueroot)->Arg(1024)->Arg(4096)->Arg(16384);

void BM_mpz_sqrt(benchmark::State& state)
{
    mpz_t n0, n;
    mpz_inits(n0, n, nullptr);
    load(n0, randombytes(static_cast<std::size_t>(state.range(0)) / 8, 1));
    for (auto _ : state) {
        mpz_set(n, n0);
        mpz_sqrt(n, n);
        benchmark::DoNotOptimize(n);
    }
    mpz_clears(n0, n, nullptr);
}
BENCHMARK(BM_mpz_sqrt)->Arg(1024)->Arg(4096)->Arg(16384);

// A dividend of range(0) bits by a divisor of range(1) bits.
template <typename Divide>
void dividing(benchmark::State& state, Divide divide)
{
    LocalNum a0, a, b, r;
    load(a0, randombytes(static_cast<std::size_t>(state.range(0)) / 8, 2));
    load(b, randombytes(static_cast<std::size_t>(state.range(1)) / 8, 3));
    for (auto _ : state) {
        copynum(a, a0);
        benchmark::DoNotOptimize(divide(a, b, r));
    }
}

void BM_lonumodulo(benchmark::State& state)
{
    dividing(state, [](longnumber& a, longnumber& b, longnumber&) { return lonumodulo(a, b); });
}
void BM_divnum_qq(benchmark::State& state)
{
    dividing(state, [](longnumber& a, longnumber& b, longnumber& r) { return divnum_qq(a, b, r); });
}
void BM_divwords(benchmark::State& state)
{
    dividing(state, [](longnumber& a, longnumber& b, longnumber& r) { return divwords(a, b, r); });
}
void BM_divnum_qqq(benchmark::State& state)
{
    dividing(state, [](longnumber& a, longnumber& b, longnumber& r) { return divnum_qqq(a, b, r); });
}
#define DIVISIONS ->Args({4096, 2048})->Args({4096, 64})->Args({2048, 1024})
BENCHMARK(BM_lonumodulo) DIVISIONS;
BENCHMARK(BM_divnum_qq) DIVISIONS;
BENCHMARK(BM_divwords) DIVISIONS;
BENCHMARK(BM_divnum_qqq) DIVISIONS;

} // namespace
