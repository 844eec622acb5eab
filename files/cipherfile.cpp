#include "files/cipherfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/blockworkers.h"
#include "files/chunkio.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "files/streamparts.h"
#include "report/messages.h"

namespace {

using namespace streamparts;


const char headerprefix[] = "si3:";

// Besides the lengths: a round count whose low byte is 0, or no mixing
// passes, would leave the data in clear (the round function would give only
// zeros), so such a file would be called enciphered while it is not.
bool parametersok(const char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
                  std::int32_t mixpasses, std::int32_t n)
{
    return n > 25 && n <= maxhalfblock && path != nullptr && key != nullptr && keylen >= 1 &&
           static_cast<std::int8_t>(rounds) != 0 && mixpasses >= 1;
}

void xorinto(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] ^= src[i];
}


// ---- Decipherment on several threads ----

// What one block transform of a file needs besides its bytes.
struct BlockCipher {
    std::int32_t blocksize;
    std::int32_t rounds; // negative: deciphering
    std::int32_t n;
    const FeistelKey& prepared; // the key, passes and round key, made ready once for the file
};

void transform(const BlockCipher& c, const std::uint8_t* in, std::uint8_t* out)
{
    const bool done = c.prepared.transform(in, out, c.rounds);
    // The stream goes on even then, as it always has; with the settings in
    // use it cannot happen.
    if (!done)
        std::printf("Error in dofeistel");
}

// The block transform of the threaded decipherment over `count` blocks in a
// row from `in` to `out`: the one place where a call that does many blocks
// at once can take over. False for a block whose transform failed is
// reported through `failed` with the block's place in the run.
template <class Failed>
void transformblocks(const BlockCipher& c, const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                     Failed&& failed)
{
    const auto bsize = static_cast<std::size_t>(c.blocksize);
    for (std::size_t i = 0; i < count; ++i)
        if (!c.prepared.transform(in + i * bsize, out + i * bsize, c.rounds))
            failed(i);
}

// Blocks 0 to N - 1 of a file whose block 0 is already deciphered (`cipher0`
// enciphered, `plain0` deciphered and checked), on `threads` workers
// (files/blockworkers.h): every data byte goes to `writer` and, for a tagged
// file, into `tag`, in order. False on a read or write error, an input that
// ended early (after saying so) and a stop (with `result.cancelled`); the
// output is then left to be dropped.
bool decipherthreaded(const BlockCipher& cipher, bool chaining, int threads, const DecipherTuning& tuning,
                      const StreamShape& shape, ChunkReader& reader, ChunkWriter& writer, FileTag* tag,
                      ProgressReport& report, const std::uint8_t* cipher0, const std::uint8_t* plain0,
                      CipherOutcome& result)
{
    const auto bsize = static_cast<std::size_t>(cipher.blocksize);
    if (!report.advance(0)) {
        result.cancelled = true;
        return false;
    }
    if (!putdata(shape, plain0, 0, 1, tag, writer))
        return false;

    bool readfailed = false;
    BlockRoad road;
    road.blocksize = bsize;
    road.first = 1;
    road.last = shape.blocks;
    road.streamblocks = shape.blocks;
    road.threads = threads;
    road.tuning = tuning;
    road.before = cipher0;
    road.readsfirst = true;
    road.transform = [&](const std::uint8_t* in, std::uint8_t* out, std::size_t count, const BlockRunFailed& failed) {
        transformblocks(cipher, in, out, count, failed);
        if (chaining)
            xorinto(out, in - bsize, count * bsize);
    };
    road.failure = [] { std::printf("Error in dofeistel"); };
    road.fill = readblocks(reader, bsize, readfailed);
    road.drain = [&](const std::uint8_t* plain, std::int64_t first, std::int64_t count) {
        return putdata(shape, plain, first, count, tag, writer);
    };
    switch (runblocks(road, report)) {
    case RoadEnd::done:
        return true;
    case RoadEnd::cancelled:
        result.cancelled = true;
        return false;
    case RoadEnd::fillfailed:
        if (!readfailed) // an input that is not a regular file ended early
            couldnotdecipher();
        return false;
    case RoadEnd::nomemory:
        result.error = ENOMEM;
        return false;
    case RoadEnd::nothreads:
        result.error = EAGAIN;
        return false;
    case RoadEnd::drainfailed:
    case RoadEnd::transformfailed:
        break;
    }
    return false;
}


