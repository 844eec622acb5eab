// The RSA block transforms.
#include "publickey/rsablock.h"

#include <algorithm>
#include <cstring>

#include "numtheory/expmod.h"
#include "publickey/padding.h"
#include "publickey/privatepower.h"
#include "report/messages.h"

namespace {

constexpr std::uint32_t paddingbytes = 2;

// block := the `count` bytes at `bytes`; every byte above them zero. The
// block keeps the storage the last power left it (at least `count` bytes),
// so the loop allocates nothing of its own.
void loadblock(longnumber& block, const std::uint8_t* bytes, std::uint32_t count)
{
    if (block.size < count)
        resize(block, count, false);
    std::memcpy(block.digits, bytes, count);
    std::memset(block.digits + count, 0, block.size - count);
    recount(block, true);
}

// The low `count` bytes of the block into `out`, zero where the block's
// storage ends first.
void storeblock(std::uint8_t* out, const longnumber& block, std::uint32_t count)
{
    const std::uint32_t have = std::min(count, block.size);
    std::memcpy(out, block.digits, have);
    std::memset(out + have, 0, count - have);
}

// The modulus length s, after trimming and a forced recount of n.
std::uint32_t moduluslength(rsakey& key)
{
    trimnum(key.n);
    return recount(key.n, true);
}

// Sizes `n` to `bytes` (computed wide); false when that is not possible.
bool sizeto(longnumber& n, std::uint64_t bytes)
{
    if (bytes > 0xFFFFFFFFu) {
        shownews(tr(wxS("resize error")));
        return false;
    }
    return resize(n, static_cast<std::uint32_t>(bytes), false);
}

} // namespace

bool prep_rsa(longnumber& x, rsakey& key)
{
    LocalNum output(8), block(8);
    const std::uint32_t s = moduluslength(key);
    const std::uint32_t L = s > 0 ? s - 1 : 0;
    // A modulus below 8 bytes leaves no room beside the header and the
    // padding: the padding refuses, and so does the signature.
    if (pad_rsa(x, L, paddingbytes) < 0)
        return false;
    if (x.size % L != 0) {
        shownews(tr(wxS("inconsistent length in enciph\n out of prep_rsa!")));
        return false;
    }
    const std::uint32_t blocks = x.size / L;
    if (!sizeto(output, static_cast<std::uint64_t>(s) * blocks) || !resize(block, s, false))
        return false;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        loadblock(block, x.digits + static_cast<std::uint64_t>(i) * L, L);
        // The private exponent is applied in constant time (the values of
        // expmodul_crt and expmodul).
        if (key.state == 3) {
            privatepower_crt(block, key.d, key.p, key.q);
        } else if (key.state == 2) {
            privatepower(block, key.d, key.n);
        } else {
            shownews(tr(wxS("signature needs private key!!?!")));
            return false;
        }
        storeblock(output->digits + static_cast<std::uint64_t>(i) * s, block, s);
    }
    recount(output, true);
    copynum(x, output);
    return true;
}

bool deciph_e_rsa(longnumber& x, rsakey& key)
{
    LocalNum output(2), block(4);
    const std::uint32_t s = moduluslength(key);
    const std::uint32_t blocks = s > 0 ? x.size / s : 0;
    if (s == 0 || x.size % s >= 2 || blocks == 0) {
        shownews(tr(wxS("inconsistent length in deciph\n out Blockmodulus!")));
        return false;
    }
    const std::uint32_t L = s - 1;
    if (!resize(block, s, false) || !sizeto(output, static_cast<std::uint64_t>(blocks) * L))
        return false;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        loadblock(block, x.digits + static_cast<std::uint64_t>(i) * s, s);
        if (key.state == 3)
            expmodul_crt(block, key.e, key.p, key.q);
        else
            expmodul(block, key.e, key.n);
        if (block->size > L && block->digits[L] != 0) {
            shownews(tr(wxS("error in deciph_e_rsa \n hibyte not zero")));
            return false;
        }
        storeblock(output->digits + static_cast<std::uint64_t>(i) * L, block, L);
    }
    output->counted = 0;
    recount(output, false);
    const bool padded = paddedform(output, L, paddingbytes);
    clean_rsa(output, L, paddingbytes);
    if (!padded)
        return false;
    copynum(x, output);
    return true;
}
