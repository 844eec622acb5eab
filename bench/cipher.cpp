// Speed of the block cipher and of the file services that run it.
//   dofeistel: one 130-byte block with the window's settings (4 rounds,
//              2 mixing passes, 65-byte round key), for several key lengths;
//   dofeistelmany: 16 blocks per call, deciphered, for the same key lengths
//              (per block it should match dofeistel: one core is already
//              about full with the two strands of one block);
//   ciphfile / deciphfile / hashdigest: a 16 MiB file in a temporary folder,
//              on one core; each also shows `x_baseline`, its throughput over
//              that of the straightforward block loop below, measured in the
//              same run;
//   Baseline*: the straightforward block loop: the same work done by the
//              step-by-step transcription of the cipher that the tests use as
//              their referee (every remainder a division, a fresh vector for
//              every working block), over 256 KiB in memory;
//   FileTag: the integrity tag over 16 MiB in memory, the whole of what the
//            tag adds to a decipherment (to set beside deciphfile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "cipher/bytemix.h"
#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "files/integrity.h"
#include "report/messages.h"
#include "../tests/cipher/plainmix.h"

namespace {

std::vector<std::uint8_t> randombytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

void BM_dofeistel(benchmark::State& state)
{
    const auto key = randombytes(static_cast<std::size_t>(state.range(0)), 1);
    const auto klen = static_cast<std::int32_t>(key.size());
    const OwnedBytes rk = bytmixmalloc(klen, key.data(), 6, 65);
    auto block = randombytes(130, 2);
    for (auto _ : state) {
        dofeistel(130, klen, block.data(), block.data(), key.data(), 4, 2, 65, rk.get());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 130);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_dofeistel)->Arg(1)->Arg(16)->Arg(199);

// Deciphering 16 independent blocks per call, as a decipherment can.
void BM_dofeistelmany(benchmark::State& state)
{
    const auto key = randombytes(static_cast<std::size_t>(state.range(0)), 1);
    const auto klen = static_cast<std::int32_t>(key.size());
    const OwnedBytes rk = bytmixmalloc(klen, key.data(), 6, 65);
    constexpr int count = 16;
    auto blocks = randombytes(130 * count, 2);
    std::uint8_t* out[count];
    const std::uint8_t* in[count];
    for (int i = 0; i < count; ++i)
        in[i] = out[i] = blocks.data() + 130 * i;
    for (auto _ : state) {
        dofeistelmany(count, 130, klen, in, out, key.data(), -4, 2, 65, rk.get());
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 130 * count);
}
BENCHMARK(BM_dofeistelmany)->Arg(1)->Arg(16)->Arg(199);

void BM_bytmixtwin(benchmark::State& state)
{
    auto buf = randombytes(static_cast<std::size_t>(state.range(0)), 3);
    const auto n = static_cast<std::int32_t>(buf.size());
    for (auto _ : state) {
        bytmixtwin(n, buf.data(), buf.data(), 2);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_bytmixtwin)->Arg(65)->Arg(81)->Arg(264);


// The straightforward block loop, as the file services would run it over the
// plain transcription: encipherment chains each block to the enciphered one
// before it, decipherment undoes that, the hash chains 65-byte blocks.
const std::string benchkey = "benchmark passphrase";
constexpr std::size_t baselinebytes = 256u << 10;

struct Baseline {
    plain::Bytes key, roundkey, data, enciphered;

    Baseline()
        : key(benchkey.begin(), benchkey.end()), roundkey(plain::expand(key, 6, 65)),
          data(randombytes(baselinebytes, 6))
    {
        enciphered = encipher();
    }

    plain::Bytes encipher() const
    {
        plain::Bytes out, previous(130, 0);
        for (std::size_t at = 0; at < data.size(); at += 130) {
            plain::Bytes p(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + 130));
            for (std::size_t i = 0; i < 130; ++i)
                p[i] ^= previous[i];
            previous = plain::feistel(p, key, 4, 2, roundkey);
            out.insert(out.end(), previous.begin(), previous.end());
        }
        return out;
    }

    plain::Bytes decipher() const
    {
        plain::Bytes out, previous(130, 0);
        for (std::size_t at = 0; at < enciphered.size(); at += 130) {
            const plain::Bytes c(enciphered.begin() + static_cast<long>(at),
                                 enciphered.begin() + static_cast<long>(at + 130));
            plain::Bytes p = plain::feistel(c, key, -4, 2, roundkey);
            for (std::size_t i = 0; i < 130; ++i)
                p[i] ^= previous[i];
            previous = c;
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }

    plain::Bytes hash() const { return plain::digest(data); }
};

// Whole blocks only: the last part block of the 256 KiB is left out.
const Baseline& baseline()
{
    static const Baseline b;
    return b;
}

enum class Work { encipher, decipher, hash };

plain::Bytes runbaseline(Work w)
{
    const Baseline& b = baseline();
    return w == Work::encipher ? b.encipher() : w == Work::decipher ? b.decipher() : b.hash();
}

std::size_t baselinework(Work w)
{
    const std::size_t blocks = w == Work::hash ? (baselinebytes + 64) / 65 : baselinebytes / 130;
    return w == Work::hash ? baselinebytes : blocks * 130;
}

// Bytes per second of the straightforward loop: the best of three runs,
// measured once per process (one run alone moved the ratios by a tenth on
// a busy machine).
double baselinerate(Work w)
{
    static double rates[3] = {};
    double& rate = rates[static_cast<int>(w)];
    if (rate == 0) {
        baseline(); // made before the clock starts
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runbaseline(w));
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            rate = std::max(rate, static_cast<double>(baselinework(w)) / took.count());
        }
    }
    return rate;
}

