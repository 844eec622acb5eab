// What the block-stream file formats share (the enciphered "_c3" files and
// the body of the hybrid "_rsa" files): the arithmetic of the plain stream,
// the random filler, the length header's reader and the services' limits.
// Internal to files/.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <sys/random.h>
#include <unistd.h>

#include "files/chunkio.h"
#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/integrity.h"
#include "files/progress.h"
#include "report/messages.h"

namespace streamparts {

// At least this many bytes of header and filler precede the data.
inline constexpr std::int64_t headroom = 50;
// Larger half-blocks are refused: nothing uses them and they would only cost memory.
inline constexpr std::int32_t maxhalfblock = 1 << 20;
// Input and output go through buffers of about this size.
inline constexpr std::size_t iobytes = 256 * 1024;
// Lengths beyond this cannot be on a disk and would overflow the arithmetic.
inline constexpr std::int64_t maxlength = INT64_MAX / 4;

// The arithmetic of the plain stream for a file of `length` bytes: N blocks
// of 2n bytes, the least count with N * 2n >= length + headroom, the data
// ending exactly at the end of the last block.
struct StreamShape {
    std::int64_t blocksize; // B
    std::int64_t blocks;    // N
    std::int64_t datastart; // E: where the data begins, T - L

    StreamShape(std::int64_t length, std::int32_t halfblock)
        : blocksize(2 * static_cast<std::int64_t>(halfblock)),
          blocks((length + headroom + blocksize - 1) / blocksize),
          datastart(blocks * blocksize - length)
    {
    }
    std::int64_t total() const { return blocks * blocksize; }
};

inline std::unique_ptr<std::uint8_t[]> allocate(std::size_t n)
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

// The filler generator, seeded afresh for every file from the system's random
// source (the clock and the process only where that source is missing), or
// from the given seed.
inline std::mt19937 fillergenerator(const std::uint32_t (&seed)[8])
{
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    return std::mt19937(sequence);
}

inline std::mt19937 fillergenerator()
{
    std::uint32_t seed[8] = {};
    if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        seed[0] = static_cast<std::uint32_t>(std::time(nullptr));
        seed[1] = static_cast<std::uint32_t>(getpid());
        seed[2] = static_cast<std::uint32_t>(std::clock());
        seed[3] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&seed));
    }
    return fillergenerator(seed);
}

