#include "files/hybridfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

#include "cipher/feistel.h"
#include "files/blockworkers.h"
#include "files/chunkio.h"
#include "files/streamparts.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "longnumber/seed.h"
#include "longnumber/stir.h"
#include "numtheory/expmod.h"
#include "report/messages.h"

namespace {

using namespace streamparts;

// The longest file key: the block size limit of a key record.
constexpr std::uint32_t maxfilekey = 0xFFFF;

const char keyprefix[] = "rsa:";
const char bodyprefix[] = "siz:";
const char outputsuffix[] = "_rsa";

// A round count whose low byte is 0, or no mixing rounds, would leave the
// data in clear.
bool parametersok(const char* path, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n)
{
    return n > 25 && n <= maxhalfblock && path != nullptr && static_cast<std::int8_t>(rounds) != 0 &&
           mixrounds >= 1;
}

// Clears a buffer that held clear text or key bytes when it goes.
struct Wipe {
    std::uint8_t* data;
    std::size_t size;
    ~Wipe()
    {
        if (data)
            explicit_bzero(data, size);
    }
};

// The seed number is shared by every hybrid encipherment of the process.
std::mutex seedlock;

HybridDrawHook& drawhook()
{
    static HybridDrawHook hook;
    return hook;
}

// key := `length` bytes from the seed number, freshened from the system's
// random source first. False when the seed cannot be used or the random
// source fails.
bool drawfilekey(std::uint8_t* key, std::uint32_t length)
{
    if (const HybridDrawHook& hook = drawhook()) {
        hook(key, length);
        return true;
    }
    const std::lock_guard<std::mutex> hold(seedlock);
    // A program without the window has not loaded the seed yet.
    if (recount(seednum, true) < 2 && (!loadseed() || recount(seednum, true) < 2))
        return false;
    if (!mixsystemrandom(seednum) || stirnum(seednum, 1, 0) != 1)
        return false;
    const std::uint32_t size = seednum.size;
    for (std::uint32_t i = 0; i < length; ++i) {
        key[i] = seednum.digits[i % size];
        if (i == size && stirnum(seednum, 1, 0) != 1)
            return false;
    }
    return true;
}

// The generator of a body's filler, seeded from the system's random source
// or, while a test holds the draws, from its hook.
std::mt19937 bodyfiller()
{
    const HybridDrawHook& hook = drawhook();
    if (!hook)
        return fillergenerator();
    std::uint32_t seed[8];
    hook(reinterpret_cast<std::uint8_t*>(seed), sizeof seed);
    return fillergenerator(seed);
}

// The length of the file key for `key`: its blosiz, or for a record without
// one the longest the modulus allows (its used length less one, as a key
// pair's constructor sets it). 0 when the key cannot carry a file key: a
// modulus of fewer than 2 bytes (no number below it has a byte to spare), a
// blosiz above that limit (the key's number could reach the modulus and not
// come back), or an exponent below 2 (the key would stand in clear).
std::uint32_t filekeylength(rsakey& key)
{
    const std::uint32_t used = recount(key.n, true);
    if (used < 2)
        return 0;
    const std::uint32_t limit = std::min(used - 1, maxfilekey);
    const std::uint32_t length = key.blosiz == 0 ? limit : key.blosiz;
    if (length > limit)
        return 0;
    recount(key.e, true);
    if (key.e.used == 0 || (key.e.used == 1 && key.e.digits[0] == 1))
        return 0;
    return length;
}

// The number of the file key raised to the public exponent.
using KeyPower = void (*)(longnumber& s, rsakey& key);

void pairpower(longnumber& s, rsakey& key)
{
    if (key.state == 3) {
        LocalCrt ctx(s, key.p, key.q);
        crtpow(ctx, key.e);
        crtjoin(ctx, s);
    } else {
        expmodul(s, key.e, key.n);
    }
}

void publicpower(longnumber& s, rsakey& key) { expmodul(s, key.e, key.n); }

void feistelerror()
{
    std::printf("Error in dofeistel");
    std::fflush(stdout);
}

// False, after "Error in dofeistel" on standard output, when the block
// transform failed.
bool transform(std::int32_t blocksize, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* filekey,
               std::uint32_t keylen, std::int32_t rounds, std::int32_t mixrounds)
{
    if (dofeistel(blocksize, static_cast<std::int32_t>(keylen), in, out, filekey, rounds, mixrounds, 0, nullptr))
        return true;
    feistelerror();
    return false;
}

// What the body's block transform needs besides the blocks.
struct BodyCipher {
    std::int32_t blocksize;
    const std::uint8_t* filekey;
    std::uint32_t keylen;
    std::int32_t rounds;
    std::int32_t mixrounds;