void BM_Baseline(benchmark::State& state)
{
    const auto w = static_cast<Work>(state.range(0));
    baseline();
    for (auto _ : state)
        benchmark::DoNotOptimize(runbaseline(w));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * baselinework(w)));
}
BENCHMARK(BM_Baseline)->ArgName("encipher0_decipher1_hash2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The service's throughput over the baseline's, from the wall time of the
// benchmark loop.
class Ratio {
public:
    // The baseline is measured first, outside the service's time.
    explicit Ratio(Work w) : work_(w), start_((baselinerate(w), std::chrono::steady_clock::now())) {}
    void finish(benchmark::State& state, double bytes)
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        state.counters["x_baseline"] = bytes / took.count() / baselinerate(work_);
    }

private:
    Work work_;
    std::chrono::steady_clock::time_point start_;
};

// A 16 MiB file and its enciphered copy in a temporary folder, made once.
struct BigFile {
    static constexpr std::size_t size = 16u << 20;
    std::string dir, plain, cipher;
    const std::string key = benchkey;

    BigFile()
    {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        dir = mkdtemp(pattern);
        plain = dir + "/big";
        cipher = plain + "_c3";
        const auto content = randombytes(size, 4);
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~BigFile()
    {
        std::remove(cipher.c_str());
        std::remove((dir + "/deciphered_c3").c_str());
        std::remove((dir + "/deciphered").c_str());
        std::remove(plain.c_str());
        rmdir(dir.c_str());
    }

    bool call(bool encipher, const std::string& path) const
    {
        char buf[pathbuffersize] = {};
        std::memcpy(buf, path.data(), path.size());
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
        const auto n = static_cast<std::int32_t>(key.size());
        const CipherOptions replace{.replace = true}; // each run writes over the last one's output
        return encipher ? ciphfile(buf, k, n, 4, 2, 65, 1, replace) : deciphfile(buf, k, n, 4, 2, 65, 1, replace);
    }
};

BigFile& bigfile()
{
    static BigFile file;
    return file;
}

void BM_ciphfile16MiB(benchmark::State& state)
{
    BigFile& f = bigfile();
    Ratio ratio(Work::encipher);
    for (auto _ : state)
        if (!f.call(true, f.plain))
            state.SkipWithError("ciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
    ratio.finish(state, static_cast<double>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_ciphfile16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_deciphfile16MiB(benchmark::State& state)
{
    BigFile& f = bigfile();
    if (!f.call(true, f.plain) || std::rename(f.cipher.c_str(), (f.dir + "/deciphered_c3").c_str()) != 0) {
        state.SkipWithError("no enciphered file");
        return;
    }
    Ratio ratio(Work::decipher);
    for (auto _ : state)
        if (!f.call(false, f.dir + "/deciphered_c3"))
            state.SkipWithError("deciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
    ratio.finish(state, static_cast<double>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_deciphfile16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_hashdigest16MiB(benchmark::State& state)
{
    BigFile& f = bigfile();
    ScopedMessageSink quiet([](const wxString&, const wxString&) {});
    const wxString path = wxString::FromUTF8(f.plain);
    std::uint8_t digest[hashblocklen];
    Ratio ratio(Work::hash);
    for (auto _ : state)
        if (!hashdigest(path, digest))
            state.SkipWithError("hashdigest failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
    ratio.finish(state, static_cast<double>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_hashdigest16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_filetag16MiB(benchmark::State& state)
{
    const auto content = randombytes(BigFile::size, 5);
    const std::string key = benchkey;
    std::uint8_t tag[taglen];
    for (auto _ : state) {
        FileTag t(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        t.add(content.data(), content.size());
        t.finish(tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_filetag16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