inline bool iswhite(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length in the header of a deciphered first block: `prefix` (4 bytes,
// "si3:" or "siz:"), optional white space and plus sign, then decimal digits
// that end inside the block. -1 when there is no such header or its number is
// out of range. `end` gets the position just after the digits.
inline std::int64_t headerlength(const std::uint8_t* block, std::size_t size, const char* prefix, std::size_t& end)
{
    const std::size_t prefixlen = std::strlen(prefix);
    if (size < prefixlen || std::memcmp(block, prefix, prefixlen) != 0)
        return -1;
    std::size_t i = prefixlen;
    while (i < size && iswhite(block[i]))
        ++i;
    if (i < size && block[i] == '+')
        ++i;
    const std::size_t digits = i;
    std::int64_t value = 0;
    while (i < size && block[i] >= '0' && block[i] <= '9') {
        const int digit = block[i] - '0';
        if (value > (maxlength - digit) / 10)
            return -1;
        value = value * 10 + digit;
        ++i;
    }
    if (i == digits || i == size)
        return -1;
    end = i;
    return value;
}

inline void couldnotdecipher() { shownews(tr(wxS("Could not decipher file"))); }

// Adds the first `length` bytes of the input, read from its start, to `tag`,
// and rewinds the input again. False on a read error, an input that is
// shorter now (`result.changed`), or a stop asked by the observer
// (`result.cancelled`; asked now and then: it cannot see progress here, the
// tag being quick next to the blocks).
inline bool taginput(InputFile& in, std::uint8_t* buf, std::size_t capacity, std::int64_t length, FileTag& tag,
                     ProgressReport& report, CipherOutcome& result)
{
    if (!in.rewind()) {
        result.error = in.error();
        return false;
    }
    for (unsigned chunk = 0; length > 0; ++chunk) {
        if (chunk % 4 == 0 && !report.step(0)) {
            result.cancelled = true;
            return false;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(capacity)));
        const std::int64_t got = in.read(buf, want);
        if (got < 0) {
            result.error = in.error();
            return false;
        }
        if (got != static_cast<std::int64_t>(want)) {
            result.changed = true;
            return false;
        }
        tag.add(buf, want);
        length -= static_cast<std::int64_t>(want);
    }
    if (!in.rewind()) {
        result.error = in.error();
        return false;
    }
    return true;
}

// The system's reason for a failed reading or writing of a service, as the
// input and the writer kept it; 0 when neither failed.
inline int ioerror(const InputFile& in, const ChunkWriter& writer)
{
    return writer.error() != 0 ? writer.error() : in.error();
}

// What a refused or failed output tells `result`: the name was refused, or
// else `error`, the system's reason, which the caller read right after the
// failing call.
inline bool outputfailed(const OutputFile& out, int error, CipherOutcome& result)
{
    result.output = out.problem();
    if (result.output == OutputProblem::none)
        result.error = error;
    return false;
}

// Commits `out`. On failure `result` tells why: the name was refused
// meanwhile, or the system's reason.
inline bool commitoutput(OutputFile& out, CipherOutcome& result)
{
    return out.commit() || outputfailed(out, errno, result);
}

// Opens `out` under `path` for a service; on failure `result` tells why: the
// name is refused, or the system's reason.
inline bool openoutput(OutputFile& out, const std::string& path, const OutputRules& rules, CipherOutcome& result)
{
    return out.open(path, rules) || outputfailed(out, errno, result);
}

// The end of a decipherment whose every byte went to `out`: a file that
// carries a tag (`result.tagged`, its stored tag in `stored`) is published
// only when the data gave the same tag; a damaged one says "Could not
// decipher file" and leaves nothing.
inline bool publishchecked(OutputFile& out, FileTag& tag, const std::uint8_t* stored, CipherOutcome& result)
{
    if (result.tagged) {
        std::uint8_t actual[taglen];
        tag.finish(actual);
        if (!sametag(stored, actual)) {
            result.damaged = true;
            couldnotdecipher();
            return false; // the unnamed output goes with the writer
        }
    }
    return commitoutput(out, result);
}

// The data of `count` deciphered blocks from block `first` of a stream, the
// header and filler before the data start left out: into `tag` when there is
// one, and to `writer`.
inline bool putdata(const StreamShape& shape, const std::uint8_t* plain, std::int64_t first, std::int64_t count,
                    FileTag* tag, ChunkWriter& writer)
{
    const std::int64_t skip =
        std::clamp<std::int64_t>(shape.datastart - first * shape.blocksize, 0, count * shape.blocksize);
    const auto part = static_cast<std::size_t>(count * shape.blocksize - skip);
    if (tag)
        tag->add(plain + skip, part);
    return writer.put(plain + skip, part);
}

// The fill of a block road that reads whole blocks of `bsize` bytes from
// `reader`: how many came (a short last one is not counted), 0 after a read
// error, which `readfailed` then tells.
inline auto readblocks(ChunkReader& reader, std::size_t bsize, bool& readfailed)
{
    return [&reader, bsize, &readfailed](std::uint8_t* dst, std::int64_t, std::int64_t count) {
        const std::int64_t got = reader.take(dst, static_cast<std::size_t>(count) * bsize);
        readfailed = got < 0;
        return got < 0 ? 0 : got / static_cast<std::int64_t>(bsize);
    };
}

// How the input's bytes came in against its length counted first: as
// counted, changed (fewer bytes, or more after the last one: it shrank or
// grew while it was read), or not at all (a read error).
enum class Take { whole, changed, failed };

// Block k of an encipherment's plain stream into `p` (one block of
// shape.blocksize bytes): the header, the tag field, random filler up to the
// data start, then the data taken from `source` and fed into `second`.
template <class Source>
Take plainblock(const StreamShape& shape, std::int64_t k, const std::string& header,
                const std::uint8_t (&field)[tagfieldlen], std::mt19937& filler, Source& source, FileTag& second,
                std::uint8_t* p)
{
    const auto headerbytes = reinterpret_cast<const std::uint8_t*>(header.data());
    const std::int64_t headerend = static_cast<std::int64_t>(header.size());
    const std::int64_t fieldend = headerend + static_cast<std::int64_t>(tagfieldlen);
    const std::int64_t start = k * shape.blocksize;
    const std::int64_t end = start + shape.blocksize;
    std::int64_t pos = start;
    for (; pos < std::min(end, headerend); ++pos)
        p[pos - start] = headerbytes[pos];
    for (; pos < std::min(end, fieldend); ++pos)
        p[pos - start] = field[pos - headerend];
    for (; pos < std::min(end, shape.datastart); ++pos)
        p[pos - start] = static_cast<std::uint8_t>(filler() % 256);
    if (pos < end) {
        const std::size_t want = static_cast<std::size_t>(end - pos);
        const std::int64_t got = source.take(p + (pos - start), want);
        if (got < 0)
            return Take::failed;
        if (got != static_cast<std::int64_t>(want))
            return Take::changed;
        second.add(p + (pos - start), want);
    }
    return Take::whole;
}

// After the last byte of the length counted, the input must be at its end (a
// disk's end is its size); a byte more means that it grew while it was read,
// and what was read is not the file.
template <class Source>
Take inputend(Source& source)
{
    std::uint8_t more;
    const std::int64_t got = source.take(&more, 1);
    return got < 0 ? Take::failed : got > 0 ? Take::changed : Take::whole;
}

// The output of an enciphering service: the one the caller opened for it
// (options.into), or else `own`, opened here under `path`. A name that leads
// to the input itself (a link) is refused: the source would be replaced by
// its own enciphered copy. Null when there is no output to write to.
inline OutputFile* serviceoutput(const CipherOptions& options, const InputFile& in, const std::string& path,
                                 OutputFile& own, CipherOutcome& result)
{
    if (options.into)
        return options.into;
    if (in.isfile(path)) {
        result.outputisinput = true;
        return nullptr;
    }
    return openoutput(own, path, {.replace = options.replace, .mode = in.mode()}, result) ? &own : nullptr;
}

} // namespace streamparts
