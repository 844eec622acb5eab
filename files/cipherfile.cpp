#include "files/cipherfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <string>
#include <sys/random.h>
#include <unistd.h>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "report/messages.h"

namespace {

// At least this many bytes of header and filler precede the data.
constexpr std::int64_t headroom = 50;
// Larger half-blocks are refused: nothing uses them and they would only cost memory.
constexpr std::int32_t maxhalfblock = 1 << 20;
// Input and output go through buffers of about this size.
constexpr std::size_t iobytes = 256 * 1024;

const char headerprefix[] = "si3:";

// The arithmetic of the plain stream for a file of `length` bytes.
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
};

// Lengths beyond this cannot be on a disk and would overflow the arithmetic.
constexpr std::int64_t maxlength = INT64_MAX / 4;

// Besides the lengths: a round count whose low byte is 0, or no mixing
// passes, would leave the data in clear (the round function would give only
// zeros), so such a file would be called enciphered while it is not.
bool parametersok(const char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
                  std::int32_t mixpasses, std::int32_t n)
{
    return n > 25 && n <= maxhalfblock && path != nullptr && key != nullptr && keylen >= 1 &&
           static_cast<std::int8_t>(rounds) != 0 && mixpasses >= 1;
}

std::unique_ptr<std::uint8_t[]> allocate(std::size_t n)
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

// The filler generator, seeded afresh for every file from the system's random
// source (the clock and the process only where that source is missing).
std::mt19937 fillergenerator()
{
    std::uint32_t seed[8] = {};
    if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        seed[0] = static_cast<std::uint32_t>(std::time(nullptr));
        seed[1] = static_cast<std::uint32_t>(getpid());
        seed[2] = static_cast<std::uint32_t>(std::clock());
        seed[3] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&seed));
    }
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    return std::mt19937(sequence);
}

// Hands out the input's bytes from a large buffer.
class ChunkReader {
public:
    ChunkReader(InputFile& in, std::uint8_t* buf, std::size_t capacity) : in_(in), buf_(buf), capacity_(capacity) {}

    // Copies up to `size` bytes to dst; the number copied (short only at the
    // end of the input), or -1 on a read error.
    std::int64_t take(std::uint8_t* dst, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size) {
            if (pos_ == fill_) {
                const std::int64_t n = in_.read(buf_, capacity_);
                if (n < 0)
                    return -1;
                if (n == 0)
                    break;
                pos_ = 0;
                fill_ = static_cast<std::size_t>(n);
            }
            const std::size_t part = std::min(size - done, fill_ - pos_);
            std::memcpy(dst + done, buf_ + pos_, part);
            pos_ += part;
            done += part;
        }
        return static_cast<std::int64_t>(done);
    }

private:
    InputFile& in_;
    std::uint8_t* buf_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t fill_ = 0;
};

// Gathers output bytes and writes them in large pieces.
class ChunkWriter {
public:
    ChunkWriter(OutputFile& out, std::uint8_t* buf, std::size_t capacity) : out_(out), buf_(buf), capacity_(capacity) {}

    bool put(const std::uint8_t* src, std::size_t size)
    {
        while (size > 0) {
            if (fill_ == capacity_ && !flush())
                return false;
            const std::size_t part = std::min(size, capacity_ - fill_);
            std::memcpy(buf_ + fill_, src, part);
            fill_ += part;
            src += part;
            size -= part;
        }
        return true;
    }

    bool flush()
    {
        if (fill_ > 0 && !out_.write(buf_, fill_))
            return false;
        fill_ = 0;
        return true;
    }

private:
    OutputFile& out_;
    std::uint8_t* buf_;
    std::size_t capacity_;
    std::size_t fill_ = 0;
};

void xorinto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] ^= src[i];
}

