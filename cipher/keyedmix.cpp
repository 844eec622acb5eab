/*
 * Mixes data with a key by laying both out in one scratch buffer and running the unkeyed
 * bytmixtwin over it. The keyed mix behind the block cipher joins half block, key and filler,
 * mixes them and cuts out a window; RoundFunction gives the same bytes with the parts that do not
 * depend on the half built beforehand. The xormix family first derives a key block as long as the
 * data, then mixes the XOR of the two. A refused or failed call shows a message and leaves the
 * caller's output buffer unwritten.
 */
#include "cipher/keyedmix.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cipher/bytemix.h"
#include "cipher/scratch.h"
#include "report/messages.h"

namespace {

// The work-block size of kbytmixx, or -1 for settings it refuses.
std::int32_t worksize(std::int32_t n, std::int32_t klen, std::int32_t minsize, std::int32_t rklen)
{
    // Summed in 64 bits because two large int32 lengths could overflow before the range test sees
    // them.
    const std::int64_t total = static_cast<std::int64_t>(n) + klen;
    if (n < 0 || klen < 0 || minsize < 0 || rklen < 0 || total > INT32_MAX)
        return -1;
    return std::max(minsize, static_cast<std::int32_t>(total));
}

void expansionfailed() { shownews(tr(wxS("error in bytmixmalloc"))); }
void keyedmixfailed() { shownews(tr(wxS("warning, something wrong in kbytmixx"))); }

// bytmixtwin(n, src, dst, rounds), by `prepared` when it is made for n.
bool twin(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds,
          const TwinMix* prepared)
{
    // A TwinMix serves only the length it was made for. Another length, or no TwinMix, takes the
    // plain call, which gives the same bytes and also refuses a negative n.
    if (prepared == nullptr || prepared->length() != n || n < 0)
        return bytmixtwin(n, src, dst, rounds);
    // mix works in place, so the input has to be in dst first; memmove allows the two to overlap.
    if (n > 0 && dst != src)
        std::memmove(dst, src, static_cast<std::size_t>(n));
    return prepared->mix(dst, rounds);
}

// buf := the n key bytes repeated cyclically to m bytes (m >= n >= 1).
void repeatkey(std::uint8_t* buf, std::int32_t m, const std::uint8_t* key, std::int32_t n)
{
    const std::int32_t first = std::min(m, n);
    std::memcpy(buf, key, static_cast<std::size_t>(first));
    // Each byte copies the one n places back, which may itself be a copy: with n = 3, buf[7] comes
    // from buf[4], which came from buf[1].
    for (std::int32_t i = first; i < m; ++i)
        buf[i] = buf[i - n];
}

} // namespace

OwnedBytes bytmixmalloc(std::int32_t n, const std::uint8_t* src, std::int32_t rounds,
                        std::int32_t outlen)
{
    // An empty key cannot be repeated; the callers refuse it first.
    if (n < 1 || src == nullptr || outlen < 0) {
        expansionfailed();
        return nullptr;
    }
    // The whole key takes part even when the caller wants less, so the block has max(outlen, n)
    // bytes: n = 40 and outlen = 16 yield 40 mixed bytes, not 16.
    const std::int32_t m = std::max(outlen, n);
    OwnedBytes block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(m)]);
    if (!block) {
        expansionfailed();
        return nullptr;
    }
    repeatkey(block.get(), m, src, n);
    if (!bytmixtwin(m, block.get(), block.get(), rounds)) {
        expansionfailed();
        return nullptr;
    }
    return block;
}

