// Speed of the block cipher and of the enciphered-file services.
//   dofeistel: one 130-byte block with the window's settings (4 rounds,
//              2 mixing passes, 65-byte round key), for several key lengths;
//   ciphfile / deciphfile: a 16 MiB file in a temporary folder;
//   FileTag: the integrity tag over 16 MiB in memory, the whole of what the
//            tag adds to a decipherment (to set beside deciphfile).
#include <benchmark/benchmark.h>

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
#include "files/integrity.h"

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

// A 16 MiB file and its enciphered copy in a temporary folder, made once.
struct BigFile {
    static constexpr std::size_t size = 16u << 20;
    std::string dir, plain, cipher;
    const std::string key = "benchmark passphrase";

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
    for (auto _ : state)
        if (!f.call(true, f.plain))
            state.SkipWithError("ciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_ciphfile16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_deciphfile16MiB(benchmark::State& state)
{
    BigFile& f = bigfile();
    if (!f.call(true, f.plain) || std::rename(f.cipher.c_str(), (f.dir + "/deciphered_c3").c_str()) != 0) {
        state.SkipWithError("no enciphered file");
        return;
    }
    for (auto _ : state)
        if (!f.call(false, f.dir + "/deciphered_c3"))
            state.SkipWithError("deciphfile failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile::size));
}
BENCHMARK(BM_deciphfile16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_filetag16MiB(benchmark::State& state)
{
    const auto content = randombytes(BigFile::size, 5);
    const std::string key = "benchmark passphrase";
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