void transform(std::int32_t blocksize, std::int32_t keylen, const std::uint8_t* in, std::uint8_t* out,
               const std::uint8_t* key, std::int32_t rounds, std::int32_t mixpasses, std::int32_t n,
               const std::uint8_t* roundkey)
{
    // The stream goes on even then, as it always has; with the settings in
    // use it cannot happen.
    if (!dofeistel(blocksize, keylen, in, out, key, rounds, mixpasses, n, roundkey))
        std::printf("Error in dofeistel");
}

bool iswhite(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length in the header of a deciphered first block: "si3:", optional
// white space and plus sign, then decimal digits that end inside the block.
// -1 when there is no such header or its number is out of range. `end` gets
// the position just after the digits.
std::int64_t headerlength(const std::uint8_t* block, std::size_t size, std::size_t& end)
{
    const std::size_t prefix = sizeof headerprefix - 1;
    if (size < prefix || std::memcmp(block, headerprefix, prefix) != 0)
        return -1;
    std::size_t i = prefix;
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

void couldnotdecipher() { shownews(tr(wxS("Could not decipher file"))); }

// The tag of the header text and the first `length` bytes of the input, read
// from its start. False on a read error or a short input.
// Asks the observer now and then whether to go on (it cannot see progress
// here: the tag is quick next to the blocks); false as soon as it says stop.
bool taginput(InputFile& in, std::uint8_t* buf, std::size_t capacity, std::int64_t length, FileTag& tag,
              ProgressReport& report)
{
    if (!in.rewind())
        return false;
    for (unsigned chunk = 0; length > 0; ++chunk) {
        if (chunk % 4 == 0 && !report.step(0))
            return false;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(capacity)));
        if (in.read(buf, want) != static_cast<std::int64_t>(want))
            return false;
        tag.add(buf, want);
        length -= static_cast<std::int64_t>(want);
    }
    return in.rewind();
}

} // namespace