bool kbytmixx(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t klen,
              const std::uint8_t* key, std::int32_t rounds, std::int32_t minsize, std::int32_t rklen,
              const std::uint8_t* rk)
{
    const std::int32_t size = worksize(n, klen, minsize, rklen);
    // Tested before the scratch is made, since -1 cast to size_t would ask for an enormous buffer.
    if (size < 0) {
        keyedmixfailed();
        return false;
    }
    MixScratch scratch(static_cast<std::size_t>(size));
    if (!scratch.ok()) {
        keyedmixfailed();
        return false;
    }
    std::uint8_t* w = scratch.data();

    // The round key is added modulo 256 and starts over after rklen bytes: with rklen = 4, byte 5
    // gets rk[1]. A null or empty round key leaves the data as it is.
    if (rk != nullptr && rklen != 0) {
        for (std::int32_t i = 0, r = 0; i < n; ++i) {
            w[i] = static_cast<std::uint8_t>(rk[r] + src[i]);
            if (++r == rklen)
                r = 0;
        }
    } else if (n > 0) {
        std::memcpy(w, src, static_cast<std::size_t>(n));
    }
    if (klen > 0)
        std::memcpy(w + n, key, static_cast<std::size_t>(klen));
    // Filler up to minsize holds the low byte of its own position in the work block, so it depends
    // on n + klen and not on the data.
    for (std::int32_t i = n + klen; i < size; ++i)
        w[i] = static_cast<std::uint8_t>(i);

    if (!bytmixtwin(size, w, w, rounds)) {
        keyedmixfailed();
        return false;
    }
    // The window starts klen / 2 bytes in, so it drops bytes from both ends: n = 8 and klen = 6
    // return positions 3 to 10 of the mixed block. It always fits, because size is at least n +
    // klen.
    if (n > 0)
        std::memmove(dst, w + klen / 2, static_cast<std::size_t>(n));
    return true;
}

bool roundfun(std::int32_t n, std::int32_t klen, std::uint8_t* half, const std::uint8_t* key,
              std::int32_t rounds, std::int32_t rklen, const std::uint8_t* rk)
{
    // kbytmixx takes its whole input into the work block before it writes, so
    // the half can be its own output; the key is only read.
    return kbytmixx(n, half, half, klen, key, rounds, roundfunminsize, rklen, rk);
}

namespace {

bool makexormixkey(std::int32_t size, std::int32_t klen, const std::uint8_t* kbytes, std::uint8_t* keyblock,
                   const TwinMix* prepared)
{
    // klen must be at least 1, as it is the divisor in the repetition below.
    if (size < 0 || klen < 1 || kbytes == nullptr) {
        keyedmixfailed();
        return false;
    }
    std::uint8_t* k = keyblock;
    // A key shorter than the block is repeated and XORed with the position. i % klen stays inside
    // the first klen bytes, which are unaltered: with klen = 3, k[7] is k[1] ^ 7. A key of exactly
    // size bytes takes the mixing route instead, where klen = 1 fails because one byte cannot be
    // mixed.
    if (klen < size) {
        std::memcpy(k, kbytes, static_cast<std::size_t>(klen));
        for (std::int32_t i = klen; i < size; ++i)
            k[i] = static_cast<std::uint8_t>(k[i % klen] ^ static_cast<std::uint8_t>(i));
        return true;
    }
    // The one-round key expansion of a chain value at least as long as the
    // block: the value is mixed whole (no repetition) and cut to size.
    MixScratch expanded(static_cast<std::size_t>(klen));
    if (!expanded.ok() || !twin(klen, kbytes, expanded.data(), 1, prepared)) {
        expansionfailed();
        return false;
    }
    if (size > 0)
        std::memcpy(k, expanded.data(), static_cast<std::size_t>(size));
    return true;
}

bool mixxormixwith(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst, const std::uint8_t* keyblock,
                   std::int32_t rounds, const TwinMix* prepared)
{
    MixScratch work(static_cast<std::size_t>(size < 0 ? 0 : size));
    if (size < 0 || !work.ok()) {
        keyedmixfailed();
        return false;
    }
    std::uint8_t* w = work.data();
    for (std::int32_t i = 0; i < size; ++i)
        w[i] = keyblock[i] ^ data[i];
    // Mixed in place and copied out only on success, so a failure leaves dst
    // as it was.
    if (!twin(size, w, w, rounds, prepared)) {
        keyedmixfailed();
        return false;
    }
    if (size > 0)
        std::memmove(dst, w, static_cast<std::size_t>(size));
    return true;
}

} // namespace

