// Padding and unpadding of a longnumber in blocks for the RSA transforms.
#include "publickey/padding.h"

#include <cstdlib>

#include "report/messages.h"

namespace {

constexpr std::uint32_t headerbytes = 4;

void fillrandom(std::uint8_t* bytes, std::uint64_t count)
{
    for (std::uint64_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::rand() & 0xFF);
}

// No payload byte fits beside the header and the padding.
bool toomuchpadding(std::uint32_t L, std::uint32_t P)
{
    return static_cast<std::uint64_t>(P) + headerbytes + 1 > L;
}

} // namespace

int pad_rsa(longnumber& x, std::uint32_t L, std::uint32_t P)
{
    if (toomuchpadding(L, P)) {
        shownews(tr(wxS("too much padding error! \n nothing left for codin!")));
        return -1;
    }
    trimnum(x);
    const std::uint32_t u = x.used;
    const std::uint32_t D = L - P;
    const std::uint64_t blocks = (static_cast<std::uint64_t>(u) + headerbytes + D - 1) / D;
    const std::uint64_t total = blocks * L;
    if (total > 0xFFFFFFFFu) {
        shownews(tr(wxS("resize error")));
        return -1;
    }
    LocalNum padded(8);
    if (!resize(padded, static_cast<std::uint32_t>(total), false))
        return -1;
    std::uint8_t* out = padded->digits;
    storeword(out, u);

    // The header leaves the first block with at least one payload byte
    // (D >= 5), so the first pass copies a digit, also the single zero
    // digit of a zero value.
    std::uint64_t k = headerbytes;
    std::uint32_t j = 0;
    int count = 0;
    do {
        if (k % L == D) {
            fillrandom(out + k, P);
            ++count;
            k += P;
        } else {
            out[k++] = x.digits[j++];
        }
    } while (j < u);
    if (k < total) {
        fillrandom(out + k, total - k);
        ++count;
    }
    padded->counted = 0;
    recount(padded, false);
    if (!copynum(x, padded))
        return -1;
    return count;
}

bool paddedform(const longnumber& x, std::uint32_t L, std::uint32_t P)
{
    if (L == 0 || x.size % L != 0)
        return false;
    // Only a form that pad_rsa can make has a header and a payload to read;
    // a header that claims more digits than the blocks hold is corrupt.
    if (toomuchpadding(L, P))
        return false;
    const std::uint64_t room = static_cast<std::uint64_t>(x.size / L) * (L - P);
    if (room < headerbytes)
        return false; // no block at all: not even a header to read
    return loadword(x.digits) <= room - headerbytes;
}

std::uint32_t clean_rsa(longnumber& x, std::uint32_t L, std::uint32_t P)
{
    if (!paddedform(x, L, P)) {
        shownews(tr(wxS("Inconsisten Blocklength \n -> aborting clean_rsa()")));
        return 0;
    }
    const std::uint32_t u = loadword(x.digits);
    LocalNum clean(8);
    if (!resize(clean, u, false) && u > 0)
        return 0; // no memory: resize has said so
    if (u > 0) {
        const std::uint32_t D = L - P;
        std::uint8_t* out = clean->digits;
        std::uint64_t k = headerbytes;
        std::uint32_t j = 0;
        while (j < u) {
            if (k % L == D) {
                k += P;
            } else {
                out[j++] = x.digits[k++];
            }
        }
        clean->counted = 0;
    }
    trimnum(clean);
    if (!copynum(x, clean))
        return 0;
    return u;
}