bool ciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
              std::int32_t mixpasses, std::int32_t n, std::int32_t chaining, const CipherOptions& options,
              CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    if (!parametersok(path, key, keylen, rounds, mixpasses, n))
        return false;
    const std::size_t pathlen = strnlen(path, pathbuffersize);
    if (pathlen + 4 > pathbuffersize) // the suffix and the terminator must fit
        return false;

    InputFile in;
    if (!in.open(std::string(path, pathlen)))
        return false;
    std::memcpy(path + pathlen, "_c3", 4);
    // The length goes first into the file: an input without one (a pipe, an
    // endless device) cannot be enciphered.
    if (!in.countable())
        return false;

    const OwnedBytes roundkey = bytmixmalloc(keylen, key, 6, n);
    if (!roundkey)
        return false;
    const std::int64_t length = in.length();
    if (length < 0 || length > maxlength)
        return false;

    const StreamShape shape(length, n);
    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    const std::size_t outcapacity = std::max<std::size_t>(1, iobytes / bsize) * bsize;
    auto plain = allocate(bsize), previous = allocate(bsize), inbuf = allocate(iobytes),
         outbuf = allocate(outcapacity);
    if (!plain || !previous || !inbuf || !outbuf)
        return false;

    // An output name that leads to the input itself (a link) would have the
    // source replaced by its enciphered copy.
    if (in.isfile(path))
        return false;
    OutputFile out;
    if (!out.open(path, {.replace = options.replace, .mode = in.mode()})) {
        result.output = out.problem();
        return false;
    }

    // Progress counts the enciphered stream, block by block.
    const std::uint64_t total = static_cast<std::uint64_t>(shape.blocks * shape.blocksize);
    ProgressReport report(total);

    // First reading: the tag, which goes into the first block before any
    // data. The second reading below must give the same bytes.
    const std::string header = headerprefix + std::to_string(length) + " ";
    const auto headerbytes = reinterpret_cast<const std::uint8_t*>(header.data());
    std::uint8_t tag[taglen];
    {
        FileTag first(key, static_cast<std::size_t>(keylen));
        first.add(headerbytes, header.size());
        if (!taginput(in, inbuf.get(), iobytes, length, first, report)) {
            result.cancelled = report.stopped();
            return false;
        }
        first.finish(tag);
    }
    FileTag second(key, static_cast<std::size_t>(keylen));
    second.add(headerbytes, header.size());

    // The first block: header, marker and tag, then random filler.
    std::uint8_t field[tagfieldlen];
    std::memcpy(field, tagmarker, tagmarkerlen);
    std::memcpy(field + tagmarkerlen, tag, taglen);
    const std::int64_t headerend = static_cast<std::int64_t>(header.size());
    const std::int64_t fieldend = headerend + static_cast<std::int64_t>(tagfieldlen);
    std::mt19937 filler = fillergenerator();
    ChunkReader reader(in, inbuf.get(), iobytes);

    std::size_t outfill = 0;
    for (std::int64_t k = 0; k < shape.blocks; ++k) {
        const std::int64_t start = k * shape.blocksize;
        const std::int64_t end = start + shape.blocksize;
        if (!report.advance(static_cast<std::uint64_t>(start))) {
            explicit_bzero(plain.get(), bsize);
            explicit_bzero(inbuf.get(), iobytes);
            result.cancelled = true;
            return false;
        }
        std::uint8_t* p = plain.get();
        std::int64_t pos = start;
        for (; pos < std::min(end, headerend); ++pos)
            p[pos - start] = headerbytes[pos];
        for (; pos < std::min(end, fieldend); ++pos)
            p[pos - start] = field[pos - headerend];
        for (; pos < std::min(end, shape.datastart); ++pos)
            p[pos - start] = static_cast<std::uint8_t>(filler() % 256);
        if (pos < end) {
            const std::size_t want = static_cast<std::size_t>(end - pos);
            // Fewer bytes than counted: the file shrank while it was read.
            if (reader.take(p + (pos - start), want) != static_cast<std::int64_t>(want)) {
                result.changed = true;
                return false;
            }
            second.add(p + (pos - start), want);
        }

        if (chaining == 1 && k > 0)
            xorinto(p, previous.get(), bsize);
        std::uint8_t* c = outbuf.get() + outfill;
        transform(blocksize, keylen, p, c, key, rounds, mixpasses, n, roundkey.get());
        if (chaining == 1)
            std::memcpy(previous.get(), c, bsize);
        outfill += bsize;
        if (outfill == outcapacity) {
            if (!out.write(outbuf.get(), outfill))
                return false;
            outfill = 0;
        }
    }
    explicit_bzero(plain.get(), bsize);
    explicit_bzero(inbuf.get(), iobytes);
    if (!report.advance(total)) {
        result.cancelled = true;
        return false;
    }
    std::uint8_t again[taglen];
    second.finish(again);
    if (!sametag(tag, again)) { // the data in the file is not what was tagged
        result.changed = true;
        return false;
    }
    if (outfill > 0 && !out.write(outbuf.get(), outfill))
        return false;
    if (!out.commit()) {
        result.output = out.problem();
        return false;
    }
    return true;
}

