// The unsigned multi-precision integer of quorvel and its core operations.
//
// A longnumber is a plain record owning one heap block of base-256 digits,
// least significant byte first. `used` (highest non-zero byte index + 1, 0 for
// zero) and `top` (highest set bit, -1 for zero) are a cache; `counted` says
// whether that cache matches the digits. Operations that read the cache call
// recount(n) first, which rescans only when `counted` is false.
//
// Every byte above the value is zero. Word-wise operations treat the bytes
// 4j..4j+3 as the little-endian 32-bit word j (base-2^32 digit j); they make
// sure the word holding the top digit byte lies wholly inside the block
// (size >= 4 * (used / 4) + 5) before they run.
//
// Ownership: a longnumber has no constructor or destructor. Its holder calls
// initnum before any other use and freenum exactly once. Locals use LocalNum.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <wx/string.h>

struct longnumber {
    std::uint32_t size = 0;         // bytes in the storage block
    std::uint32_t used = 0;         // highest non-zero byte index + 1; 0 for zero
    std::int32_t top = -1;          // highest set bit; -1 for zero
    std::uint8_t counted = 1;       // used/top agree with the digits
    std::uint8_t* digits = nullptr; // `size` bytes from malloc/realloc
};

// ---- little-endian words over the digit bytes (host order independent) ----

// The sizeof(Word) bytes at p as one little-endian word, and back.
template <typename Word>
inline Word loadle(const std::uint8_t* p)
{
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
    Word w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 4)
            w = __builtin_bswap32(w);
        else
            w = __builtin_bswap64(w);
    }
    return w;
}

template <typename Word>
inline void storele(std::uint8_t* p, Word w)
{
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 4)
            w = __builtin_bswap32(w);
        else
            w = __builtin_bswap64(w);
    }
    std::memcpy(p, &w, sizeof w);
}

// The 32-bit word (base-2^32 digit) at p, and the 64-bit limb at p.
inline std::uint32_t loadword(const std::uint8_t* p) { return loadle<std::uint32_t>(p); }
inline void storeword(std::uint8_t* p, std::uint32_t w) { storele(p, w); }
inline std::uint64_t load64(const std::uint8_t* p) { return loadle<std::uint64_t>(p); }
inline void store64(std::uint8_t* p, std::uint64_t w) { storele(p, w); }

// ---- creation, storage, loading ----

// The allocator behind initnum and resize: realloc semantics (a null block
// asks for a new one; null back means no memory). The system heap's realloc
// unless replaced; a replacement must hand out blocks that free() releases.
// Tests use it to reach the out-of-memory paths. Gives back the previous one;
// nullptr restores the system heap.
using digitallocator = void* (*)(void* block, std::size_t bytes);
digitallocator setdigitallocator(digitallocator allocator);

// Creates `n` with `size` zero bytes (value 0, used 0, top -1, counted).
// On allocation failure shows "Error creating\n longnumber" (caption
// "Message:") and leaves `n` without storage, size 0, value zero.
void initnum(longnumber& n, std::uint32_t size);

// Releases the storage; size 0 afterwards. Without storage shows
// "Error destructing\n longnumber" (caption "Message:") and changes nothing.
void freenum(longnumber& n);

// Sets the storage to exactly `newsize` bytes keeping the low digits; new
// bytes are zero. False (and `n` unchanged) for 0 bytes or no memory.
bool resize(longnumber& n, std::uint32_t newsize, bool warn = false);

// Recomputes used and top from the digits and sets counted; gives back used.
std::uint32_t rescan(longnumber& n);

// Brings used/top/counted up to date (always rescans when `force`); gives back
// used. Inline, because nearly every operation asks and nearly always the
// cache is current.
inline std::uint32_t recount(longnumber& n, bool force = false)
{
    if (n.counted && !force)
        return n.used;
    return rescan(n);
}

// n := v; the storage is grown to at least 6 bytes. Always true.
bool setint(longnumber& n, std::uint32_t v);

// dst := exact copy of src (same size, digits and bookkeeping). False when
// dst could not be resized (src without storage, no memory).
bool copynum(longnumber& dst, const longnumber& src);

// Loads `count` bytes, bytes[0] least significant; storage becomes exactly
// `count` bytes. False for a count of 0 or no memory.
bool frombytes(longnumber& n, const std::uint8_t* bytes, std::uint32_t count);

// Loads one digit byte per character (low 8 bits, first character least
// significant); storage becomes exactly the text's length. False for an
// empty text (n is then zero).
bool fromwide(longnumber& n, const wxString& text);

