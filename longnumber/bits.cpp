// Bits, comparison and shifts of a longnumber.
//
// Shifts by bits run over little-endian 32-bit words in one pass; the bits
// that cross a word boundary come from the neighbouring word while it is
// still unshifted.
#include <climits>
#include <cstring>

#include "longnumber/longnumber.h"
#include "report/messages.h"

namespace {

// The scan stops at bit 0 without testing it, so 0 and 1 both give 0; callers pass a non-zero
// byte.
int highestbitofbyte(std::uint8_t b)
{
    int i = 7;
    while (i > 0 && !(b & (1u << i)))
        --i;
    return i;
}

int lowestbitofbyte(std::uint8_t b)
{
    int i = 0;
    while (i < 7 && !(b & (1u << i)))
        ++i;
    return i;
}

} // namespace

// Relies on `used` as it stands, since a const n cannot be recounted. Zero reads as all clear bits
// without a message; otherwise an index past the storage is reported.
bool getbit(const longnumber& n, std::uint32_t k)
{
    if (n.used == 0)
        return false;
    if (k / 8 >= n.size) {
        shownews(tr(wxS("attempting illegal readout in getbit")));
        return false;
    }
    return (n.digits[k / 8] >> (k % 8)) & 1u;
}

void setbit(longnumber& n, std::int32_t k, bool value)
{
    if (k < 0 || static_cast<std::uint32_t>(k) / 8 >= n.size) {
        shownews(tr(wxS("out of bounds in setbit")));
        return;
    }
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << (k % 8));
    if (value)
        n.digits[k / 8] |= mask;
    else
        n.digits[k / 8] &= static_cast<std::uint8_t>(~mask);
    // A change below the top bit cannot move it. At or above it, setting or clearing may, so the
    // next recount has to look again.
    if (k >= n.top)
        n.counted = 0;
}

std::int32_t bitcounting(longnumber& n)
{
    if (n.counted)
        return n.top;
    recount(n, false);
    return n.top;
}

// Scans the lowest `count` bytes themselves and ignores the bookkeeping, so it also works while
// that is stale. Gives -1 when they are all zero.
std::int32_t highbit(const longnumber& n, std::uint32_t count)
{
    if (count == 0)
        return -1;
    if (count > 0x800000u)
        shownews(tr(wxS("error, overflow in return value possible")));
    if (count > n.size) {
        shownews(tr(wxS("can't be serious!! \n index out of bounds")));
        return -1;
    }
    for (std::uint32_t i = count; i > 0; --i)
        if (n.digits[i - 1])
            return static_cast<std::int32_t>(8 * (i - 1)) + highestbitofbyte(n.digits[i - 1]);
    return -1;
}

// Gives -1 for zero. Bytes 00 04 (1024) give 8 * 1 + 2 = 10.
std::int32_t lowbit(longnumber& n)
{
    recount(n, false);
    for (std::uint32_t i = 0; i < n.used; ++i)
        if (n.digits[i])
            return static_cast<std::int32_t>(8 * i) + lowestbitofbyte(n.digits[i]);
    return -1;
}

// Both recounts come first because length and top bit settle the order before a byte is read; a
// stale `used` would give a wrong answer.
int comparenum(longnumber& a, longnumber& b)
{
    recount(a, false);
    recount(b, false);
    if (a.used != b.used)
        return a.used > b.used ? 1 : -1;
    if (a.top != b.top)
        return a.top > b.top ? 1 : -1;
    for (std::uint32_t i = a.used; i > 0; --i)
        if (a.digits[i - 1] != b.digits[i - 1])
            return a.digits[i - 1] > b.digits[i - 1] ? 1 : -1;
    return 0;
}

