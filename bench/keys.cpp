// Key generation at 2,048 and 3,072 bits (the search for two primes: its time
// varies widely from key to key, so read the median of many), and a key set
// written and loaded (enciphering its text in memory, deciphering it, and the
// record's checks through the primes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "files/keyset.h"
#include "publickey/keygen.h"
#include "report/messages.h"

namespace {

const std::string passphrase = "a passphrase for the benchmark";
const auto* passbytes = reinterpret_cast<const std::uint8_t*>(passphrase.data());
const auto passlen = static_cast<std::int32_t>(passphrase.size());

void BM_keygen(benchmark::State& state)
{
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t candidates = 0;
    for (auto _ : state) {
        const auto key = generatekey(wxS("bench"), wxS("Bench"), bits, [&](int, std::uint64_t) {
            ++candidates;
            return true;
        });
        if (!key || key->state != 3)
            state.SkipWithError("no key");
        benchmark::DoNotOptimize(key.get());
    }
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
}

// A folder of its own for the key set files.
std::string benchfolder()
{
    static std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-bench-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        return made ? std::string(made) : std::string(".");
    }();
    // Removed with what it holds when the program ends.
    static const struct Cleanup {
        ~Cleanup()
        {
            std::remove((folder + "/bench.r_key_c3").c_str());
            rmdir(folder.c_str());
        }
    } cleanup;
    return folder;
}

std::unique_ptr<rsakey>& keyof(std::uint32_t bits)
{
    static std::unique_ptr<rsakey> keys[2];
    std::unique_ptr<rsakey>& key = keys[bits == 2048 ? 0 : 1];
    if (!key)
        key = generatekey(wxS("bench"), wxS("Bench"), bits);
    return key;
}

void BM_writekeyset(benchmark::State& state)
{
    rsakey& key = *keyof(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = benchfolder() + "/bench.r_key_c3";
    for (auto _ : state) {
        if (!writekeyset(path, key, passbytes, passlen, true))
            state.SkipWithError("not written");
    }
}

void BM_loadkeyset(benchmark::State& state)
{
    rsakey& key = *keyof(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = benchfolder() + "/bench.r_key_c3";
    if (!writekeyset(path, key, passbytes, passlen, true)) {
        state.SkipWithError("not written");
        return;
    }
    for (auto _ : state) {
        const auto loaded = loadkeyset(path, passbytes, passlen);
        if (!loaded)
            state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(loaded.get());
    }
}

} // namespace

BENCHMARK(BM_keygen)->Arg(2048)->Arg(3072)->Iterations(8)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writekeyset)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadkeyset)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond);
