// Speed of the limb kernels and of the products and divisions built on them,
// each beside GMP on the same operands in the same run. The counter "ratio"
// of a BM_..._vs_gmp benchmark is our time divided by GMP's.
#include <benchmark/benchmark.h>

#include <gmp.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "longnumber/limbs.h"

namespace {

using limbs::limb;

// Repeatable operands: the seed fixes the value. n must be at least 1.
std::vector<limb> randomlimbs(std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<limb> v(n);
    for (auto& x : v)
        x = rng();
    // The top bit makes the number fill all n limbs, and gives a divisor the nonzero top limb that
    // mpn_tdiv_qr requires.
    v.back() |= limb{1} << 63;
    return v;
}

// Schoolbook against Karatsuba at n limbs: where the threshold lies.
void BM_mul_basecase(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1), b = randomlimbs(n, 2);
    // A product of two n-limb numbers fits in 2n limbs. The buffer is allocated once, outside the
    // timed loop.
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        limbs::mul_basecase(r.data(), a.data(), n, b.data(), n);
        benchmark::DoNotOptimize(r.data());
    }
}
// Seven sizes: 16, 24, 32 and so on up to 64 limbs.
BENCHMARK(BM_mul_basecase)->DenseRange(16, 64, 8);

// Seeds and sizes match BM_mul_basecase and BM_mpn_mul_n, so the three can be compared row by row
// at the same n.
void BM_mul(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1), b = randomlimbs(n, 2);
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        limbs::mul(r.data(), a.data(), n, b.data(), n);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_mul)->DenseRange(16, 64, 8);

void BM_mpn_mul_n(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1), b = randomlimbs(n, 2);
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        // The pointers are passed without a cast, so this compiles only where limb and GMP's
        // mp_limb_t are the same type. GMP also requires that the result does not overlap a
        // factor.
        mpn_mul_n(r.data(), a.data(), b.data(), static_cast<mp_size_t>(n));
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_mpn_mul_n)->DenseRange(16, 64, 8);

// Squares the first factor of the product benchmarks (seed 1), so the gain over a general product
// can be read at each n.
void BM_sqr_basecase(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1);
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        limbs::sqr_basecase(r.data(), a.data(), n);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_sqr_basecase)->DenseRange(16, 64, 8);

void BM_sqr(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1);
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        limbs::sqr(r.data(), a.data(), n);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_sqr)->DenseRange(16, 64, 8);

// GMP's side of the squaring, on the operand that BM_sqr and BM_sqr_basecase use.
void BM_mpn_sqr(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto a = randomlimbs(n, 1);
    std::vector<limb> r(2 * n);
    for (auto _ : state) {
        mpn_sqr(r.data(), a.data(), static_cast<mp_size_t>(n));
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_mpn_sqr)->DenseRange(16, 64, 8);

void BM_divrem_64_by_32(benchmark::State& state)
{
    const auto a = randomlimbs(64, 3), d = randomlimbs(32, 4);
    // 64 limbs by 32 give a quotient of at most 64 - 32 + 1 = 33 limbs and a remainder of at most
    // 32.
    std::vector<limb> q(33), r(32);
    for (auto _ : state) {
        // The operands are const and the results go to q and r, so no copy of the dividend is
        // needed in the loop.
        limbs::divrem(q.data(), r.data(), a.data(), 64, d.data(), 32);
        benchmark::DoNotOptimize(q.data());
    }
}
BENCHMARK(BM_divrem_64_by_32);

void BM_mpn_tdiv_qr_64_by_32(benchmark::State& state)
{
    const auto a = randomlimbs(64, 3), d = randomlimbs(32, 4);
    std::vector<limb> q(33), r(32);
    for (auto _ : state) {
        // The 0 is the count of fraction limbs, which GMP requires to be zero. q and r have the
        // sizes it asks for, 33 and 32 limbs.
        mpn_tdiv_qr(q.data(), r.data(), 0, a.data(), 64, d.data(), 32);
        benchmark::DoNotOptimize(q.data());
    }
}
BENCHMARK(BM_mpn_tdiv_qr_64_by_32);

} // namespace
