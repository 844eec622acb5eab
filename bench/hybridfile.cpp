// Speed of the hybrid files beside the enciphered files of a passphrase.
//   ciphrsa / deciphrsa: a 4 MiB file (the body's cost: dofeistel under a
//       file key of blosiz bytes, 255 at 2,048 bits, 383 at 3,072) and a
//       1 KiB file (the fixed cost: the file key's draw and its RSA power),
//       with a key from its primes (state 3);
//   ciphrsapub: the public road, 1 KiB (the power with e modulo n);
//   ciphfile / deciphfile: the same 4 MiB under a 20-byte passphrase;
//   hybridthreads: the body of a 64 MiB file at 2,048 bits on one thread and
//       on T = min(processors, 8), each direction (the parallel efficiency
//       is the one-thread time over T times the T-thread time).
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/blockworkers.h"
#include "files/cipherfile.h"
#include "files/hybridfile.h"
#include "longnumber/seed.h"
#include "publickey/rsakey.h"

namespace {

// Hands z over as bytes, least significant first, through a buffer that frombytes reads at its
// full size.
void load(longnumber& n, const mpz_class& z)
{
    // Bits rounded up to whole bytes, plus one byte that stays zero at the top: 65537 has 17 bits,
    // so 3 + 1 = 4 bytes, 01 00 01 00.
    std::vector<std::uint8_t> bytes((mpz_sizeinbase(z.get_mpz_t(), 2) + 7) / 8 + 1, 0);
    size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, z.get_mpz_t());
    frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A key of `bits` bits from a fixed seed, as a public record and from its primes.
struct Keys {
    std::unique_ptr<rsakey> publickey, primes;