    // `count` blocks in a row, on a worker: a block whose transform failed
    // is told to `failed`, and shown later in its place.
    void run(const std::uint8_t* in, std::uint8_t* out, std::size_t count, const BlockRunFailed& failed) const
    {
        const auto bsize = static_cast<std::size_t>(blocksize);
        for (std::size_t i = 0; i < count; ++i)
            if (!dofeistel(blocksize, static_cast<std::int32_t>(keylen), in + i * bsize, out + i * bsize, filekey,
                           rounds, mixrounds, 0, nullptr))
                failed(i);
    }
};

// The road of the body's blocks `first` to N - 1 through the workers; the
// caller gives it its fill and drain.
BlockRoad bodyroad(const BodyCipher& body, const StreamShape& shape, std::int64_t first, int threads,
                   const DecipherTuning& tuning)
{
    BlockRoad road;
    road.blocksize = static_cast<std::size_t>(body.blocksize);
    road.first = first;
    road.last = shape.blocks;
    road.streamblocks = shape.blocks;
    road.threads = threads;
    road.tuning = tuning;
    road.transform = [&body](const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                             const BlockRunFailed& failed) { body.run(in, out, count, failed); };
    road.failure = feistelerror;
    road.stoponfailure = true; // as the single-threaded loops stop there
    return road;
}

// What a road's end tells `result`, for the ends that have a reason of
// their own; false for every end but done.
bool roadresult(RoadEnd end, CipherOutcome& result)
{
    if (end == RoadEnd::cancelled)
        result.cancelled = true;
    else if (end == RoadEnd::nomemory)
        result.error = ENOMEM;
    else if (end == RoadEnd::nothreads)
        result.error = EAGAIN;
    return end == RoadEnd::done;
}

// k from the key header "rsa:" + white space + an optionally signed decimal
// + white space + ":", read from the start of the file. -1 when the header
// is not there or k is not from 1 to `limit`, -2 on a read error.
std::int64_t keyheader(ChunkReader& reader, std::int64_t limit)
{
    bool failed = false;
    auto next = [&] {
        const int c = reader.get();
        failed = failed || c == -2;
        return c;
    };
    auto refused = [&] { return failed ? std::int64_t{-2} : std::int64_t{-1}; };
    for (const char* p = keyprefix; *p; ++p)
        if (next() != static_cast<unsigned char>(*p))
            return refused();
    int c = next();
    while (iswhite(c))
        c = next();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next();
    }
    if (c < '0' || c > '9')
        return refused();
    std::int64_t value = 0;
    for (; c >= '0' && c <= '9'; c = next()) {
        value = value * 10 + (c - '0');
        if (value > limit)
            return refused();
    }
    while (iswhite(c))
        c = next();
    if (c != ':' || negative || value < 1)
        return refused();
    return value;
}