// ---- The block loops that files and memory share ----

// Hands out bytes from memory, as ChunkReader does from a file.
class MemoryReader {
public:
    MemoryReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int64_t take(std::uint8_t* dst, std::size_t size)
    {
        const std::size_t part = std::min(size, size_ - pos_);
        if (part > 0)
            std::memcpy(dst, data_ + pos_, part);
        pos_ += part;
        return static_cast<std::int64_t>(part);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Gathers bytes in memory of a fixed capacity, as ChunkWriter does for a file.
class MemoryWriter {
public:
    MemoryWriter(std::uint8_t* buf, std::size_t capacity) : buf_(buf), capacity_(capacity) {}

    bool put(const std::uint8_t* src, std::size_t size)
    {
        if (size > capacity_ - fill_)
            return false;
        if (size > 0)
            std::memcpy(buf_ + fill_, src, size);
        fill_ += size;
        return true;
    }
    bool flush() { return true; }
    std::size_t filled() const { return fill_; }

private:
    std::uint8_t* buf_;
    std::size_t capacity_;
    std::size_t fill_ = 0;
};

// Working blocks of B bytes for one call.
struct Blocks {
    explicit Blocks(std::size_t bsize)
        : size(bsize), a(allocate(bsize)), b(allocate(bsize)), c(allocate(bsize))
    {
    }
    bool ok() const { return a && b && c; }
    void wipe()
    {
        if (ok()) {
            explicit_bzero(a.get(), size);
            explicit_bzero(b.get(), size);
            explicit_bzero(c.get(), size);
        }
    }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> a, b, c;
};

enum class LoopEnd { done, cancelled, changed, writefailed, readfailed, cutshort, damaged };

// The plain stream of an encipherment, block by block: the header, the tag
// field, random filler up to the data start, then `shape.datastart` on the
// data from `source` (fed into `second` as it comes); each block chained
// (when `chaining`) and enciphered into `sink`. `plain`, `previous` and
// `cipher` are blocks of B bytes.
template <class Source, class Sink>
LoopEnd encipherblocks(const BlockCipher& c, bool chaining, const StreamShape& shape, const std::string& header,
                       const std::uint8_t (&field)[tagfieldlen], Source& source, Sink& sink, FileTag& second,
                       ProgressReport& report, std::uint8_t* plain, std::uint8_t* previous, std::uint8_t* cipher)
{
    const auto bsize = static_cast<std::size_t>(c.blocksize);
    std::mt19937 filler = fillergenerator();
    for (std::int64_t k = 0; k < shape.blocks; ++k) {
        if (!report.advance(static_cast<std::uint64_t>(k * shape.blocksize)))
            return LoopEnd::cancelled;
        std::uint8_t* p = plain;
        if (const Take took = plainblock(shape, k, header, field, filler, source, second, p); took != Take::whole)
            return took == Take::failed ? LoopEnd::readfailed : LoopEnd::changed;

        if (chaining && k > 0)
            xorinto(p, previous, bsize);
        transform(c, p, cipher);
        if (chaining)
            std::memcpy(previous, cipher, bsize);
        if (!sink.put(cipher, bsize))
            return LoopEnd::writefailed;
    }
    if (const Take end = inputend(source); end != Take::whole)
        return end == Take::failed ? LoopEnd::readfailed : LoopEnd::changed;
    return LoopEnd::done;
}

// What block 0 of an enciphered stream told.
struct FirstBlock {
    StreamShape shape{0, 1};
    bool tagged = false;
    std::uint8_t stored[taglen] = {};
    std::int64_t extra = 0; // bytes after the last block, where the size is known
};

// Reads block 0 from `source` into `cipher` (bytes missing at its end read
// as 255), deciphers it into `plain` and reads its header; `size` is the
// length of the whole input when known, else -1. For a tagged stream `tag`
// gets the header text. readfailed, cutshort (no header, or fewer blocks
// than it promises), damaged (a tagged stream with bytes after its last
// block: it is not what was written) or done.
template <class Source>
LoopEnd openstream(const BlockCipher& c, Source& source, std::int64_t size, std::uint8_t* cipher,
                   std::uint8_t* plain, FileTag& tag, FirstBlock& first)
{
    const auto bsize = static_cast<std::size_t>(c.blocksize);
    const std::int64_t got = source.take(cipher, bsize);
    if (got < 0)
        return LoopEnd::readfailed;
    std::memset(cipher + got, 0xFF, bsize - static_cast<std::size_t>(got));
    transform(c, cipher, plain);
    std::size_t digitsend = 0;
    const std::int64_t length = headerlength(plain, bsize, headerprefix, digitsend);
    if (length < 0)
        return LoopEnd::cutshort;
    first.shape = StreamShape(length, c.n);
    if (got < c.blocksize || (size >= 0 && size < first.shape.blocks * first.shape.blocksize))
        return LoopEnd::cutshort; // the data that the header promises is not there

    // The filler begins after the blank behind the digits; a tagged stream
    // has its marker and tag there, in front of the data.
    const std::size_t fillerstart = digitsend + 1;
    first.tagged = static_cast<std::int64_t>(fillerstart + tagfieldlen) <= first.shape.datastart &&
                   std::memcmp(plain + fillerstart, tagmarker, tagmarkerlen) == 0;
    if (first.tagged) {
        tag.add(plain, fillerstart);
        std::memcpy(first.stored, plain + fillerstart + tagmarkerlen, taglen);
    }
    if (size >= 0)
        first.extra = size - first.shape.total();
    return first.tagged && first.extra > 0 ? LoopEnd::damaged : LoopEnd::done;
}

// The blocks of an enciphered stream one after the other, block 0 already
// deciphered in `plain` (and enciphered in `cipher`): every data byte goes to
// `sink` and, for a tagged stream, into `tag`, in order.
template <class Source, class Sink>
LoopEnd decipherserial(const BlockCipher& c, bool chaining, const StreamShape& shape, Source& source, Sink& sink,
                       FileTag* tag, ProgressReport& report, std::uint8_t* cipher, std::uint8_t* plain,
                       std::uint8_t* previous)
{
    const auto bsize = static_cast<std::size_t>(c.blocksize);
    for (std::int64_t k = 0;;) {
        const std::int64_t start = k * shape.blocksize;
        if (!report.advance(static_cast<std::uint64_t>(start)))
            return LoopEnd::cancelled;
        const std::int64_t skip = std::clamp<std::int64_t>(shape.datastart - start, 0, c.blocksize);
        if (chaining && k > 0)
            xorinto(plain, previous, bsize);
        const std::size_t part = bsize - static_cast<std::size_t>(skip);
        if (tag)
            tag->add(plain + skip, part);
        if (!sink.put(plain + skip, part))
            return LoopEnd::writefailed;
        if (++k == shape.blocks)
            return LoopEnd::done;
        if (chaining)
            std::memcpy(previous, cipher, bsize);
        const std::int64_t more = source.take(cipher, bsize);
        if (more < 0)
            return LoopEnd::readfailed;
        if (more < c.blocksize) // an input that is not a regular file ended early
            return LoopEnd::cutshort;
        transform(c, cipher, plain);
    }
}

// The header text of a stream of `length` data bytes.
std::string headertext(std::int64_t length)
{
    return headerprefix + std::to_string(length) + " ";
}

// The tag field of the first block: the marker, then the tag.
void tagfield(std::uint8_t (&field)[tagfieldlen], const std::uint8_t (&tag)[taglen])
{
    std::memcpy(field, tagmarker, tagmarkerlen);
    std::memcpy(field + tagmarkerlen, tag, taglen);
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
    if (!in.open(std::string(path, pathlen))) {
        result.error = in.error();
        return false;
    }
    result.source = in.identity();
    std::memcpy(path + pathlen, "_c3", 4);
    // The length goes first into the file: an input without one (a pipe, an
    // endless device) cannot be enciphered.
    if (!in.countable())
        return false;

    const OwnedBytes roundkey = bytmixmalloc(keylen, key, 6, n);
    if (!roundkey) {
        result.error = ENOMEM;
        return false;
    }
    const std::int64_t length = in.length();
    if (length < 0 || length > maxlength) {
        result.error = in.error();
        return false;
    }

    const StreamShape shape(length, n);
    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    const std::size_t outcapacity = std::max<std::size_t>(1, iobytes / bsize) * bsize;
    Blocks blocks(bsize);
    auto inbuf = allocate(iobytes), outbuf = allocate(outcapacity);
    if (!blocks.ok() || !inbuf || !outbuf) {
        result.error = ENOMEM;
        return false;
    }

    OutputFile own;
    OutputFile* const output = streamparts::serviceoutput(options, in, path, own, result);
    if (!output)
        return false;
    OutputFile& out = *output;

    // Progress counts the enciphered stream, block by block.
    const std::uint64_t total = static_cast<std::uint64_t>(shape.blocks * shape.blocksize);
    ProgressReport report(total);

    // First reading: the tag, which goes into the first block before any
    // data. The second reading below must give the same bytes.
    const std::string header = headertext(length);
    const auto headerbytes = reinterpret_cast<const std::uint8_t*>(header.data());
    std::uint8_t tag[taglen];
    {
        FileTag first(key, static_cast<std::size_t>(keylen));
        first.add(headerbytes, header.size());
        if (!taginput(in, inbuf.get(), iobytes, length, first, report, result))
            return false;
        first.finish(tag);
    }
    FileTag second(key, static_cast<std::size_t>(keylen));
    second.add(headerbytes, header.size());
    std::uint8_t field[tagfieldlen];
    tagfield(field, tag);

    const FeistelKey prepared(blocksize, keylen, key, mixpasses, n, roundkey.get());
    const BlockCipher cipher{blocksize, rounds, n, prepared};
    ChunkReader reader(in, inbuf.get(), iobytes);
    ChunkWriter writer(out, outbuf.get(), outcapacity);
    const LoopEnd end = encipherblocks(cipher, chaining == 1, shape, header, field, reader, writer, second, report,
                                       blocks.a.get(), blocks.b.get(), blocks.c.get());
    blocks.wipe();
    explicit_bzero(inbuf.get(), iobytes);
    if (end != LoopEnd::done) {
        result.cancelled = end == LoopEnd::cancelled;
        result.changed = end == LoopEnd::changed;
        result.error = ioerror(in, writer);
        return false;
    }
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
    if (!writer.flush()) {
        result.error = writer.error();
        return false;
    }
    return commitoutput(out, result);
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
    if (!in.openfile(std::string(path, pathlen), true)) {
        result.error = in.error();
        return false;
    }
    result.source = in.identity();
    const OwnedBytes roundkey = bytmixmalloc(keylen, key, 6, n);
    if (!roundkey) {
        result.error = ENOMEM;
        return false;
    }

    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    // Deciphering undoes the same count of rounds; the count is 8 bits wide.
    const std::int32_t back = -static_cast<std::int32_t>(static_cast<std::int8_t>(rounds));
    Blocks blocks(bsize);
    auto inbuf = allocate(iobytes), outbuf = allocate(iobytes);
    if (!blocks.ok() || !inbuf || !outbuf) {
        result.error = ENOMEM;
        return false;
    }
    std::uint8_t* const cipher = blocks.a.get();
    std::uint8_t* const plain = blocks.b.get();
    ChunkReader reader(in, inbuf.get(), iobytes);
    const FeistelKey prepared(blocksize, keylen, key, mixpasses, n, roundkey.get());
    const BlockCipher blockcipher{blocksize, back, n, prepared};

    // Block 0; a file too short for it is completed with bytes 255, which do
    // not decipher to a header.
    FileTag tag(key, static_cast<std::size_t>(keylen));
    FirstBlock first;
    const LoopEnd opened = openstream(blockcipher, reader, in.regularsize(), cipher, plain, tag, first);
    result.tagged = first.tagged;
    result.extra = first.extra;
    result.damaged = opened == LoopEnd::damaged;
    if (opened != LoopEnd::done) {
        blocks.wipe();
        if (opened == LoopEnd::cutshort || opened == LoopEnd::damaged)
            couldnotdecipher();
        result.error = in.error();
        return false;
    }
    const StreamShape& shape = first.shape;

    // The enciphered file itself, reached through a link, is never replaced.
    path[pathlen - 3] = '\0';
    if (!options.into && in.isfile(path)) {
        blocks.wipe();
        result.outputisinput = true;
        return false;
    }
    OutputFile own;
    OutputFile& out = options.into ? *options.into : own;
    if (!options.into && !openoutput(out, path, {.replace = options.replace, .mode = in.mode()}, result))
        return false;
    ChunkWriter writer(out, outbuf.get(), iobytes);
    const std::uint64_t total = static_cast<std::uint64_t>(shape.blocks * shape.blocksize);
    ProgressReport report(total);

    const DecipherTuning tuning = blocktuning();
    const int threads = blockthreads(tuning, shape.blocks, shape.blocks - 1);
    if (threads > 1) {
        if (!decipherthreaded(blockcipher, chaining == 1, threads, tuning, shape, reader, writer,
                              result.tagged ? &tag : nullptr, report, cipher, plain, result)) {
            blocks.wipe();
            explicit_bzero(outbuf.get(), iobytes);
            if (result.error == 0)
                result.error = ioerror(in, writer);
            return false; // the unnamed output goes with the writer
        }
    } else {
        const LoopEnd end = decipherserial(blockcipher, chaining == 1, shape, reader, writer,
                                           result.tagged ? &tag : nullptr, report, cipher, plain, blocks.c.get());
        if (end != LoopEnd::done) {
            blocks.wipe();
            explicit_bzero(outbuf.get(), iobytes);
            result.cancelled = end == LoopEnd::cancelled;
            if (end == LoopEnd::cutshort)
                couldnotdecipher();
            result.error = ioerror(in, writer);
            return false; // the unnamed output goes with the writer
        }
    }
    const bool flushed = writer.flush();
    blocks.wipe();
    explicit_bzero(outbuf.get(), iobytes);
    if (!flushed) {
        result.error = writer.error();
        return false;
    }
    if (!report.advance(total)) {
        result.cancelled = true;
        return false;
    }
    return publishchecked(out, tag, first.stored, result);
}

namespace {

// The round key of an in-memory service once its parameters and its data
// are accepted; null when they are refused or memory is short.
OwnedBytes memoryroundkey(const std::uint8_t* data, std::size_t size, const std::uint8_t* key, std::int32_t keylen,
                          std::int32_t rounds, std::int32_t mixpasses, std::int32_t n)
{
    static const char nopath[] = "";
    if (!parametersok(nopath, key, keylen, rounds, mixpasses, n) || (data == nullptr && size > 0) ||
        size > static_cast<std::size_t>(maxlength))
        return {};
    return bytmixmalloc(keylen, key, 6, n);
}

} // namespace

bool ciphbytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* key, std::int32_t keylen,
               std::int32_t rounds, std::int32_t mixpasses, std::int32_t n, std::int32_t chaining,
               std::vector<std::uint8_t>& out, CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    out.clear();
    const OwnedBytes roundkey = memoryroundkey(data, size, key, keylen, rounds, mixpasses, n);
    if (!roundkey)
        return false;
    const auto length = static_cast<std::int64_t>(size);
    const StreamShape shape(length, n);
    const std::int32_t blocksize = 2 * n;
    Blocks blocks(static_cast<std::size_t>(blocksize));
    if (!blocks.ok())
        return false;
    const auto total = static_cast<std::uint64_t>(shape.blocks * shape.blocksize);
    try {
        out.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ProgressReport report(total);

    const std::string header = headertext(length);
    const auto headerbytes = reinterpret_cast<const std::uint8_t*>(header.data());
    std::uint8_t tag[taglen];
    {
        FileTag first(key, static_cast<std::size_t>(keylen));
        first.add(headerbytes, header.size());
        first.add(data, size);
        first.finish(tag);
    }
    FileTag second(key, static_cast<std::size_t>(keylen));
    second.add(headerbytes, header.size());
    std::uint8_t field[tagfieldlen];
    tagfield(field, tag);

    const FeistelKey prepared(blocksize, keylen, key, mixpasses, n, roundkey.get());
    const BlockCipher cipher{blocksize, rounds, n, prepared};
    MemoryReader reader(data, size);
    MemoryWriter writer(out.data(), out.size());
    const LoopEnd end = encipherblocks(cipher, chaining == 1, shape, header, field, reader, writer, second, report,
                                       blocks.a.get(), blocks.b.get(), blocks.c.get());
    blocks.wipe();
    if (end != LoopEnd::done || !report.advance(total)) {
        result.cancelled = end == LoopEnd::cancelled || end == LoopEnd::done;
        out.clear();
        return false;
    }
    return true;
}

bool deciphbytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* key, std::int32_t keylen,
                 std::int32_t rounds, std::int32_t mixpasses, std::int32_t n, std::int32_t chaining,
                 SecretBytes& out, CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    out.clear();
    const OwnedBytes roundkey = memoryroundkey(data, size, key, keylen, rounds, mixpasses, n);
    if (!roundkey)
        return false;
    const std::int32_t blocksize = 2 * n;
    const std::int32_t back = -static_cast<std::int32_t>(static_cast<std::int8_t>(rounds));
    Blocks blocks(static_cast<std::size_t>(blocksize));
    if (!blocks.ok())
        return false;
    std::uint8_t* const cipher = blocks.a.get();
    std::uint8_t* const plain = blocks.b.get();
    const FeistelKey prepared(blocksize, keylen, key, mixpasses, n, roundkey.get());
    const BlockCipher blockcipher{blocksize, back, n, prepared};
    MemoryReader reader(data, size);
    FileTag tag(key, static_cast<std::size_t>(keylen));
    FirstBlock first;
    const LoopEnd opened = openstream(blockcipher, reader, static_cast<std::int64_t>(size), cipher, plain, tag, first);
    result.tagged = first.tagged;
    result.extra = first.extra;
    result.damaged = opened == LoopEnd::damaged;
    if (opened != LoopEnd::done) {
        blocks.wipe();
        return false;
    }
    const StreamShape& shape = first.shape;
    if (!out.assign(static_cast<std::size_t>(shape.blocks * shape.blocksize - shape.datastart))) {
        blocks.wipe();
        return false;
    }
    MemoryWriter writer(out.data(), out.size());
    ProgressReport report(static_cast<std::uint64_t>(shape.blocks * shape.blocksize));
    const LoopEnd end = decipherserial(blockcipher, chaining == 1, shape, reader, writer,
                                       result.tagged ? &tag : nullptr, report, cipher, plain, blocks.c.get());
    blocks.wipe();
    bool ok = end == LoopEnd::done && writer.filled() == out.size();
    result.cancelled = end == LoopEnd::cancelled;
    if (ok && result.tagged) {
        std::uint8_t actual[taglen];
        tag.finish(actual);
        result.damaged = !sametag(first.stored, actual);
        ok = !result.damaged;
    }
    if (!ok)
        out.clear();
    return ok;
}