bool deciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
                std::int32_t mixpasses, std::int32_t n, std::int32_t chaining, const CipherOptions& options,
                CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    if (!parametersok(path, key, keylen, rounds, mixpasses, n))
        return false;
    const std::size_t pathlen = strnlen(path, pathbuffersize);
    if (pathlen == pathbuffersize || pathlen < 3)
        return false;

    InputFile in;
    if (!in.openfile(std::string(path, pathlen), true))
        return false;
    const OwnedBytes roundkey = bytmixmalloc(keylen, key, 6, n);
    if (!roundkey)
        return false;

    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    // Deciphering undoes the same count of rounds; the count is 8 bits wide.
    const std::int32_t back = -static_cast<std::int32_t>(static_cast<std::int8_t>(rounds));
    auto cipher = allocate(bsize), plain = allocate(bsize), previous = allocate(bsize),
         inbuf = allocate(iobytes), outbuf = allocate(iobytes);
    if (!cipher || !plain || !previous || !inbuf || !outbuf)
        return false;
    ChunkReader reader(in, inbuf.get(), iobytes);

    // Block 0; a file too short for it is completed with bytes 255, which do
    // not decipher to a header.
    const std::int64_t got = reader.take(cipher.get(), bsize);
    if (got < 0)
        return false;
    std::memset(cipher.get() + got, 0xFF, bsize - static_cast<std::size_t>(got));
    transform(blocksize, keylen, cipher.get(), plain.get(), key, back, mixpasses, n, roundkey.get());
    std::size_t digitsend = 0;
    const std::int64_t length = headerlength(plain.get(), bsize, digitsend);
    if (length < 0) {
        couldnotdecipher();
        return false;
    }
    const StreamShape shape(length, n);
    const std::int64_t size = in.regularsize();
    if (got < blocksize || (size >= 0 && size < shape.blocks * shape.blocksize)) {
        couldnotdecipher(); // cut short: the data that the header promises is not there
        return false;
    }

    // The filler begins after the blank behind the digits; a tagged file has
    // its marker and tag there, in front of the data.
    const std::size_t fillerstart = digitsend + 1;
    result.tagged = static_cast<std::int64_t>(fillerstart + tagfieldlen) <= shape.datastart &&
                    std::memcmp(plain.get() + fillerstart, tagmarker, tagmarkerlen) == 0;
    FileTag tag(key, static_cast<std::size_t>(keylen));
    std::uint8_t stored[taglen] = {};
    if (result.tagged) {
        tag.add(plain.get(), fillerstart);
        std::memcpy(stored, plain.get() + fillerstart + tagmarkerlen, taglen);
    }

    // The enciphered file itself, reached through a link, is never replaced.
    if (in.isfile(std::string(path, pathlen - 3)))
        return false;
    path[pathlen - 3] = '\0';
    OutputFile out;
    if (!out.open(path, {.replace = options.replace, .mode = in.mode()})) {
        result.output = out.problem();
        return false;
    }
    ChunkWriter writer(out, outbuf.get(), iobytes);
    const std::uint64_t total = static_cast<std::uint64_t>(shape.blocks * shape.blocksize);
    ProgressReport report(total);

    for (std::int64_t k = 0;;) {
        const std::int64_t start = k * shape.blocksize;
        if (!report.advance(static_cast<std::uint64_t>(start))) {
            explicit_bzero(plain.get(), bsize);
            explicit_bzero(outbuf.get(), iobytes);
            result.cancelled = true;
            return false; // the unnamed output goes with the writer
        }
        const std::int64_t skip = std::clamp<std::int64_t>(shape.datastart - start, 0, blocksize);
        if (chaining == 1 && k > 0)
            xorinto(plain.get(), previous.get(), bsize);
        const std::size_t part = bsize - static_cast<std::size_t>(skip);
        if (result.tagged)
            tag.add(plain.get() + skip, part);
        if (!writer.put(plain.get() + skip, part))
            return false;
        if (++k == shape.blocks)
            break;
        if (chaining == 1)
            std::memcpy(previous.get(), cipher.get(), bsize);
        const std::int64_t more = reader.take(cipher.get(), bsize);
        if (more < 0)
            return false;
        if (more < blocksize) { // an input that is not a regular file ended early
            couldnotdecipher();
            return false;
        }
        transform(blocksize, keylen, cipher.get(), plain.get(), key, back, mixpasses, n, roundkey.get());
    }
    const bool flushed = writer.flush();
    explicit_bzero(plain.get(), bsize);
    explicit_bzero(outbuf.get(), iobytes);
    if (!flushed)
        return false;
    if (!report.advance(total)) {
        result.cancelled = true;
        return false;
    }
    if (result.tagged) {
        std::uint8_t actual[taglen];
        tag.finish(actual);
        if (!sametag(stored, actual)) {
            result.damaged = true;
            couldnotdecipher();
            return false; // the unnamed output goes with the writer
        }
    }
    if (!out.commit()) {
        result.output = out.problem();
        return false;
    }
    return true;
}