// Everything of an encipherment but the power that hides the file key.
bool encipherhybrid(char* path, rsakey& key, KeyPower power, std::int32_t rounds, std::int32_t mixrounds,
                    std::int32_t n, const CipherOptions& options, CipherOutcome& result)
{
    if (!parametersok(path, rounds, mixrounds, n))
        return false;
    const std::size_t pathlen = strnlen(path, pathbuffersize);
    if (pathlen + sizeof outputsuffix > pathbuffersize) // the suffix and the terminator must fit
        return false;
    const std::uint32_t keylen = filekeylength(key);
    if (keylen == 0) {
        shownews(tr(wxS("unusable key: nothing written")));
        return false;
    }

    InputFile in;
    if (!in.open(std::string(path, pathlen))) {
        result.error = in.error();
        return false;
    }
    result.source = in.identity();
    std::memcpy(path + pathlen, outputsuffix, sizeof outputsuffix);
    // The length goes into the body's first block: an input without one (a
    // pipe, an endless device) cannot be enciphered.
    if (!in.countable())
        return false;
    const std::int64_t length = in.length();
    if (length < 0 || length > maxlength) {
        result.error = in.error();
        return false;
    }

    const StreamShape shape(length, n);
    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    const std::size_t outcapacity = std::max<std::size_t>(1, iobytes / bsize) * bsize;
    auto plain = allocate(bsize), inbuf = allocate(iobytes), outbuf = allocate(outcapacity),
         filekey = allocate(keylen);
    if (!plain || !inbuf || !outbuf || !filekey) {
        result.error = ENOMEM;
        return false;
    }
    const Wipe wipeplain{plain.get(), bsize}, wipein{inbuf.get(), iobytes}, wipekey{filekey.get(), keylen};

    OutputFile own;
    OutputFile* const output = streamparts::serviceoutput(options, in, path, own, result);
    if (!output)
        return false;
    OutputFile& out = *output;
    const auto written = [&](const void* data, std::size_t size) {
        if (out.write(data, size))
            return true;
        result.error = errno;
        return false;
    };

    // The file key, and its number hidden under the key.
    if (!drawfilekey(filekey.get(), keylen))
        return false;
    LocalNum hidden(8);
    if (!frombytes(hidden, filekey.get(), keylen))
        return false;
    power(hidden, key);
    if (!trimnum(hidden))
        return false;
    char keyhead[32];
    const int headlen = std::snprintf(keyhead, sizeof keyhead, "rsa: %d :", static_cast<int>(hidden->size));
    if (!written(keyhead, static_cast<std::size_t>(headlen)) || !written(hidden->digits, hidden->size))
        return false;

    const std::uint64_t total = static_cast<std::uint64_t>(shape.total());
    ProgressReport report(total);

    // First reading: the tag, which goes into the first block before any
    // data. The second reading below must give the same bytes.
    std::string header = bodyprefix + std::to_string(length) + " ";
    header.push_back('\0');
    const auto headerbytes = reinterpret_cast<const std::uint8_t*>(header.data());
    std::uint8_t tag[taglen];
    {
        FileTag first(filekey.get(), keylen);
        first.add(headerbytes, header.size());
        if (!taginput(in, inbuf.get(), iobytes, length, first, report, result))
            return false;
        first.finish(tag);
    }
    FileTag second(filekey.get(), keylen);
    second.add(headerbytes, header.size());

    // The first block: header, marker and tag, then random filler.
    std::uint8_t field[tagfieldlen];
    std::memcpy(field, tagmarker, tagmarkerlen);
    std::memcpy(field + tagmarkerlen, tag, taglen);
    std::mt19937 filler = bodyfiller();
    ChunkReader reader(in, inbuf.get(), iobytes);

    const BodyCipher body{blocksize, filekey.get(), keylen, rounds, mixrounds};
    const auto plainof = [&](std::int64_t k, std::uint8_t* p) {
        const Take took = plainblock(shape, k, header, field, filler, reader, second, p);
        if (took == Take::whole)
            return true;
        result.changed = took == Take::changed;
        result.error = in.error();
        return false;
    };
    const DecipherTuning tuning = blocktuning();
    const int threads = blockthreads(tuning, shape.blocks, shape.blocks);
    std::size_t outfill = 0;
    if (threads > 1) {
        if (!report.advance(0)) {
            result.cancelled = true;
            return false;
        }
        BlockRoad road = bodyroad(body, shape, 0, threads, tuning);
        road.fill = [&](std::uint8_t* dst, std::int64_t first, std::int64_t count) {
            for (std::int64_t i = 0; i < count; ++i)
                if (!plainof(first + i, dst + static_cast<std::size_t>(i) * bsize))
                    return i;
            return count;
        };
        road.drain = [&](const std::uint8_t* src, std::int64_t, std::int64_t count) {
            return written(src, static_cast<std::size_t>(count) * bsize);
        };
        if (!roadresult(runblocks(road, report), result))
            return false;
    } else {
        // One block after the other: the referee of the threaded road.
        for (std::int64_t k = 0; k < shape.blocks; ++k) {
            if (!report.advance(static_cast<std::uint64_t>(k * shape.blocksize))) {
                result.cancelled = true;
                return false;
            }
            std::uint8_t* p = plain.get();
            if (!plainof(k, p))
                return false;
            std::uint8_t* c = outbuf.get() + outfill;
            if (!transform(blocksize, p, c, filekey.get(), keylen, rounds, mixrounds))
                return false;
            outfill += bsize;
            if (outfill == outcapacity) {
                if (!written(outbuf.get(), outfill))
                    return false;
                outfill = 0;
            }
        }
    }
    if (const Take end = inputend(reader); end != Take::whole) {
        result.changed = end == Take::changed;
        result.error = in.error();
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
    if (outfill > 0 && !written(outbuf.get(), outfill))
        return false;
    return commitoutput(out, result);
}

} // namespace

