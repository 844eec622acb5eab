// Creation, release, storage and loading of a longnumber.
#include "longnumber/longnumber.h"

#include <cstdlib>
#include <cstring>

#include "report/messages.h"

namespace {

// Above this many used bytes, bit indices no longer fit comfortably in the
// signed 32-bit `top` that the division works with.
constexpr std::uint32_t bitcountlimit = 0x7FFFFE;

// Counts down from bit 7 and gives the highest set bit, so 0x28 gives 5. A zero byte also gives 0,
// so callers pass a non-zero one.
int highestbitofbyte(std::uint8_t b)
{
    int i = 7;
    while (i > 0 && !(b & (1u << i)))
        --i;
    return i;
}

void* systemrealloc(void* block, std::size_t bytes)
{
    return std::realloc(block, bytes);
}

digitallocator currentallocator = systemrealloc;

void setzero(longnumber& n)
{
    n.used = 0;
    n.top = -1;
    n.counted = 1;
}

} // namespace

digitallocator setdigitallocator(digitallocator allocator)
{
    const digitallocator previous = currentallocator;
    currentallocator = allocator ? allocator : systemrealloc;
    return previous;
}

void initnum(longnumber& n, std::uint32_t size)
{
    // A record of no bytes still holds a block, so that it can be released.
    n.digits = static_cast<std::uint8_t*>(currentallocator(nullptr, size ? size : 1));
    if (!n.digits) {
        showmessage(tr(wxS("Error creating\n longnumber")), tr(wxS("Message:")));
        n.size = 0;
        setzero(n);
        return;
    }
    n.size = size;
    std::memset(n.digits, 0, size);
    // The size must be stored before this point, because the scan starts from it; clearing counted
    // keeps recount from returning the cached used.
    n.counted = 0;
    recount(n, false);
}

void freenum(longnumber& n)
{
    if (n.digits) {
        std::free(n.digits);
        n.digits = nullptr;
        n.size = 0;
        setzero(n);
        return;
    }
    showmessage(tr(wxS("Error destructing\n longnumber")), tr(wxS("Message:")));
}

bool resize(longnumber& n, std::uint32_t newsize, bool warn)
{
    // This test reads used as stored, without a recount, so the warning is only as exact as the
    // cache.
    if (warn && newsize < n.used)
        shownews(tr(wxS("warning: longnum truncated")));
    if (newsize == 0) {
        shownews(tr(wxS("warning: longnum of length 0 \ndoes not make sense!")));
        return false;
    }
    // The result is held apart from n.digits because a failed realloc leaves the old block
    // allocated, and n must go on owning it.
    auto* grown = static_cast<std::uint8_t*>(currentallocator(n.digits, newsize));
    if (!grown) {
        shownews(tr(wxS("resize error")));
        return false;
    }
    n.digits = grown;
    // Growth clears the new bytes to keep everything above the value zero. A cut below used
    // removes value bytes and makes the cache stale, while a cut at or above used leaves it valid.
    if (newsize > n.size)
        std::memset(n.digits + n.size, 0, newsize - n.size);
    else if (newsize < n.used)
        n.counted = 0;
    n.size = newsize;
    recount(n, false);
    return true;
}

std::uint32_t rescan(longnumber& n)
{
    if (n.size == 0 || !n.digits) {
        setzero(n);
        return 0;
    }
    // Eight bytes at a time while they are all zero: the division recounts
    // its partial remainder after every subtraction, over the full storage.
    std::uint32_t i = n.size;
    // The chunk is only tested against zero, so host byte order does not matter. With size 20 and
    // used 3, i goes 20, 12, 4, and the byte loop then ends at 3.
    while (i >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, n.digits + i - 8, 8);
        if (chunk)
            break;
        i -= 8;
    }
    while (i > 0 && n.digits[i - 1] == 0)
        --i;
    if (i == 0) {
        setzero(n);
        return 0;
    }
    n.used = i;
    if (n.used > bitcountlimit)
        shownews(tr(wxS("warning: overflow in bitcounting possible!!!\n arithmetic errors in divisions possible")));
    // With used 3 and a top byte of 0x05, top is 8 * 2 + 2 = 18.
    n.top = static_cast<std::int32_t>(8 * (n.used - 1)) + highestbitofbyte(n.digits[n.used - 1]);
    n.counted = 1;
    return n.used;
}

bool setint(longnumber& n, std::uint32_t v)
{
    if (n.digits)
        std::memset(n.digits, 0, n.size);
    setzero(n);
    if (n.size < 6)
        resize(n, 6, true);
    if (n.size >= 4) {
        for (int i = 0; i < 4; ++i) {
            n.digits[i] = static_cast<std::uint8_t>(v % 256);
            v /= 256;
        }
    }
    n.counted = 0;
    recount(n, false);
    return true;
}

bool copynum(longnumber& dst, const longnumber& src)
{
    if (&dst == &src)
        return true;
    if (!resize(dst, src.size, false))
        return false;
    std::memcpy(dst.digits, src.digits, src.size);
    // The cache is taken over as it stands, including a stale state, since resize counted the
    // digits that were there before the copy.
    dst.used = src.used;
    dst.counted = src.counted;
    dst.top = src.top;
    return true;
}

bool frombytes(longnumber& n, const std::uint8_t* bytes, std::uint32_t count)
{
    n.counted = 0;
    if (!resize(n, count, false))
        return false;
    // The source must not lie in n's own block, which resize may have moved. The recount
    // afterwards is forced because resize has already marked the old digits as counted.
    std::memcpy(n.digits, bytes, count);
    recount(n, true);
    return true;
}

bool fromwide(longnumber& n, const wxString& text)
{
    const std::size_t length = text.length();
    if (length == 0) {
        setint(n, 0);
        return false;
    }
    if (length > 0xFFFFFFFFu || !resize(n, static_cast<std::uint32_t>(length), false))
        return false;
    // Walks by iterator because indexing a wxString can be slow in UTF-8 builds. A character above
    // 255 keeps its low byte, so U+0141 is stored as 0x41.
    std::uint32_t i = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++i)
        n.digits[i] = static_cast<std::uint8_t>(static_cast<wxUniChar>(*it).GetValue() & 0xFFu);
    n.counted = 0;
    recount(n, false);
    return true;
}

bool trimnum(longnumber& n)
{
    recount(n, true);
    // The extra byte means zero keeps one byte of storage, so resize is not asked for length 0
    // here.
    return resize(n, n.used + 1, false);
}

bool zeronum(longnumber& n)
{
    if (n.digits)
        std::memset(n.digits, 0, n.size);
    setzero(n);
    return true;
}

bool wordroom(longnumber& n)
{
    recount(n, false);
    // For used 7 this gives 9 bytes, for used 8 it gives 13. The sum is done in 64 bits because it
    // could wrap in 32 when used is near the top of its range.
    const std::uint64_t need = 4 * static_cast<std::uint64_t>(n.used / 4) + 5;
    if (n.size >= need)
        return true;
    if (need > 0xFFFFFFFFu)
        return false;
    return resize(n, static_cast<std::uint32_t>(need), true) && n.size >= need;
}