// Compares the bits of x from a downward with those of y from b downward, as if a and b were lined
// up. c is the lowest set bit of y if the caller already has it, or -1 to look it up here. Gives
// 1, 0 or -1, and -2 for a refused call.
int restcompare(longnumber& x, std::uint32_t a, longnumber& y, std::uint32_t b, std::int32_t c)
{
    if (!(bitcounting(x) >= y.top && b / 8 < y.size && a / 8 < x.size)) {
        shownews(tr(wxS("Wrong use of restcompare")));
        return -2;
    }
    const std::int64_t e = lowbit(x);
    if (c == -1)
        c = lowbit(y);
    const std::int64_t m = static_cast<std::int64_t>(b) - c;
    const std::int64_t d = static_cast<std::int64_t>(a) - e;
    const bool yhas = c >= 0 && m >= 0; // y has a set bit at or below b
    const bool xhas = e >= 0 && d >= 0; // x has a set bit at or below a
    // Without set bits left in y, x is ahead exactly when it has one.
    if (!yhas)
        return xhas ? 1 : 0;
    if (!xhas)
        return -1;
    // Pairs run until the nearer of the two lowest set bits is reached. For x = 1101 from bit 3
    // and y = 110 from bit 2, d = 3 and m = 1 give two equal pairs; x still has bit 0 below them,
    // so the result is 1.
    const std::int64_t pairs = (m < d ? m : d) + 1;
    for (std::int64_t i = 0; i < pairs; ++i) {
        const bool bx = getbit(x, static_cast<std::uint32_t>(a - i));
        const bool by = getbit(y, static_cast<std::uint32_t>(b - i));
        if (bx != by)
            return bx ? 1 : -1;
    }
    const std::int64_t alast = a - (pairs - 1);
    const std::int64_t blast = b - (pairs - 1);
    if (e < alast)
        return 1;
    if (blast > c)
        return -1;
    return 0;
}

// Multiplies by 256^k, or for negative k divides and drops the low bytes. False means nothing was
// moved, which includes k = 0.
bool shiftbytes(longnumber& n, std::int32_t k)
{
    if (k == 0)
        return false;
    recount(n, false);
    if (k > 0) {
        const std::uint64_t shift = static_cast<std::uint64_t>(k);
        // Keeps at least two spare bytes above the shifted value: with used 3, size 8 and shift 5,
        // the storage grows to 10.
        if (n.size - n.used <= shift + 1) {
            const std::uint64_t need = n.used + shift + 2;
            if (need > 0xFFFFFFFFu || !resize(n, static_cast<std::uint32_t>(need), true))
                return false;
        }
        std::memmove(n.digits + shift, n.digits, n.used);
        std::memset(n.digits, 0, shift);
    } else {
        // Widened before negating, because -INT32_MIN does not fit 32 bits.
        const std::uint64_t m = static_cast<std::uint64_t>(-static_cast<std::int64_t>(k));
        if (m >= n.used) {
            setint(n, 0);
            return true;
        }
        std::memmove(n.digits, n.digits + m, n.used - m);
        std::memset(n.digits + (n.used - m), 0, m);
    }
    n.counted = 0;
    recount(n, false);
    return true;
}

// Splits the distance into whole bytes and 0 to 7 bits: 19 is two bytes, then three bits. Negative
// k goes to shiftdown.
void shiftnum(longnumber& n, std::int32_t k)
{
    if (k == 0)
        return;
    if (k < 0) {
        shiftdown(n, k == INT32_MIN ? INT32_MAX : -k);
        return;
    }
    recount(n, false);
    if (k >= 8 && !shiftbytes(n, k / 8))
        return;
    const int r = k % 8;
    // r = 0 must leave here, since the loop would then shift a 32-bit word by 32, which is
    // undefined.
    if (r == 0 || !wordroom(n))
        return;
    // Byte `used` lies in word t, so the bits carried out of the top byte have a place. The byte
    // shift changed `used`, hence t is taken after it.
    const std::uint32_t t = n.used / 4;
    std::uint8_t* p = n.digits;
    // Word j takes the top r bits of word j - 1, which is still unshifted.
    std::uint32_t w = loadword(p + 4 * t);
    for (std::uint32_t j = t; j > 0; --j) {
        const std::uint32_t below = loadword(p + 4 * (j - 1));
        storeword(p + 4 * j, (w << r) | (below >> (32 - r)));
        w = below;
    }
    storeword(p, w << r);
    n.counted = 0;
    recount(n, false);
}