bool ciphrsa(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
             const CipherOptions& options, CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    if (key.state != 2 && key.state != 3) {
        shownews(tr(wxS("warning!\n unable to rsa-decipher \n with incomplete keyset!")));
        if (key.state == 0)
            shownews(tr(wxS("warning , untested keyset!")));
        return false;
    }
    return encipherhybrid(path, key, pairpower, rounds, mixrounds, n, options, result);
}

bool ciphrsapub(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
                const CipherOptions& options, CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    if (key.state < 1 || key.state > 3) {
        shownews(tr(wxS("warning , untested keyset!")));
        return false;
    }
    return encipherhybrid(path, key, publicpower, rounds, mixrounds, n, options, result);
}

bool deciphrsa(char* path, rsakey& key, std::int32_t rounds, std::int32_t mixrounds, std::int32_t n,
               const CipherOptions& options, CipherOutcome* outcome)
{
    CipherOutcome local;
    CipherOutcome& result = outcome ? *outcome : local;
    result = {};
    if (!parametersok(path, rounds, mixrounds, n))
        return false;
    if (key.state != 2 && key.state != 3) {
        shownews(tr(wxS("cannot decipher, unknown private key!")));
        return false;
    }
    const std::size_t pathlen = strnlen(path, pathbuffersize);
    if (pathlen == pathbuffersize || pathlen < 3)
        return false;

    InputFile in;
    const std::string inputname(path, pathlen);
    if (!in.openfile(inputname, true)) {
        result.error = in.error();
        return false;
    }
    result.source = in.identity();
    path[pathlen - 3] = 'p';
    path[pathlen - 2] = '\0';

    const std::int32_t blocksize = 2 * n;
    const std::size_t bsize = static_cast<std::size_t>(blocksize);
    auto cipher = allocate(bsize), plain = allocate(bsize), inbuf = allocate(iobytes), outbuf = allocate(iobytes);
    if (!cipher || !plain || !inbuf || !outbuf) {
        result.error = ENOMEM;
        return false;
    }
    const Wipe wipeplain{plain.get(), bsize}, wipeout{outbuf.get(), iobytes};
    ChunkReader reader(in, inbuf.get(), iobytes);
    const std::int64_t size = in.regularsize();

    // The key header and the hidden file key. Every number below the modulus
    // fits in its used length and the zero byte on top.
    const std::int64_t klimit = static_cast<std::int64_t>(recount(key.n, true)) + 1;
    const std::int64_t k = keyheader(reader, klimit);
    const std::uint32_t keylen = filekeylength(key);
    if (k == -2) {
        result.error = in.error();
        return false;
    }
    if (k < 0 || keylen == 0 || (size >= 0 && static_cast<std::int64_t>(reader.consumed()) + k > size)) {
        couldnotdecipher();
        return false;
    }
    LocalNum hidden(static_cast<std::uint32_t>(k));
    if (hidden->size != static_cast<std::uint32_t>(k)) {
        result.error = ENOMEM;
        return false;
    }
    const std::int64_t gotkey = reader.take(hidden->digits, static_cast<std::size_t>(k));
    if (gotkey < 0) {
        result.error = in.error();
        return false;
    }
    if (gotkey < k) {
        couldnotdecipher();
        return false;
    }
    hidden->counted = 0;
    recount(hidden);
    if (key.state == 3) {
        LocalCrt ctx(hidden, key.p, key.q);
        crtpow(ctx, key.d);
        crtjoin(ctx, hidden);
    } else {
        expmodul(hidden, key.d, key.n);
    }
    // The file key is the first blosiz digit bytes of the number; a key whose
    // top bytes were zero comes back shorter, and its missing bytes are zero.
    auto filekey = allocate(keylen);
    if (!filekey) {
        result.error = ENOMEM;
        return false;
    }
    const Wipe wipekey{filekey.get(), keylen};
    std::memset(filekey.get(), 0, keylen);
    std::memcpy(filekey.get(), hidden->digits, std::min(keylen, hidden->size));
    explicit_bzero(hidden->digits, hidden->size);

    // Body block 0; its header gives the length.
    const std::uint64_t bodystart = reader.consumed();
    const std::int64_t got = reader.take(cipher.get(), bsize);
    if (got < 0) {
        result.error = in.error();
        return false;
    }
    if (got < blocksize) {
        couldnotdecipher();
        return false;
    }
    if (!transform(blocksize, cipher.get(), plain.get(), filekey.get(), keylen, rounds, mixrounds))
        return false;
    std::size_t digitsend = 0;
    const std::int64_t length = headerlength(plain.get(), bsize, bodyprefix, digitsend);
    if (length < 0) {
        couldnotdecipher(); // a wrong key, or not a hybrid file
        return false;
    }
    const StreamShape shape(length, n);
    if (size >= 0 && size - static_cast<std::int64_t>(bodystart) < shape.total()) {
        couldnotdecipher(); // cut short: the data that the header promises is not there
        return false;
    }

    // The filler begins after the blank and the zero byte behind the digits;
    // a tagged file has its marker and tag there, in front of the data.
    const std::size_t fillerstart = digitsend + 2;
    result.tagged = static_cast<std::int64_t>(fillerstart + tagfieldlen) <= std::min(shape.datastart, shape.blocksize) &&
                    plain[digitsend] == ' ' && plain[digitsend + 1] == 0 &&
                    std::memcmp(plain.get() + fillerstart, tagmarker, tagmarkerlen) == 0;
    FileTag tag(filekey.get(), keylen);
    std::uint8_t stored[taglen] = {};
    if (result.tagged) {
        tag.add(plain.get(), fillerstart);
        std::memcpy(stored, plain.get() + fillerstart + tagmarkerlen, taglen);
    }
    if (size >= 0)
        result.extra = size - static_cast<std::int64_t>(bodystart) - shape.total();
    if (result.tagged && result.extra > 0) { // bytes appended: not the file that was written
        result.damaged = true;
        couldnotdecipher();
        return false;
    }

    OutputFile own;
    OutputFile* const output = streamparts::serviceoutput(options, in, path, own, result);
    if (!output)
        return false;
    OutputFile& out = *output;
    ChunkWriter writer(out, outbuf.get(), iobytes);
    const std::uint64_t total = static_cast<std::uint64_t>(shape.total());
    ProgressReport report(total);

    FileTag* const tagging = result.tagged ? &tag : nullptr;
    const DecipherTuning tuning = blocktuning();
    const int threads = blockthreads(tuning, shape.blocks, shape.blocks - 1);
    if (threads > 1) {
        if (!report.advance(0)) {
            result.cancelled = true;
            return false;
        }
        if (!putdata(shape, plain.get(), 0, 1, tagging, writer)) {
            result.error = writer.error();
            return false;
        }
        const BodyCipher body{blocksize, filekey.get(), keylen, rounds, mixrounds};
        BlockRoad road = bodyroad(body, shape, 1, threads, tuning);
        road.readsfirst = true;
        bool readfailed = false;
        road.fill = readblocks(reader, bsize, readfailed);
        road.drain = [&](const std::uint8_t* src, std::int64_t first, std::int64_t count) {
            return putdata(shape, src, first, count, tagging, writer);
        };
        const RoadEnd end = runblocks(road, report);
        if (!roadresult(end, result)) {
            if (end == RoadEnd::drainfailed)
                result.error = writer.error();
            else if (end == RoadEnd::fillfailed && readfailed)
                result.error = in.error();
            else if (end == RoadEnd::fillfailed) // an input that is not a regular file ended early
                couldnotdecipher();
            return false; // the unnamed output goes with the writer
        }
    } else {
        // One block after the other: the referee of the threaded road.
        for (std::int64_t b = 0;;) {
            const std::int64_t start = b * shape.blocksize;
            if (!report.advance(static_cast<std::uint64_t>(start))) {
                result.cancelled = true;
                return false; // the unnamed output goes with the writer
            }
            if (!putdata(shape, plain.get(), b, 1, tagging, writer)) {
                result.error = writer.error();
                return false;
            }
            if (++b == shape.blocks)
                break;
            const std::int64_t more = reader.take(cipher.get(), bsize);
            if (more < 0) {
                result.error = in.error();
                return false;
            }
            if (more < blocksize) { // an input that is not a regular file ended early
                couldnotdecipher();
                return false;
            }
            if (!transform(blocksize, cipher.get(), plain.get(), filekey.get(), keylen, rounds, mixrounds))
                return false;
        }
    }
    if (!writer.flush()) {
        result.error = writer.error();
        return false;
    }
    if (!report.advance(total)) {
        result.cancelled = true;
        return false;
    }
    return publishchecked(out, tag, stored, result);
}

HybridDrawHook sethybriddrawhook(HybridDrawHook hook)
{
    HybridDrawHook previous = std::move(drawhook());
    drawhook() = std::move(hook);
    return previous;
}
