// Decipherment of a 64 MiB enciphered file on 1, 2, 4 and all threads: MB/s,
// the speed-up over one thread and the parallel efficiency (speed-up /
// threads). The first threaded run's output is compared with the
// single-threaded one. Then small files on one and on all threads, with the
// threaded loop forced, which is where the threshold below which it is not
// used comes from; and the same 64 MiB with the batches' reading and writing
// not overlapped with the deciphering, to show what the overlap is worth.
//
//     bench_decipher --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/cipherfile.h"
#include "report/messages.h"

namespace {

const std::string key = "a passphrase for the benchmark";

std::string readall(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An enciphered file of `bytes` random bytes, made once per size; its
// deciphered copy lands beside it.
struct Sample {
    std::string c3;
    std::string plain; // the deciphered copy's name
};

const Sample& sample(std::size_t bytes)
{
    static std::map<std::size_t, Sample> made;
    Sample& s = made[bytes];
    if (!s.c3.empty())
        return s;
    char folder[] = "/tmp/quorvel-bench-decipher-XXXXXX";
    if (!mkdtemp(folder))
        return s;
    const std::string plain = std::string(folder) + "/data";
    {
        std::mt19937 gen(7);
        std::vector<char> data(bytes);
        for (auto& c : data)
            c = static_cast<char>(gen());
        std::ofstream(plain, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
    }
    char path[pathbuffersize] = {};
    std::memcpy(path, plain.data(), plain.size());
    if (!ciphfile(path, reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()), 4, 2,
                  65, 1))
        return s;
    std::remove(plain.c_str());
    s = {plain + "_c3", plain};
    return s;
}

bool decipher(const Sample& s)
{
    char path[pathbuffersize] = {};
    std::memcpy(path, s.c3.data(), s.c3.size());
    return deciphfile(path, reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()),
                      4, 2, 65, 1, {.replace = true});
}

// Seconds per run of one thread, per size, for the speed-ups.
std::map<std::size_t, double>& singletimes()
{
    static std::map<std::size_t, double> t;
    return t;
}

int threadsof(benchmark::State& state) { return state.range(1) == 0 ? processorcount() : static_cast<int>(state.range(1)); }

void run(benchmark::State& state, const DecipherTuning& tuning)
{
    const auto bytes = static_cast<std::size_t>(state.range(0)) << 10;
    const int threads = threadsof(state);
    const Sample& s = sample(bytes);
    if (s.c3.empty()) {
        state.SkipWithError("cannot make the enciphered file");
        return;
    }
    ScopedMessageSink quiet([](const wxString&, const wxString&) {});
    setcipherthreads(threads);
    const DecipherTuning previous = setdeciphertuning(tuning);

    // Once per size: the single-threaded output is the referee.
    static std::map<std::size_t, std::string> referee;
    if (threads > 1 && !referee.count(bytes)) {
        setcipherthreads(1);
        const bool ok = decipher(s);
        referee[bytes] = readall(s.plain);
        setcipherthreads(threads);
        if (!ok || !decipher(s) || readall(s.plain) != referee[bytes]) {
            state.SkipWithError("the threaded output differs from the single-threaded one");
            setdeciphertuning(previous);
            setcipherthreads(0);
            return;
        }
    }

    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!decipher(s))
            state.SkipWithError("decipherment failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    setdeciphertuning(previous);
    setcipherthreads(0);

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["threads"] = threads;
    if (state.iterations() == 0)
        return;
    // The speed-up over the latest single-threaded run of the same size.
    const double perrun = seconds / static_cast<double>(state.iterations());
    if (threads == 1)
        singletimes()[bytes] = perrun;
    if (const auto one = singletimes().find(bytes); one != singletimes().end()) {
        state.counters["speedup"] = one->second / perrun;
        state.counters["efficiency"] = one->second / perrun / threads;
    }
}

void BM_decipher(benchmark::State& state)
{
    run(state, {});
}

void BM_decipher_small_forced(benchmark::State& state)
{
    run(state, {.minimumblocks = 1});
}

void BM_decipher_serial(benchmark::State& state)
{
    run(state, {.serial = true});
}

} // namespace

// Sizes in KiB; threads 0 means all processors.
BENCHMARK(BM_decipher)->ArgsProduct({{64 << 10}, {1, 2, 4, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_decipher_serial)->ArgsProduct({{64 << 10}, {0}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_decipher_small_forced)
    ->ArgsProduct({{8, 16, 32, 64, 128, 256}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
