#include "cipher/feistel.h"

#include <algorithm>
#include <cstring>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "cipher/scratch.h"
#include "report/messages.h"

namespace {

// Longer blocks or keys go one call at a time (nothing in the system comes
// near it).
constexpr std::int32_t manylimit = 1 << 16;
// Blocks taken per turn: their work blocks go to bytmixtwinmany together.
constexpr std::int32_t manylanes = 2;

// The round function's work block for one half (as kbytmixx lays it out):
// the half plus the round key, the key, then position numbers.
void layout(std::uint8_t* w, std::int32_t size, const std::uint8_t* half, std::int32_t h,
            const std::uint8_t* key, std::int32_t klen, const std::uint8_t* rk, std::int32_t rklen)
{
    if (rk != nullptr && rklen != 0) {
        for (std::int32_t i = 0, r = 0; i < h; ++i) {
            w[i] = static_cast<std::uint8_t>(rk[r] + half[i]);
            if (++r == rklen)
                r = 0;
        }
    } else {
        std::memcpy(w, half, static_cast<std::size_t>(h));
    }
    if (klen > 0)
        std::memcpy(w + h, key, static_cast<std::size_t>(klen));
    for (std::int32_t i = h + klen; i < size; ++i)
        w[i] = static_cast<std::uint8_t>(i);
}

} // namespace

namespace {

// dofeistel with the round function f(half), which works on half of the
// (even) block.
template <class RoundFun>
bool feistel(std::int32_t size, const std::uint8_t* in, std::uint8_t* out, std::int32_t rounds, RoundFun&& f)
{
    if (size < 2) {
        shownews(tr(wxS("block too small")));
        return false;
    }
    if (size % 2 != 0) {
        shownews(tr(wxS("ERROR\nblocklen must be even!!!\n truncating!!")));
        --size;
    }
    const int count = static_cast<std::int8_t>(rounds);
    const std::size_t bytes = static_cast<std::size_t>(size);
    const std::size_t h = bytes / 2;

    MixScratch state(bytes);
    if (!state.ok())
        return false;
    std::uint8_t* s = state.data();
    std::memcpy(s, in, bytes);

    if (count == 0) {
        std::memmove(out, s, bytes);
        return true;
    }
    for (int r = 0; r < (count > 0 ? count : -count); ++r) {
        // Enciphering works on the right half, deciphering on the left one.
        const std::uint8_t* source = count > 0 ? s + h : s;
        const std::uint8_t* other = count > 0 ? s : s + h;
        std::uint8_t* mixed = count > 0 ? out + h : out;
        std::memcpy(out, source, h);
        std::memcpy(out + h, source, h);
        if (!f(mixed)) {
            shownews(tr(wxS("roundfun ERROR!")));
            return false;
        }
        for (std::size_t i = 0; i < h; ++i)
            mixed[i] ^= other[i];
        std::memcpy(s, out, bytes);
    }
    return true;
}

// The half length of a block of `size` bytes, as dofeistel takes it.
std::int32_t halfof(std::int32_t size) { return size < 2 ? 0 : size / 2; }

} // namespace

bool dofeistel(std::int32_t size, std::int32_t klen, const std::uint8_t* in, std::uint8_t* out,
               const std::uint8_t* key, std::int32_t rounds, std::int32_t mixrounds,
               std::int32_t rklen, const std::uint8_t* rk)
{
    const std::int32_t half = halfof(size);
    return feistel(size, in, out, rounds,
                   [&](std::uint8_t* h) { return roundfun(half, klen, h, key, mixrounds, rklen, rk); });
}

FeistelKey::FeistelKey(std::int32_t size, std::int32_t klen, const std::uint8_t* key, std::int32_t mixrounds,
                       std::int32_t rklen, const std::uint8_t* rk)
    : size_(size), f_(halfof(size), klen, key, mixrounds, rklen, rk)
{
}

bool FeistelKey::transform(const std::uint8_t* in, std::uint8_t* out, std::int32_t rounds) const
{
    return feistel(size_, in, out, rounds, f_);
}

bool dofeistelmany(std::int32_t count, std::int32_t size, std::int32_t klen, const std::uint8_t* const* in,
                   std::uint8_t* const* out, const std::uint8_t* key, std::int32_t rounds,
                   std::int32_t mixrounds, std::int32_t rklen, const std::uint8_t* rk)
{
    // Whatever would show a message, or could fail, goes one block at a
    // time, so that the messages come exactly as from separate calls.
    const bool plain = size >= 2 && size % 2 == 0 && size <= manylimit && klen >= 0 && klen <= manylimit &&
                       rklen >= 0;
    if (!plain || count < manylanes) {
        bool all = true;
        for (std::int32_t i = 0; i < count; ++i)
            all = dofeistel(size, klen, in[i], out[i], key, rounds, mixrounds, rklen, rk) && all;
        return all;
    }

    const int steps = static_cast<std::int8_t>(rounds);
    const std::int32_t h = size / 2;
    const std::int32_t worksize = std::max(roundfunminsize, h + klen);
    const auto bsize = static_cast<std::size_t>(size);
    const auto wsize = static_cast<std::size_t>(worksize);
    // Per lane: the state of the block and the round function's work block.
    ScratchBytes<4 * mixscratchsize> area(manylanes * (bsize + wsize));
    if (!area.ok())
        return false;
    std::uint8_t* states[manylanes];
    std::uint8_t* works[manylanes];
    for (std::int32_t g = 0; g < manylanes; ++g) {
        states[g] = area.data() + static_cast<std::size_t>(g) * (bsize + wsize);
        works[g] = states[g] + bsize;
    }

    for (std::int32_t i = 0; i < count;) {
        const std::int32_t lanes = std::min(manylanes, count - i);
        for (std::int32_t g = 0; g < lanes; ++g)
            std::memcpy(states[g], in[i + g], bsize);
        for (int r = 0; r < (steps > 0 ? steps : -steps); ++r) {
            // One round, as in dofeistel: enciphering maps (L, R) to
            // (R, L XOR F(R)), deciphering (L, R) to (F(L) XOR R, L).
            for (std::int32_t g = 0; g < lanes; ++g)
                layout(works[g], worksize, steps > 0 ? states[g] + h : states[g], h, key, klen, rk, rklen);
            if (!bytmixtwinmany(worksize, works, lanes, mixrounds))
                return false; // cannot happen: the work blocks have 20 bytes or more
            for (std::int32_t g = 0; g < lanes; ++g) {
                std::uint8_t* s = states[g];
                const std::uint8_t* f = works[g] + klen / 2;
                if (steps > 0) {
                    for (std::int32_t b = 0; b < h; ++b) {
                        const std::uint8_t left = s[b];
                        s[b] = s[h + b];
                        s[h + b] = static_cast<std::uint8_t>(left ^ f[b]);
                    }
                } else {
                    for (std::int32_t b = 0; b < h; ++b) {
                        const std::uint8_t right = s[h + b];
                        s[h + b] = s[b];
                        s[b] = static_cast<std::uint8_t>(f[b] ^ right);
                    }
                }
            }
        }
        for (std::int32_t g = 0; g < lanes; ++g)
            std::memcpy(out[i + g], states[g], bsize);
        i += lanes;
    }
    return true;
}