void shiftdown(longnumber& n, std::int32_t k)
{
    if (k <= 0)
        return;
    recount(n, false);
    if (k >= 8)
        shiftbytes(n, -(k / 8));
    const int r = k % 8;
    if (r == 0 || !wordroom(n))
        return;
    const std::uint32_t t = n.used / 4;
    std::uint8_t* p = n.digits;
    // Word j takes the low r bits of word j + 1, which is still unshifted.
    std::uint32_t w = loadword(p);
    for (std::uint32_t j = 0; j < t; ++j) {
        const std::uint32_t above = loadword(p + 4 * (j + 1));
        storeword(p + 4 * j, (w >> r) | (above << (32 - r)));
        w = above;
    }
    storeword(p + 4 * t, w >> r);
    n.counted = 0;
    recount(n, false);
}

void halve(longnumber& n)
{
    halveabove(n, 0);
}

// Halves n, rounding down, and skips the low words the caller knows to be zero. A wrong
// `lowestword` would leave set bits below it unshifted.
void halveabove(longnumber& n, std::uint32_t lowestword)
{
    if (!wordroom(n))
        return;
    const std::uint32_t t = n.used / 4;
    std::uint8_t* p = n.digits;
    // Words below `lowestword` are zero: only the one just below it can take
    // a carry.
    std::uint32_t j = lowestword > 0 ? lowestword - 1 : 0;
    if (j > t)
        j = t;
    std::uint32_t w = loadword(p + 4 * j);
    for (; j < t; ++j) {
        const std::uint32_t above = loadword(p + 4 * (j + 1));
        storeword(p + 4 * j, (w >> 1) | (above << 31));
        w = above;
    }
    storeword(p + 4 * t, w >> 1);
    if (n.top < 0)
        return;
    // Adjusts the bookkeeping without a scan, so top and used must be exact by now. 256 has top 8
    // and used 2; halved, top 7 and used 1.
    --n.top;
    if (n.top == -1 || n.top % 8 == 7)
        --n.used;
}

void twice(longnumber& n)
{
    if (!wordroom(n))
        return;
    const std::uint32_t t = n.used / 4;
    std::uint8_t* p = n.digits;
    std::uint32_t w = loadword(p + 4 * t);
    for (std::uint32_t j = t; j > 0; --j) {
        const std::uint32_t below = loadword(p + 4 * (j - 1));
        storeword(p + 4 * j, (w << 1) | (below >> 31));
        w = below;
    }
    storeword(p, w << 1);
    if (n.top < 0)
        return;
    // The mirror of halveabove's step: doubling 128 moves top from 7 to 8, which opens a second
    // byte.
    ++n.top;
    if (n.top % 8 == 0)
        ++n.used;
}

// Divides by 2^k bit by bit, rounding down, within the existing storage. Unlike shiftdown it
// leaves the bookkeeping stale.
void dropbits(longnumber& n, std::int32_t k)
{
    if (k <= 0)
        return;
    recount(n, false);
    const std::int64_t bits = 8 * static_cast<std::int64_t>(n.used);
    std::int64_t j = 0;
    // Upward order matters: bit j + k is read before it is overwritten. With k at or above `bits`
    // this loop does not run and the next one clears everything.
    for (; j < bits - k; ++j)
        setbit(n, static_cast<std::int32_t>(j), getbit(n, static_cast<std::uint32_t>(j + k)));
    for (; j < bits; ++j)
        setbit(n, static_cast<std::int32_t>(j), false);
    n.counted = 0;
}
