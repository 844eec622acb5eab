// Speed of the decimal text and of the binary long division.
#include <benchmark/benchmark.h>

#include <gmp.h>

#include <random>
#include <vector>

#include "longnumber/longnumber.h"
#include "numtheory/decimal.h"

namespace {

// The same length and seed give the same number, which is how separate benchmarks here work on
// equal operands. bytes must be at least 1, since back() needs an element.
void loadrandom(longnumber& n, std::size_t bytes, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> digits(bytes);
    for (auto& b : digits)
        b = static_cast<std::uint8_t>(rng());
    digits.back() |= 0x80; // full length
    frombytes(n, digits.data(), static_cast<std::uint32_t>(bytes));
}

void BM_todecimal_65bytes(benchmark::State& state)
{
    LocalNum n;
    loadrandom(n, 65, 1);
    wxString text;
    for (auto _ : state) {
        todecimal(n, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_todecimal_65bytes);

// GMP's decimal text of the same value, for the ratio.
void BM_mpz_get_str_65bytes(benchmark::State& state)
{
    LocalNum n;
    loadrandom(n, 65, 1);
    mpz_t z;
    mpz_init(z);
    // Reads the 65 bytes straight from n's storage, least significant first, so GMP converts the
    // very value that todecimal gets above.
    mpz_import(z, 65, -1, 1, 0, 0, n->digits);
    // 65 bytes are 520 bits, at most 157 decimal digits; with the sign and terminator that
    // mpz_get_str may need, 159 characters.
    char text[200];
    for (auto _ : state) {
        mpz_get_str(text, 10, z);
        benchmark::DoNotOptimize(text);
    }
    mpz_clear(z);
}
BENCHMARK(BM_mpz_get_str_65bytes);

// The same digits by a full division by ten per digit, for comparison.
void BM_divnum_by_ten_65bytes(benchmark::State& state)
{
    LocalNum n;
    loadrandom(n, 65, 1);
    LocalNum w;
    LocalNum ten;
    LocalNum r;
    setint(ten, 10);
    for (auto _ : state) {
        // The divisions use up w, so it is restored from n for each iteration.
        copynum(w, n);
        int digits = 0;
        // Each division leaves the quotient in w and takes off one digit, until recount finds
        // nothing left. With the top bit of 65 bytes set, that makes 157 passes.
        do {
            divnum_qqq(w, ten, r);
            ++digits;
        } while (recount(w) != 0);
        benchmark::DoNotOptimize(digits);
    }
}
BENCHMARK(BM_divnum_by_ten_65bytes);

// Includes one copynum of the 512-byte dividend per iteration.
void BM_divnum_4096_by_2048(benchmark::State& state)
{
    LocalNum d0;
    LocalNum v;
    LocalNum d;
    LocalNum r;
    loadrandom(d0, 512, 2);
    loadrandom(v, 256, 3);
    for (auto _ : state) {
        copynum(d, d0);
        benchmark::DoNotOptimize(divnum_qqq(d, v, r));
    }
}
BENCHMARK(BM_divnum_4096_by_2048);

// Same seeds, lengths and copynum per iteration as in BM_divnum_4096_by_2048, so the two times can
// be compared directly.
void BM_lonumodulo_4096_by_2048(benchmark::State& state)
{
    LocalNum d0;
    LocalNum v;
    LocalNum d;
    loadrandom(d0, 512, 2);
    loadrandom(v, 256, 3);
    for (auto _ : state) {
        copynum(d, d0);
        benchmark::DoNotOptimize(lonumodulo_qqq(d, v));
    }
}
BENCHMARK(BM_lonumodulo_4096_by_2048);

// A full-length value of 13,606 bytes has 108,848 bits, which gives 32,767 decimal digits.
void BM_todecimal_13606bytes(benchmark::State& state)
{
    LocalNum n;
    loadrandom(n, 13606, 4);
    wxString text;
    for (auto _ : state) {
        todecimal(n, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_todecimal_13606bytes)->Unit(benchmark::kMillisecond);

} // namespace
