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
#include "files/replace.h"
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
    ChunkWriter(ReplaceFile& out, std::uint8_t* buf, std::size_t capacity) : out_(out), buf_(buf), capacity_(capacity) {}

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
    ReplaceFile& out_;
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
// -1 when there is no such header or its number is out of range.
std::int64_t headerlength(const std::uint8_t* block, std::size_t size)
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
    return value;
}

void couldnotdecipher() { shownews(tr(wxS("Could not decipher file"))); }

} // namespace

bool ciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
              std::int32_t mixpasses, std::int32_t n, std::int32_t chaining)
{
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
    ReplaceFile out;
    if (!out.open(path))
        return false;
    ChunkReader reader(in, inbuf.get(), iobytes);

    const std::string header = headerprefix + std::to_string(length) + " ";
    const std::int64_t headerend = static_cast<std::int64_t>(header.size());
    std::mt19937 filler = fillergenerator();

    std::size_t outfill = 0;
    for (std::int64_t k = 0; k < shape.blocks; ++k) {
        const std::int64_t start = k * shape.blocksize;
        const std::int64_t end = start + shape.blocksize;
        std::uint8_t* p = plain.get();
        std::int64_t pos = start;
        for (; pos < std::min(end, headerend); ++pos)
            p[pos - start] = static_cast<std::uint8_t>(header[static_cast<std::size_t>(pos)]);
        for (; pos < std::min(end, shape.datastart); ++pos)
            p[pos - start] = static_cast<std::uint8_t>(filler() % 256);
        if (pos < end) {
            const std::size_t want = static_cast<std::size_t>(end - pos);
            // Fewer bytes than counted: the file shrank while it was read.
            if (reader.take(p + (pos - start), want) != static_cast<std::int64_t>(want))
                return false;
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
    if (outfill > 0 && !out.write(outbuf.get(), outfill))
        return false;
    return out.commit();
}

bool deciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
                std::int32_t mixpasses, std::int32_t n, std::int32_t chaining)
{
    if (!parametersok(path, key, keylen, rounds, mixpasses, n))
        return false;
    const std::size_t pathlen = strnlen(path, pathbuffersize);
    if (pathlen == pathbuffersize || pathlen < 3)
        return false;

    InputFile in;
    if (!in.open(std::string(path, pathlen)))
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
    const std::int64_t length = headerlength(plain.get(), bsize);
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

    // The enciphered file itself, reached through a link, is never replaced.
    if (in.isfile(std::string(path, pathlen - 3)))
        return false;
    path[pathlen - 3] = '\0';
    ReplaceFile out;
    if (!out.open(path))
        return false;
    ChunkWriter writer(out, outbuf.get(), iobytes);

    for (std::int64_t k = 0;;) {
        const std::int64_t start = k * shape.blocksize;
        const std::int64_t skip = std::clamp<std::int64_t>(shape.datastart - start, 0, blocksize);
        if (chaining == 1 && k > 0)
            xorinto(plain.get(), previous.get(), bsize);
        if (!writer.put(plain.get() + skip, bsize - static_cast<std::size_t>(skip)))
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
    return writer.flush() && out.commit();
}
