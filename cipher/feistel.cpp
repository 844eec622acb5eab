#include "cipher/feistel.h"

#include <cstring>

#include "cipher/keyedmix.h"
#include "cipher/scratch.h"
#include "report/messages.h"

bool dofeistel(std::int32_t size, std::int32_t klen, const std::uint8_t* in, std::uint8_t* out,
               const std::uint8_t* key, std::int32_t rounds, std::int32_t mixrounds,
               std::int32_t rklen, const std::uint8_t* rk)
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
    const std::int32_t half = size / 2;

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
        if (!roundfun(half, klen, mixed, key, mixrounds, rklen, rk)) {
            shownews(tr(wxS("roundfun ERROR!")));
            return false;
        }
        for (std::size_t i = 0; i < h; ++i)
            mixed[i] ^= other[i];
        std::memcpy(s, out, bytes);
    }
    return true;
}
