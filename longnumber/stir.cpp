#include "longnumber/stir.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "report/messages.h"

namespace {

// True until the first random byte of the run has been drawn.
bool weakwarningdue = true;

const wchar_t* const shortwarning = wxTRANSLATE(L"Warning!!!\n Random Longnumber too short\n WEAK random numbers!");

// A byte block for one call, released on every way out; null when the heap
// refuses (callers then fail without touching their number).
OwnedBytes newbytes(std::uint32_t count)
{
    return OwnedBytes(new (std::nothrow) std::uint8_t[count == 0 ? 1 : count]);
}

// Applies one of the general-form mixing passes in place to the bytes below
// the top storage byte.
bool mixbelowtop(longnumber& n, std::int32_t count,
                 bool (*pass)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t))
{
    if (n.used < 2 || n.used > n.size)
        return false;
    const std::uint32_t m = n.size - 1;
    if (m > 0x7FFFFFFFu)
        return false;
    // m is 1 only for a two-byte storage that the value fills: nothing to mix.
    if (m >= 2 && !pass(static_cast<std::int32_t>(m), n.digits, n.digits, count))
        return false;
    n.counted = 0;
    return true;
}

// After stirring a number whose used length was L: the stirred bytes of any
// slack storage above L are cleared, and a top byte that came out zero is
// replaced, so that exactly L bytes are used again.
void repairlength(longnumber& n, std::uint32_t L)
{
    if (n.size > L)
        std::memset(n.digits + L, 0, n.size - L);
    n.counted = 0;
    std::uint32_t used = recount(n, true);
    if (used < L) {
        n.digits[L - 1] = static_cast<std::uint8_t>(L * used);
        used = recount(n, true);
        if (used < L) {
            n.digits[L - 1] = 42;
            recount(n, true);
        }
    }
}

bool stirforward(longnumber& n, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!chainmix(n, 127, 1, 2) || !mulmix(n, 1) || !permix(n, 1))
            return false;
    return true;
}

bool stirbackward(longnumber& n, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!chainmix(n, 63, 7, 2) || !permix(n, 1) || !mulmix(n, 1))
            return false;
    return true;
}

} // namespace

void makerand(longnumber& n, std::uint32_t k)
{
    if (k == 0xFFFFFFFFu || !resize(n, k + 1, false)) {
        shownews(tr("err in makerand"));
        return;
    }
    if (k > 0) {
        bool allzero = true;
        for (std::uint32_t i = 0; i < k; ++i) {
            if (weakwarningdue) {
                shownews(tr("Warning, using weak random numbers"));
                weakwarningdue = false;
            }
            n.digits[i] = static_cast<std::uint8_t>(std::rand() & 0xFF);
            allzero = allzero && n.digits[i] == 0;
        }
        n.digits[k] = 0;
        if (allzero)
            n.digits[0] = 1; // never zero: the all-zero draw counts as 1
    } else {
        n.digits[0] = 1;
    }
    recount(n, true);
}

bool chainmix(longnumber& n, std::uint8_t a, std::uint8_t b, int mode)
{
    if (n.size == 0 || n.used == 0 || n.used > n.size)
        return false;
    std::uint8_t* d = n.digits;
    const std::uint32_t size = n.size;
    d[0] = static_cast<std::uint8_t>(d[0] + a);
    for (std::uint32_t i = 1; i + 1 < size; ++i)
        d[i] = static_cast<std::uint8_t>(d[i] + b + d[i - 1]);
    if (mode == 2) {
        d[n.used - 1] = static_cast<std::uint8_t>(d[n.used - 1] + a);
        if (size >= 3)
            for (std::uint32_t i = size - 2; i >= 1; --i)
                d[i - 1] = static_cast<std::uint8_t>(d[i - 1] + b + d[i]);
    }
    n.counted = 0;
    return true;
}

bool permix(longnumber& n, std::int32_t count)
{
    return mixbelowtop(n, count, bytemixforms::bytmixbgeneral);
}

bool mulmix(longnumber& n, std::int32_t count)
{
    return mixbelowtop(n, count, bytemixforms::bytmixageneral);
}

int stirnum(longnumber& n, std::int32_t count, int warn)
{
    const std::uint32_t L = recount(n, true);
    if (L < 2)
        return 0;
    if (warn == 1 && L <= 24)
        shownews(tr(shortwarning));
    if (!stirforward(n, count))
        return 0;
    repairlength(n, L);
    return 1;
}

bool stirxor(longnumber& n, std::int32_t count, int warn)
{
    const std::uint32_t L = recount(n, true);
    if (L <= 1)
        return false;
    if (warn == 1 && L <= 24)
        shownews(tr(shortwarning));
    LocalNum q(8);
    if (!copynum(q, n))
        return false;
    if (!stirforward(n, count) || !stirbackward(q, count))
        return false;
    for (std::uint32_t i = 0; i < n.size; ++i)
        n.digits[i] = static_cast<std::uint8_t>(n.digits[i] ^ q->digits[i]);
    repairlength(n, L);
    return true;
}

