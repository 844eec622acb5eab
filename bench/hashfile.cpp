// The hash command on files of 1 and 16 MiB, signature file included. The
// mixing dominates by far: four one-round bytmixtwin runs per 65-byte block (the
// key block of the three chaining steps, then the steps themselves).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/hashfile.h"
#include "report/messages.h"

namespace {

std::string makefile(std::size_t bytes)
{
    char tmpl[] = "/tmp/quorvel-bench-hash-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0)
        return {};
    close(fd);
    std::mt19937 gen(12345);
    std::vector<char> data(bytes);
    for (auto& c : data)
        c = static_cast<char>(gen());
    std::ofstream(tmpl, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(bytes));
    return tmpl;
}

void BM_hashfile(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string path = makefile(bytes);
    if (path.empty()) {
        state.SkipWithError("cannot create the input file");
        return;
    }
    ScopedMessageSink quiet([](const wxString&, const wxString&) {});
    const wxString wpath = wxString::FromUTF8(path);
    for (auto _ : state)
        hashfile(wpath);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::remove(path.c_str());
    std::remove((path + ".sig").c_str());
}

} // namespace

BENCHMARK(BM_hashfile)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
