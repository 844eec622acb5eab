#include "cipher/bytemix.h"

#include <cstring>

#include "cipher/scratch.h"

namespace {

// Remainders modulo the buffer length n. Only byte values and products of two
// bytes pass through a reducer; sums of indices below n are brought back into
// range by subtraction, which is exact and cheaper than any division.

// Power-of-two n: the remainder is a mask.
struct MaskMod {
    explicit MaskMod(std::uint32_t n) : mask(n - 1) {}
    std::uint32_t operator()(std::uint32_t x) const { return x & mask; }
    std::uint32_t mask;
};

// Any n >= 1: the remainder by one multiplication with a precomputed inverse
// (exact for every 32-bit x), since a division per byte dominated the passes.
struct DivMod {
    explicit DivMod(std::uint32_t n) : d(n), inverse(UINT64_C(0xFFFFFFFFFFFFFFFF) / n + 1) {}
    std::uint32_t operator()(std::uint32_t x) const
    {
        const std::uint64_t low = inverse * x;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
    }
    std::uint32_t d;
    std::uint64_t inverse;
};

// (a + b) mod n for a, b below n.
inline std::uint32_t addmod(std::uint32_t a, std::uint32_t b, std::uint32_t n)
{
    const std::uint32_t s = a + b;
    return s >= n ? s - n : s;
}

inline std::uint8_t notbyte(std::uint8_t x) { return static_cast<std::uint8_t>(~x); }

// The closing stage of both passes: 2n rotations of bytes chosen by chasing
// indices, each rotated by A or B depending on one of its bits.
template <class Mod>
void steeredrotations(std::uint32_t n, std::uint8_t* w, const Mod& mod, std::uint32_t x,
                      std::uint8_t a, std::uint8_t b)
{
    const std::uint32_t twice = 2 * n;
    for (std::uint32_t l = 0; l < twice; ++l) {
        const std::uint32_t lmod = l < n ? l : l - n;
        x = mod(w[addmod(lmod, x, n)]);
        const std::uint8_t u = w[x];
        if ((u >> (l & 7)) & 1) {
            w[x] = rotr(u, a & 7);
            b = static_cast<std::uint8_t>(b + u);
        } else {
            w[x] = rotr(u, b & 7);
            a = static_cast<std::uint8_t>(a + u);
        }
    }
}

// One round of bytmixa on w (n bytes); t is a scratch area of n bytes.
template <class Mod>
void bytmixaround(std::uint32_t n, std::uint8_t* w, std::uint8_t* t, const Mod& mod)
{
    // Forward pass: each byte mixed with a partner through a product modulo 257.
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint8_t v = w[j];
        const std::uint32_t k = addmod(mod(w[mod(v)]), j, n);
        if (k & 4) {
            v = notbyte(v);
            w[j] = v;
        }
        // w[k] is read after the complement: when k == j it is the new byte.
        const std::uint32_t m = (static_cast<std::uint32_t>(v) * w[k] + j) % 257;
        std::uint8_t c = static_cast<std::uint8_t>(j + m);
        if (k & 1)
            c = notbyte(c);
        w[j] = c;
        w[k] = rotr(w[k], static_cast<int>(j & 7));
    }

    // Scatter into a snapshot; the complements made in w only steer later steps.
    std::memcpy(t, w, n);
    std::uint32_t p = n / 2;
    std::uint32_t q = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        q = addmod(mod(w[mod(w[addmod(p, k, n)])]), k, n);
        if (q & 4)
            w[k] = notbyte(w[k]);
        const std::uint32_t m = (static_cast<std::uint32_t>(w[q]) * w[p] + k) % 257;
        std::uint8_t val = static_cast<std::uint8_t>(m + k + (m >> 8));
        if (q & 1)
            val = notbyte(val);
        t[p] = rotr(val, static_cast<int>(p & 7));
        p = q;
    }
    std::memcpy(w, t, n);

    steeredrotations(n, w, mod, q, static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(2 * q));
}

// One round of bytmixb on w (n bytes).
template <class Mod>
void bytmixbround(std::uint32_t n, std::uint8_t* w, const Mod& mod)
{
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint8_t v = w[j];
        const std::uint32_t next = j + 1 == n ? 0 : j + 1;
        const std::uint32_t k = mod(w[mod(static_cast<std::uint32_t>(w[next]) * v)]);
        if (k != j)
            v = static_cast<std::uint8_t>(v + rotr(w[k], static_cast<int>((k + j) & 7)));
        w[j] = static_cast<std::uint8_t>(v + j + 63);
        if ((j & 1) == 0)
            w[k] = notbyte(w[k]);
    }

    std::uint32_t p = 0;
    std::uint32_t q = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint8_t u = w[p];
        q = mod(u);
        if (q != p)
            u = static_cast<std::uint8_t>(u + rotr(w[q], static_cast<int>((q + p) & 7)));
        w[p] = static_cast<std::uint8_t>(u + k + 63);
        if (k & 1)
            w[q] = notbyte(w[q]);
        p = addmod(addmod(p, q, n), k, n);
    }

    steeredrotations(n, w, mod, p, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p + q));
}

// Copies src to dst unless they are one buffer (or overlap).
inline void copybytes(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n)
{
    if (n > 0 && dst != src)
        std::memmove(dst, src, static_cast<std::size_t>(n));
}

// The working copy of a pass is dst itself: src is copied in first, so a
// shared buffer needs nothing more.
template <class Mod>
bool runbytmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 2)
        return false;
    copybytes(dst, src, n);
    if (rounds <= 0)
        return true;
    const std::uint32_t un = static_cast<std::uint32_t>(n);
    MixScratch t(un);
    if (!t.ok())
        return false;
    const Mod mod(un);
    for (std::int32_t r = 0; r < rounds; ++r)
        bytmixaround(un, dst, t.data(), mod);
    return true;
}

