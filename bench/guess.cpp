// What one guess at the passphrase of an enciphered file costs whoever has
// the file: a "_c3" file has no salt and no key stretching, so a guess is
// the round key, block 0 deciphered and its header checked, and, for the
// one guess that finds a header, the integrity tag. Measured with the
// library's own deciphbytes on the bytes of a real FILE_c3 of one block, on
// one thread and on every processor, as guesses per second (items_per_second).
// The wrong guesses are what a search pays for nearly all of its tries; the
// right one shows that the tag adds little.
//
// passphrase/strength.h keeps the all-processor figure of a Release build
// as the rate behind the guessing times both programs tell.
//
//     bench_guess --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/cipherfile.h"
#include "files/secretbytes.h"

namespace {

constexpr std::int32_t feistelrounds = 4;
constexpr std::int32_t mixpasses = 2;
constexpr std::int32_t halfblock = 65;

const std::string rightkey = "anna1990";

// The bytes of FILE_c3, as ciphfile writes it for a short text.
const std::vector<std::uint8_t>& enciphered()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out;
        char folder[] = "/tmp/quorvel-bench-guess-XXXXXX";
        if (!mkdtemp(folder))
            return out;
        const std::string plain = std::string(folder) + "/note.txt";
        std::ofstream(plain) << "the meeting is at nine\n";
        char path[pathbuffersize] = {};
        std::memcpy(path, plain.data(), plain.size());
        if (ciphfile(path, reinterpret_cast<const std::uint8_t*>(rightkey.data()),
                     static_cast<std::int32_t>(rightkey.size()), feistelrounds, mixpasses, halfblock, 1)) {
            std::ifstream in(path, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::remove(path);
        std::remove(plain.c_str());
        rmdir(folder);
        return out;
    }();
    return bytes;
}

bool guess(const std::vector<std::uint8_t>& file, const std::string& key)
{
    SecretBytes out;
    return deciphbytes(file.data(), file.size(), reinterpret_cast<const std::uint8_t*>(key.data()),
                       static_cast<std::int32_t>(key.size()), feistelrounds, mixpasses, halfblock, 1, out);
}

// Eight letters, a different guess each time, none of them the right one.
void BM_WrongGuess(benchmark::State& state)
{
    const std::vector<std::uint8_t>& file = enciphered();
    if (file.size() != 130) {
        state.SkipWithError("no enciphered file");
        return;
    }
    std::string key = "aaaaaaaa";
    std::uint64_t n = static_cast<std::uint64_t>(state.thread_index()) << 40;
    for (auto _ : state) {
        std::uint64_t v = n++;
        for (char& c : key) {
            c = static_cast<char>('a' + v % 26);
            v /= 26;
        }
        if (guess(file, key)) {
            state.SkipWithError("a wrong guess deciphered the file");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The guess that finds the header: the tag is computed and compared too.
void BM_RightGuess(benchmark::State& state)
{
    const std::vector<std::uint8_t>& file = enciphered();
    for (auto _ : state) {
        if (!guess(file, rightkey)) {
            state.SkipWithError("the right guess did not decipher the file");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

const int processors = [] {
    const int n = processorcount();
    return n > 0 ? n : 1;
}();

} // namespace

BENCHMARK(BM_WrongGuess)->Threads(1)->UseRealTime();
BENCHMARK(BM_WrongGuess)->Threads(processors)->UseRealTime();
BENCHMARK(BM_RightGuess)->Threads(1)->UseRealTime();
BENCHMARK(BM_RightGuess)->Threads(processors)->UseRealTime();