    explicit Keys(unsigned bits)
    {
        gmp_randclass rng(gmp_randinit_default);
        // Seeding with the size gives the same primes in each run, so timings of different runs
        // concern the same key.
        rng.seed(bits);
        const mpz_class e = 65537;
        auto prime = [&] {
            for (;;) {
                mpz_class start = rng.get_z_bits(bits / 2);
                // With its two top bits set a prime is at least 3/4 of 2^(bits/2), so p * q is at
                // least 9/16 of 2^bits and n has exactly `bits` bits.
                mpz_setbit(start.get_mpz_t(), bits / 2 - 1);
                mpz_setbit(start.get_mpz_t(), bits / 2 - 2);
                mpz_class r;
                mpz_nextprime(r.get_mpz_t(), start.get_mpz_t());
                const mpz_class rm1 = r - 1;
                // mpz_nextprime can step past the top of the range, hence the length test. The gcd
                // test keeps 65537 prime to r - 1, without which e would have no inverse modulo
                // phi.
                if (mpz_sizeinbase(r.get_mpz_t(), 2) == bits / 2 && mpz_gcd_ui(nullptr, rm1.get_mpz_t(), 65537) == 1)
                    return r;
            }
        };
        mpz_class p = prime(), q = prime();
        // (p - 1) * (q - 1) is the right phi only for two different primes.
        while (p == q)
            q = prime();
        mpz_class d;
        const mpz_class phi = (p - 1) * (q - 1);
        mpz_invert(d.get_mpz_t(), e.get_mpz_t(), phi.get_mpz_t());
        LocalNum le(8), ln(8), ld(8), lp(8), lq(8);
        load(le, e);
        load(ln, p * q);
        load(ld, d);
        load(lp, p);
        load(lq, q);
        publickey = std::make_unique<rsakey>(wxS("bench"), wxS("Bench"), 0, le, ln);
        // This record is given p and q in place of n, which selects the constructor with four
        // numbers.
        primes = std::make_unique<rsakey>(wxS("bench"), wxS("Bench"), 0, le, lp, lq, ld);
    }
};

// Makes the key of a size on the first request and keeps it until the program ends. The benchmarks
// call this before their loops, so the prime search stays out of the measured time.
Keys& keysof(unsigned bits)
{
    static std::map<unsigned, std::unique_ptr<Keys>> made;
    // operator[] inserts an empty pointer for a new size, which the test below then fills.
    auto& k = made[bits];
    if (!k)
        k = std::make_unique<Keys>(bits);
    return *k;
}

// A file of `size` random bytes in a temporary folder of its own.
struct Folder {
    std::string dir;
    explicit Folder(std::size_t size)
    {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::mt19937 gen(4);
        std::vector<std::uint8_t> content(size);
        for (auto& b : content)
            b = static_cast<std::uint8_t>(gen());
        std::FILE* f = std::fopen((dir + "/f").c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~Folder()
    {
        // rmdir removes only an empty folder, so a file under a name not listed here would leave
        // the folder behind. Names that were not created make remove fail without effect.
        for (const char* name : {"f", "f_rsa", "f_p", "f_c3", "g_c3", "g"})
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    std::string operator/(const char* name) const { return dir + "/" + name; }
};

const CipherOptions replace{.replace = true}; // each run writes over the last one's output

// Runs one of the three hybrid services, which share this signature. The sign of rounds follows
// the direction: the callers pass 4 to encipher and -4 to decipher.
bool hybrid(bool (*service)(char*, rsakey&, std::int32_t, std::int32_t, std::int32_t, const CipherOptions&,
                            CipherOutcome*),
            const std::string& path, rsakey& key, std::int32_t rounds)
{
    // The services take a writable char*, so each call gets a fresh copy of the path. The zero
    // fill supplies the terminator, which requires a path shorter than pathbuffersize.
    char buf[pathbuffersize] = {};
    std::memcpy(buf, path.data(), path.size());
    return service(buf, key, rounds, 2, 65, replace, nullptr);
}

constexpr std::size_t bigsize = 4u << 20, smallsize = 1024;

void BM_ciphrsa(benchmark::State& state)
{
    loadseed();
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    const auto size = static_cast<std::size_t>(state.range(1));
    Folder folder(size);
    for (auto _ : state)
        if (!hybrid(ciphrsa, folder / "f", *keys.primes, 4))
            state.SkipWithError("ciphrsa failed");
    // Counts the bytes of the plain file, so the rate is comparable between enciphering and
    // deciphering whatever the length of the hybrid file.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ciphrsapub(benchmark::State& state)
{
    loadseed();
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    Folder folder(smallsize);
    for (auto _ : state)
        if (!hybrid(ciphrsapub, folder / "f", *keys.publickey, 4))
            state.SkipWithError("ciphrsapub failed");
}

void BM_deciphrsa(benchmark::State& state)
{
    loadseed();
    Keys& keys = keysof(static_cast<unsigned>(state.range(0)));
    const auto size = static_cast<std::size_t>(state.range(1));
    Folder folder(size);
    // Enciphers once, before the timing starts; each iteration then deciphers the same f_rsa.
    if (!hybrid(ciphrsa, folder / "f", *keys.primes, 4)) {
        state.SkipWithError("no hybrid file");
        return;
    }
    for (auto _ : state)
        if (!hybrid(deciphrsa, folder / "f_rsa", *keys.primes, -4))
            state.SkipWithError("deciphrsa failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Unlike in hybrid, the direction is chosen by the function called, and both get the same positive
// count of 4 rounds.
bool symmetric(bool encipher, const std::string& path)
{
    static const std::string key = "benchmark passphrase";
    char buf[pathbuffersize] = {};
    std::memcpy(buf, path.data(), path.size());
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
    // size() leaves out the terminator, so the key is exactly the 20 characters of the text.
    const auto n = static_cast<std::int32_t>(key.size());
    return encipher ? ciphfile(buf, k, n, 4, 2, 65, 1, replace) : deciphfile(buf, k, n, 4, 2, 65, 1, replace);
}

void BM_ciphfile(benchmark::State& state)
{
    Folder folder(bigsize);
    for (auto _ : state)
        if (!symmetric(true, folder / "f"))
            state.SkipWithError("ciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigsize));
}

void BM_deciphfile(benchmark::State& state)
{
    Folder folder(bigsize);
    // The rename runs only if the enciphering succeeded. It gives the input the name g_c3, under
    // which the loop opens it.
    if (!symmetric(true, folder / "f") || std::rename((folder / "f_c3").c_str(), (folder / "g_c3").c_str()) != 0) {
        state.SkipWithError("no enciphered file");
        return;
    }
    for (auto _ : state)
        if (!symmetric(false, folder / "g_c3"))
            state.SkipWithError("deciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bigsize));
}

constexpr std::size_t threadsize = 64u << 20;

// range(0): 0 enciphers, 1 deciphers; range(1): the threads, 0 for T.
void BM_hybridthreads(benchmark::State& state)
{
    loadseed();
    Keys& keys = keysof(2048);
    const int threads = state.range(1) == 0 ? std::min(processorcount(), 8) : static_cast<int>(state.range(1));
    Folder folder(threadsize);
    const bool encipher = state.range(0) == 0;
    if (!encipher && !hybrid(ciphrsa, folder / "f", *keys.primes, 4)) {
        state.SkipWithError("no hybrid file");
        return;
    }
    setcipherthreads(threads);
    for (auto _ : state)
        if (encipher ? !hybrid(ciphrsa, folder / "f", *keys.primes, 4)
                     : !hybrid(deciphrsa, folder / "f_rsa", *keys.primes, -4))
            state.SkipWithError("the service failed");
    setcipherthreads(0);
    state.counters["threads"] = threads;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * threadsize));
}

} // namespace

BENCHMARK(BM_ciphrsa)->ArgsProduct({{2048, 3072}, {smallsize, bigsize}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_deciphrsa)->ArgsProduct({{2048, 3072}, {smallsize, bigsize}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ciphrsapub)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ciphfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_deciphfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_hybridthreads)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
