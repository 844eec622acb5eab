// Reading decimal text: fromdecimal beside the digit-by-digit reader it
// replaces (one product of a growing power of ten per digit) and GMP's
// mpz_set_str, for a 2,048-bit value (617 digits) and a 10,000-digit one.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <random>
#include <string>

#include "numtheory/hextext.h"
#include "numtheory/modular.h"

namespace {

std::string digits(std::size_t count)
{
    std::mt19937_64 rng(count);
    std::string s(count, '0');
    for (char& c : s)
        c = static_cast<char>('0' + rng() % 10);
    s[0] = '7';
    return s;
}

// The reader digit by digit from the end: t := digit times the power of ten,
// acc := acc + t, the power times ten.
void plainread(longnumber& n, const wxString& text)
{
    LocalNum acc(8), ten(8), weight(8), t(8);
    setint(ten, 10);
    setint(weight, 1);
    for (std::size_t i = text.length(); i-- > 0;) {
        setint(t, static_cast<std::uint32_t>((text[i].GetValue() & 0xFF) - '0'));
        mulnum(t, weight);
        recount(t, true);
        if (t->used >= acc->size)
            resize(acc, t->used + 8, true);
        addwords(acc, t, 1);
        recount(acc, false);
        mulnum(weight, ten);
    }
    copynum(n, acc);
}

void BM_fromdecimal(benchmark::State& state)
{
    const wxString text = wxString::FromAscii(digits(static_cast<std::size_t>(state.range(0))).c_str());
    LocalNum n(8);
    for (auto _ : state) {
        fromdecimal(n, text);
        benchmark::DoNotOptimize(n->digits);
    }
}

void BM_fromdecimal_bydigit(benchmark::State& state)
{
    const wxString text = wxString::FromAscii(digits(static_cast<std::size_t>(state.range(0))).c_str());
    LocalNum n(8);
    for (auto _ : state) {
        plainread(n, text);
        benchmark::DoNotOptimize(n->digits);
    }
}

void BM_mpz_set_str(benchmark::State& state)
{
    const std::string text = digits(static_cast<std::size_t>(state.range(0)));
    mpz_class z;
    for (auto _ : state) {
        mpz_set_str(z.get_mpz_t(), text.c_str(), 10);
        benchmark::DoNotOptimize(z.get_mpz_t());
    }
}

} // namespace

BENCHMARK(BM_fromdecimal)->Arg(617)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Cubic with the shift-and-add product: the long one takes minutes per run.
BENCHMARK(BM_fromdecimal_bydigit)->Arg(617)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fromdecimal_bydigit)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mpz_set_str)->Arg(617)->Arg(10000)->Unit(benchmark::kMicrosecond);