// Makes sure the word holding the top digit byte lies wholly inside the
// storage (size >= 4 * (used / 4) + 5, growing it if needed) after a recount.
// False only when the storage could not be grown; word-wise operations then
// leave the number alone rather than run past its storage.
bool wordroom(longnumber& n);

// Storage := used + 1 bytes (one zero byte above the value).
bool trimnum(longnumber& n);

// Value := 0 without changing the storage size. Always true.
bool zeronum(longnumber& n);

// ---- bits, comparison, shifts ----

// Bit k. Does not recount: false whenever `used` as stored is 0. Beyond the
// storage: "attempting illegal readout in getbit", false.
bool getbit(const longnumber& n, std::uint32_t k);

// Sets or clears bit k within the existing storage (never grows it); out of
// range: "out of bounds in setbit". Clears `counted` when k >= top.
void setbit(longnumber& n, std::int32_t k, bool value);

// `top`, recomputed when not counted.
std::int32_t bitcounting(longnumber& n);

// Highest set bit within the lowest `count` digit bytes; -1 if none.
std::int32_t highbit(const longnumber& n, std::uint32_t count);

// Lowest set bit; -1 for zero.
std::int32_t lowbit(longnumber& n);

// 1 if a > b, 0 if equal, -1 if a < b.
int comparenum(longnumber& a, longnumber& b);

// Compares the bits of x from position a downward with the bits of y from
// position b downward (bit a of x set against bit b of y). c is lowbit(y) or
// -1 to have it computed. 1, 0, -1; -2 with "Wrong use of restcompare".
int restcompare(longnumber& x, std::uint32_t a, longnumber& y, std::uint32_t b, std::int32_t c);

// Shifts by k whole bytes (k > 0 toward the more significant end, growing
// the storage; k < 0 toward the less significant end). False when k is 0.
bool shiftbytes(longnumber& n, std::int32_t k);

// n := n * 2^k for k > 0, n := n / 2^-k for k < 0.
void shiftnum(longnumber& n, std::int32_t k);

// n := n / 2^k, k > 0.
void shiftdown(longnumber& n, std::int32_t k);

// n := n / 2 and n := n * 2, keeping used/top exact without a rescan.
void halve(longnumber& n);
void twice(longnumber& n);

// halve for a caller that knows every word below word `lowestword` is zero
// (a shifted divisor, say): the work then starts just below that word.
void halveabove(longnumber& n, std::uint32_t lowestword);

// n := n / 2^k, moving one bit at a time.
void dropbits(longnumber& n, std::int32_t k);

// ---- word-wise subtraction and binary long division ----

// x := x - y (requires x >= y, else "wrong call on subtrnum" and false).
// May enlarge the storage of y, never its value. The bookkeeping of x is
// exact afterwards (counted from x's old top down, never from the end of its
// storage), so the recount that callers do next costs nothing.
bool subtrnum(longnumber& x, longnumber& y);

// As above, working only from the word holding bit `start` upward; `start`
// must not be above lowbit(y).
bool subtrnum(longnumber& x, longnumber& y, std::int32_t start);

// Takes one borrow from the little-endian 32-bit words at `words` (the first
// word above the one that borrowed), `count` words available. False with
// "error in Punchthrough!" when they run out.
bool Punchthrough(std::uint8_t* words, std::uint32_t count);

// d := d div v, r := d mod v (three distinct records). Gives the number of
// subtractions done (set bits of the quotient), 0 for the short cases
// (d <= v or v == 1), -1 for a zero divisor or an internal failure.
int divnum_qqq(longnumber& d, longnumber& v, longnumber& r);

// d := d mod v. Results as divnum_qqq; a zero divisor sets d to zero.
int lonumodulo_qqq(longnumber& d, longnumber& v);

// ---- scope owner for working numbers ----

// Owns one longnumber for a scope: initnum on construction, freenum exactly
// once on every way out. Converts to longnumber& for the free functions.
class LocalNum {
public:
    explicit LocalNum(std::uint32_t size = 8) { initnum(n_, size); }
    ~LocalNum() { freenum(n_); }
    LocalNum(const LocalNum&) = delete;
    LocalNum& operator=(const LocalNum&) = delete;

    operator longnumber&() { return n_; }
    operator const longnumber&() const { return n_; }
    longnumber& get() { return n_; }
    const longnumber& get() const { return n_; }
    longnumber* operator->() { return &n_; }
    const longnumber* operator->() const { return &n_; }

private:
    longnumber n_;
};