bool xormixkey(std::int32_t size, std::int32_t klen, const std::uint8_t* kbytes,
               std::uint8_t* keyblock)
{
    return makexormixkey(size, klen, kbytes, keyblock, nullptr);
}

bool xormixkey(std::int32_t size, std::int32_t klen, const std::uint8_t* kbytes, std::uint8_t* keyblock,
               const TwinMix& prepared)
{
    return makexormixkey(size, klen, kbytes, keyblock, &prepared);
}

bool xormixwith(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst,
                const std::uint8_t* keyblock, std::int32_t rounds)
{
    return mixxormixwith(size, data, dst, keyblock, rounds, nullptr);
}

bool xormixwith(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst, const std::uint8_t* keyblock,
                std::int32_t rounds, const TwinMix& prepared)
{
    return mixxormixwith(size, data, dst, keyblock, rounds, &prepared);
}

bool xormix(std::int32_t size, const std::uint8_t* data, std::uint8_t* dst, std::int32_t klen,
            const std::uint8_t* kbytes, std::int32_t rounds)
{
    // A negative size gets an empty block here and is refused by xormixkey.
    MixScratch keyblock(static_cast<std::size_t>(size < 0 ? 0 : size));
    if (!keyblock.ok()) {
        keyedmixfailed();
        return false;
    }
    // The && stops after a failed key block, so only that step's message is shown and the
    // uninitialised block is never mixed.
    return xormixkey(size, klen, kbytes, keyblock.data())
        && xormixwith(size, data, dst, keyblock.data(), rounds);
}

// size_ must be declared ahead of mix_ in the class: members are initialised in declaration order,
// and mix_ is built from size_.
RoundFunction::RoundFunction(std::int32_t n, std::int32_t klen, const std::uint8_t* key, std::int32_t rounds,
                             std::int32_t rklen, const std::uint8_t* rk)
    : n_(n), klen_(klen), rounds_(rounds), rklen_(rklen), key_(key), rk_(rk),
      size_(worksize(n, klen, roundfunminsize, rklen)), mix_(size_)
{
    // Leaves prepared_ unset, which sends later calls through roundfun.
    if (size_ < 0 || (klen > 0 && key == nullptr))
        return;
    add_.assign(static_cast<std::size_t>(n), 0);
    // Unrolls the repeating round key to n bytes. Without one add_ stays zero, so the addition in
    // operator() needs no special case.
    if (rk != nullptr && rklen != 0)
        for (std::int32_t i = 0; i < n; ++i)
            add_[static_cast<std::size_t>(i)] = rk[i % rklen];
    tail_.resize(static_cast<std::size_t>(size_ - n));
    if (klen > 0)
        std::memcpy(tail_.data(), key, static_cast<std::size_t>(klen));
    // The index is relative to the tail but the value is the position in the whole work block, as
    // in kbytmixx: with n = 8 and klen = 4, the first filler byte is tail_[4] = 12.
    for (std::int32_t i = n + klen; i < size_; ++i)
        tail_[static_cast<std::size_t>(i - n)] = static_cast<std::uint8_t>(i);
    prepared_ = true;
}

bool RoundFunction::operator()(std::uint8_t* half) const
{
    // Settings refused by the constructor are refused again by roundfun, which shows the message
    // on every call instead of once at construction.
    if (!prepared_)
        return roundfun(n_, klen_, half, key_, rounds_, rklen_, rk_);
    MixScratch scratch(static_cast<std::size_t>(size_));
    if (!scratch.ok()) {
        keyedmixfailed();
        return false;
    }
    std::uint8_t* w = scratch.data();
    const auto n = static_cast<std::size_t>(n_);
    const std::uint8_t* add = add_.data();
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<std::uint8_t>(add[i] + half[i]);
    if (!tail_.empty())
        std::memcpy(w + n, tail_.data(), tail_.size());
    if (!mix_.mix(w, rounds_)) {
        keyedmixfailed();
        return false;
    }
    // Must stay the same window as in kbytmixx, or prepared and unprepared calls would encipher
    // differently.
    if (n > 0)
        std::memmove(half, w + klen_ / 2, n);
    return true;
}