bool stirexpand(longnumber& n, std::int32_t count, longnumber* second, std::uint32_t len,
                std::uint32_t minlen, int warn)
{
    // The seeds' used lengths are taken fresh: a stale cache would decide
    // which of their bytes enter the result.
    const std::uint32_t nused = recount(n, true);
    const std::uint32_t sused = second ? recount(*second, true) : 0;
    const std::uint64_t s = static_cast<std::uint64_t>(n.size) + sused;
    std::uint64_t w = s;
    if (len > w)
        w = len;
    if (minlen > w)
        w = minlen;
    if (w < 2 || nused == 0 || w > 0x7FFFFFFFu)
        return false;

    LocalNum p(8);
    if (!copynum(p, n))
        return false;
    if (second && appendnum(p, *second) != 1)
        return false;
    if (!resize(p, static_cast<std::uint32_t>(w), true))
        return false;
    for (std::uint64_t i = s; i < p->size; ++i) {
        std::uint8_t v = n.digits[i % nused];
        if (sused)
            v = static_cast<std::uint8_t>(v ^ second->digits[i % sused]);
        p->digits[i] = v;
    }
    p->counted = 0;
    if (warn == 1 && p->size <= 24)
        shownews(tr(shortwarning));
    const bool r = stirxor(p, count, 0);
    recount(p, true);

    if (!resize(n, len, false))
        return false;
    std::memcpy(n.digits, p->digits + (w - len) / 2, len);
    n.counted = 0;
    return r;
}

int appendnum(longnumber& n, const longnumber& other)
{
    const std::uint32_t k = n.size;
    const std::uint32_t extra = other.size;
    if (extra == 0 || !other.digits) {
        recount(n, true);
        return 1;
    }
    if (extra > 0xFFFFFFFFu - k || !resize(n, k + extra, false))
        return 0;
    // `other` may be `n` itself; its low `extra` bytes survived the resize.
    std::memmove(n.digits + k, other.digits, extra);
    recount(n, true);
    return 1;
}

bool feistelnum(longnumber& n, const longnumber& key, std::int32_t passes, std::int32_t rounds)
{
    LocalNum k(8);
    recount(n, false);
    if (n.used < 2) {
        shownews(tr("longnumber too small"));
        return false;
    }
    const std::uint32_t L = n.used + (n.used & 1u);
    if (L > 0x7FFFFFFEu)
        return false;

    // Copy the key first: it may be n itself.
    if (!copynum(k, key))
        return false;
    const std::uint32_t klen = recount(k, true);
    OwnedBytes rk = bytmixmalloc(static_cast<std::int32_t>(klen), k->digits, 6, static_cast<std::int32_t>(L));
    if (!rk)
        return false;
    OwnedBytes f = newbytes(L);
    OwnedBytes d = newbytes(L);
    if (!f || !d)
        return false;

    if (n.used & 1u) {
        // An odd length gets one zero byte on top, counted in `used`.
        trimnum(n);
        resize(n, n.used + 1, true);
        if (n.size < n.used + 1)
            return false;
        n.digits[n.used] = 0;
        n.used += 1;
    }

    const std::uint32_t h = L / 2;
    std::memcpy(f.get(), n.digits, L);
    auto roundf = [&](std::uint8_t* half) {
        if (roundfun(static_cast<std::int32_t>(h), static_cast<std::int32_t>(klen), half, k->digits, passes,
                     static_cast<std::int32_t>(L), rk.get()))
            return true;
        shownews(tr("roundfun ERROR!"));
        return false;
    };

    if (rounds > 0) {
        for (std::int32_t r = 0; r < rounds; ++r) {
            std::memcpy(d.get(), f.get() + h, h);
            std::memcpy(d.get() + h, f.get() + h, h);
            if (!roundf(d.get() + h))
                return false;
            for (std::uint32_t i = 0; i < h; ++i)
                d[h + i] = static_cast<std::uint8_t>(d[h + i] ^ f[i]);
            std::memcpy(f.get(), d.get(), L);
        }
    } else if (rounds < 0) {
        for (std::int64_t r = 0; r < -static_cast<std::int64_t>(rounds); ++r) {
            std::memcpy(d.get(), f.get(), h);
            std::memcpy(d.get() + h, f.get(), h);
            if (!roundf(d.get()))
                return false;
            for (std::uint32_t i = 0; i < h; ++i)
                d[i] = static_cast<std::uint8_t>(d[i] ^ f[h + i]);
            std::memcpy(f.get(), d.get(), L);
        }
    }
    std::memcpy(n.digits, f.get(), L);

    // `used` keeps the block length L even when the top byte came out zero,
    // so that the transform of the other direction sees the same block; `top`
    // follows the new bytes so that comparisons and bit queries stay right.
    recount(n, true);
    n.used = L;
    n.counted = 1;
    return true;
}