template <class Mod>
bool runbytmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 2)
        return false;
    copybytes(dst, src, n);
    const std::uint32_t un = static_cast<std::uint32_t>(n);
    const Mod mod(un);
    for (std::int32_t r = 0; r < rounds; ++r)
        bytmixbround(un, dst, mod);
    return true;
}

// bytmixa or bytmixb over buf followed by ext, then n bytes from e / 2.
template <bool (*Pass)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t)>
bool extmix(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
            const std::uint8_t* ext, std::int32_t rounds)
{
    if (n < 2 || e < 0 || n > INT32_MAX - e)
        return false;
    const std::int32_t total = n + e;
    MixScratch work(static_cast<std::size_t>(total));
    if (!work.ok())
        return false;
    std::memcpy(work.data(), src, static_cast<std::size_t>(n));
    if (e > 0)
        std::memcpy(work.data() + n, ext, static_cast<std::size_t>(e));
    const bool mixed = Pass(total, work.data(), work.data(), rounds);
    std::memmove(dst, work.data() + e / 2, static_cast<std::size_t>(n));
    return mixed;
}

} // namespace

std::uint8_t rotr(std::uint8_t x, int s)
{
    s &= 7;
    if (s == 0)
        return x;
    return static_cast<std::uint8_t>((x >> s) | (x << (8 - s)));
}

bool ispowof2(std::int32_t n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

bool isprimeint(std::int32_t a)
{
    if (a <= 3 || a == 5 || a == 7 || a == 11)
        return true;
    if (a % 2 == 0)
        return false;
    // Trying only the odd divisors finds the same answer as trying only the
    // prime ones: a composite divisor has a smaller prime divisor.
    for (std::int64_t b = 3; b * b <= a; b += 2)
        if (a % b == 0)
            return false;
    return true;
}

bool chainadd(std::int32_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link)
{
    if (n < 2)
        return false;
    buf[0] = static_cast<std::uint8_t>(buf[0] + first);
    for (std::int32_t i = 1; i < n; ++i)
        buf[i] = static_cast<std::uint8_t>(buf[i] + link + buf[i - 1]);
    for (std::int32_t i = n - 1; i >= 1; --i)
        buf[i - 1] = static_cast<std::uint8_t>(buf[i - 1] + link + buf[i]);
    return true;
}

bool bytmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) ? runbytmixa<MaskMod>(n, src, dst, rounds)
                       : runbytmixa<DivMod>(n, src, dst, rounds);
}

bool bytmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) ? runbytmixb<MaskMod>(n, src, dst, rounds)
                       : runbytmixb<DivMod>(n, src, dst, rounds);
}

namespace bytemixforms {

bool bytmixageneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return runbytmixa<DivMod>(n, src, dst, rounds);
}

bool bytmixbgeneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return runbytmixb<DivMod>(n, src, dst, rounds);
}

bool bytmixapow2(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) && runbytmixa<MaskMod>(n, src, dst, rounds);
}

bool bytmixbpow2(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) && runbytmixb<MaskMod>(n, src, dst, rounds);
}

} // namespace bytemixforms

bool bytmix(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 0)
        return false;
    copybytes(dst, src, n);
    for (std::int32_t r = 0; r < rounds; ++r) {
        chainadd(n, dst, 127, 1);
        if (!bytmixa(n, dst, dst, 1) || !bytmixb(n, dst, dst, 1))
            return false;
    }
    return true;
}

bool bytmixtwin(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 0)
        return false;
    MixScratch strandq(static_cast<std::size_t>(n));
    if (!strandq.ok())
        return false;
    std::uint8_t* q = strandq.data();
    if (n > 0)
        std::memcpy(q, src, static_cast<std::size_t>(n));
    copybytes(dst, src, n);
    std::uint8_t* p = dst;
    if (rounds > 0) {
        for (std::int32_t r = 0; r < rounds; ++r)
            if (!chainadd(n, p, 127, 1) || !bytmixa(n, p, p, 1) || !bytmixb(n, p, p, 1))
                return false;
        for (std::int32_t r = 0; r < rounds; ++r)
            if (!chainadd(n, q, 63, 7) || !bytmixb(n, q, q, 1) || !bytmixa(n, q, q, 1))
                return false;
    }
    for (std::int32_t i = 0; i < n; ++i)
        p[i] ^= q[i];
    return true;
}

bool extmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
             const std::uint8_t* ext, std::int32_t rounds)
{
    return extmix<bytmixa>(n, src, dst, e, ext, rounds);
}

bool extmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
             const std::uint8_t* ext, std::int32_t rounds)
{
    return extmix<bytmixb>(n, src, dst, e, ext, rounds);
}

bool extchain(std::int32_t n, std::uint8_t* buf, std::int32_t e, const std::uint8_t* ext,
              std::uint8_t first, std::uint8_t link)
{
    if (n < 2 || e < 0 || n > INT32_MAX - e)
        return false;
    const std::int32_t total = n + e;
    MixScratch work(static_cast<std::size_t>(total));
    if (!work.ok())
        return false;
    std::memcpy(work.data(), buf, static_cast<std::size_t>(n));
    if (e > 0)
        std::memcpy(work.data() + n, ext, static_cast<std::size_t>(e));
    chainadd(total, work.data(), first, link);
    std::memcpy(buf, work.data(), static_cast<std::size_t>(n));
    return true;
}
