#include "cipher/bytemix.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cipher/scratch.h"

namespace {

// Remainders modulo the buffer length n. The passes are long chains of
// dependent look-ups, so every cycle on the way from one index to the next
// counts. Almost every remainder they take is of a "near" value: a byte, or a
// byte plus one or two indices below n, so always below 2n + 256. Those come
// from a table made once per length (or from a mask, or from at most two
// subtractions); only the products of two bytes in bytmixb need a real
// reduction, done by one multiplication with a precomputed inverse. A TwinMix
// keeps the table and the inverse for all the buffers of its length; the
// other entry points make them afresh on every call.

// Room for i mod n, i below 2n + 256, for every n below 256.
constexpr std::uint32_t tablelimit = 256;
struct RemainderTable {
    std::uint8_t rem[2 * (tablelimit - 1) + 256];
};

// 0 .. n-1, then that run repeated by doubling the filled part (its length
// stays a multiple of n), up to 2n + 256 bytes. n below 256.
void fillremainders(std::uint8_t* rem, std::size_t n)
{
    const std::size_t size = 2 * n + 256;
    for (std::size_t i = 0; i < n; ++i)
        rem[i] = static_cast<std::uint8_t>(i);
    for (std::size_t len = n; len < size; len *= 2)
        std::memcpy(rem + len, rem, std::min(len, size - len));
}

std::uint64_t inverseof(std::uint32_t n) { return UINT64_C(0xFFFFFFFFFFFFFFFF) / n + 1; }

// x mod n for every 32-bit x, by a 64-bit inverse of n (exact for all x).
struct Reciprocal {
    explicit Reciprocal(std::uint32_t n) : Reciprocal(n, inverseof(n)) {}
    Reciprocal(std::uint32_t n, std::uint64_t inv) : d(n), inverse(inv) {}
    std::uint32_t operator()(std::uint32_t x) const
    {
        const std::uint64_t low = inverse * x;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
    }
    std::uint32_t d;
    std::uint64_t inverse;
};

// Positions and sums of positions are full machine words, so that they
// address a buffer without being widened first.
using Index = std::size_t;

// Where a loop runs eight steps at a time, each step's position modulo 8 is a
// constant of its code (`Phase<B>`); elsewhere it is worked out (`AnyPhase`).
// A phase also says whether the step may be the last of the buffer.
template <int B>
struct Phase {
    static constexpr bool maybelast = false;
    static Index of(Index) { return B; }
};
struct AnyPhase {
    static constexpr bool maybelast = true;
    static Index of(Index j) { return j & 7; }
};

// Every form below gives, for its n: byte(b) = b mod n, near(x) = x mod n for
// x below 2n + 256, mod(x) = x mod n for any 32-bit x, and product(x) = x
// mod n for a product x of two bytes. The driver of a
// pass provides a RemainderTable, which only TableMod fills; each can also
// be made from what a TwinMix holds.

// Power-of-two n: every remainder is a mask.
struct MaskMod {
    MaskMod(Index n, RemainderTable&) : mask(n - 1) {}
    explicit MaskMod(const TwinMix::Remainders& r) : mask(r.n - 1) {}
    Index byte(std::uint8_t b) const { return b & mask; }
    Index near(Index x) const { return x & mask; }
    Index operator()(std::uint32_t x) const { return x & mask; }
    Index product(std::uint32_t x) const { return x & mask; }
    // (k + b) mod n for a byte b, k fixed.
    struct Shifted {
        Index k, mask;
        Index operator()(std::uint8_t b) const { return (k + b) & mask; }
    };
    Shifted shifted(Index k) const { return {k, mask}; }
    Index mask;
};

// n below 256: near remainders from the table, filled here for n.
struct TableMod {
    TableMod(Index n, RemainderTable& table) : rem(table.rem), reciprocal(static_cast<std::uint32_t>(n))
    {
        fillremainders(table.rem, n);
    }
    explicit TableMod(const TwinMix::Remainders& r) : rem(r.table), reciprocal(r.n, r.inverse) {}
    Index byte(std::uint8_t b) const { return rem[b]; }
    Index near(Index x) const { return rem[x]; }
    Index operator()(std::uint32_t x) const { return reciprocal(x); }
    // With n below 256 a 32-bit inverse is exact for every x below 2^16, so
    // a product of two bytes needs two short multiplications rather than the
    // 64-bit one and the 128-bit one.
    Index product(std::uint32_t x) const
    {
        const std::uint32_t low = inverse32 * x;
        return static_cast<Index>((std::uint64_t{low} * reciprocal.d) >> 32);
    }
    // k fixed, k + 255 below 2n + 256: the table from k on.
    struct Shifted {
        const std::uint8_t* rem;
        Index operator()(std::uint8_t b) const { return rem[b]; }
    };
    Shifted shifted(Index k) const { return {rem + k}; }
    const std::uint8_t* rem;
    Reciprocal reciprocal;
    std::uint32_t inverse32 = UINT32_C(0xFFFFFFFF) / reciprocal.d + 1;
};

// n from 256 up: a byte is its own remainder, and a near value is below 3n.
struct WideMod {
    WideMod(Index n, RemainderTable&) : reciprocal(static_cast<std::uint32_t>(n)) {}
    explicit WideMod(const TwinMix::Remainders& r) : reciprocal(r.n, r.inverse) {}
    Index byte(std::uint8_t b) const { return b; }
    Index near(Index x) const
    {
        // Written so that the compiler makes conditional moves, not branches
        // (the values are random).
        const Index n = reciprocal.d;
        const Index r = x >= 2 * n ? x - 2 * n : x;
        return r >= n ? r - n : r;
    }
    Index operator()(std::uint32_t x) const { return reciprocal(x); }
    Index product(std::uint32_t x) const { return reciprocal(x); }
    // k fixed and below 2n: k + b is near.
    struct Shifted {
        const WideMod& mod;
        Index k;
        Index operator()(std::uint8_t b) const { return mod.near(k + b); }
    };
    Shifted shifted(Index k) const { return {*this, k}; }
    Reciprocal reciprocal;
};

inline std::uint8_t notbyte(std::uint8_t x) { return static_cast<std::uint8_t>(~x); }

// The passes are written as step objects, one method per stage step, so that
// a driver can run one pass alone or two passes on independent buffers in the
// same loops (the two strands of bytmixtwin): each pass is one long chain of
// dependent look-ups, and two chains side by side keep the processor busy
// where one leaves it waiting.

// The closing stage of both passes: 2n rotations of bytes chosen by chasing
// indices, each rotated by A or B depending on one of its bits, which then
// goes into the other sum. The choices are random by design, so they are made
// by arithmetic, not branches.
//
// Each step reads w[(l + x) mod n] for the x of the step before. That index is
// (l + w[previous index]) mod n, so it is computed a step ahead straight from
// the byte read, and the x of the step is taken beside it, off the chain.
//
// A and B only ever count modulo 8 (as rotations), so both live in one word:
// B in bits 0 to 7, A from bit 16 on; bits 8 to 15 catch the carries out of B
// and are cleared before they can reach A. One factor, 1 when the bit is set
// and 2^16 when not, then does the whole choice: (AB * f) >> 16 is A or B (in
// its low bits, which are all a rotation looks at), and AB + u * f adds u to
// B or A.
//
// The drivers run the stage eight steps at a time, so that the bit of each
// step (l mod 8) is fixed where its code is: its row of factors is a constant
// address and l + 1 a constant offset, which leaves nothing but the step
// itself on the way.
struct SteeringFactors {
    std::uint32_t row[8][256];
    constexpr SteeringFactors() : row()
    {
        for (int bit = 0; bit < 8; ++bit)
            for (int u = 0; u < 256; ++u)
                row[bit][u] = ((u >> bit) & 1) != 0 ? 1 : 0x10000;
    }
};
constexpr SteeringFactors steeringfactors;

template <class Mod>
struct Steering {
    Index index; // of the byte that gives the coming step its x
    std::uint32_t ab;

    static Steering start(Index index, std::uint8_t a, std::uint8_t b)
    {
        return {index, std::uint32_t{b} | std::uint32_t{a} << 16};
    }

    // `factors` is the row for bit l mod 8, `next` gives (l + 1 + c) mod n
    // for a byte c.
    void step(std::uint8_t* w, const Mod& mod, const typename Mod::Shifted& next, const std::uint32_t* factors)
    {
        const std::uint8_t c = w[index];
        const Index x = mod.byte(c);
        index = next(c);
        const std::uint8_t u = w[x];
        const std::uint32_t f = factors[u];
        w[x] = rotr(u, static_cast<int>((ab * f) >> 16)); // by A when the bit is set, else by B
        ab += u * f;
    }

    // At least once every 255 steps.
    void dropcarries() { ab &= 0xFFFF00FF; }
};

// One round of bytmixa on w (n bytes); t is a scratch area of n bytes.
template <class Mod>
struct PassA {
    std::uint8_t* w;
    std::uint8_t* t;
    Index n;
    Index p = 0, q = 0;
    Index index = 0; // (p + k) mod n for the coming scatter step k
    Steering<Mod> steer{};

    // Forward pass: each byte mixed with a partner through a product modulo
    // 257, complemented by bits 2 and 0 of the partner's index (as masks: they
    // are random).
    template <class P>
    void forward(Index j, const Mod& mod, P)
    {
        const std::uint8_t v0 = w[j];
        const Index k = mod.near(w[mod.byte(v0)] + j);
        const std::uint8_t v = v0 ^ static_cast<std::uint8_t>(0 - ((k >> 2) & 1));
        // The partner is read after the complement of w[j] (when k == j it is
        // the complemented byte) and rotated after w[j] was written: both
        // taken from registers, so that no read waits behind a write.
        const std::uint8_t loaded = w[k];
        const std::uint8_t wk = k == j ? v : loaded;
        const std::uint32_t m = (std::uint32_t{v} * wk + static_cast<std::uint32_t>(j)) % 257;
        const std::uint8_t c = static_cast<std::uint8_t>(j + m) ^ static_cast<std::uint8_t>(0 - (k & 1));
        w[j] = c;
        w[k] = rotr(k == j ? c : wk, static_cast<int>(P::of(j)));
    }

    // Scatter into a snapshot; the complements made in w only steer later steps.
    void startscatter()
    {
        std::memcpy(t, w, n);
        p = n / 2;
        q = 0;
        index = p;
    }

    // q = (w[w[(p + k) mod n] mod n] + k) mod n; the next step's index, (q +
    // k + 1) mod n, is taken from the same byte beside q, off the chain.
    void scatter(Index k, const Mod& mod)
    {
        const std::uint8_t c = w[mod.byte(w[index])];
        q = mod.near(c + k);
        index = mod.near(c + 2 * k + 1); // below 255 + 2n
        w[k] ^= static_cast<std::uint8_t>(0 - ((q >> 2) & 1));
        const std::uint32_t m = (std::uint32_t{w[q]} * w[p] + static_cast<std::uint32_t>(k)) % 257;
        const std::uint8_t val =
            static_cast<std::uint8_t>(m + k + (m >> 8)) ^ static_cast<std::uint8_t>(0 - (q & 1));
        t[p] = rotr(val, static_cast<int>(p & 7));
        p = q;
    }

    void startsteering()
    {
        std::memcpy(w, t, n);
        steer = Steering<Mod>::start(q, static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(2 * q));
    }

    void steering(const Mod& mod, const typename Mod::Shifted& next, const std::uint32_t* factors)
    {
        steer.step(w, mod, next, factors);
    }
};

// One round of bytmixb on w (n bytes).
template <class Mod>
struct PassB {
    std::uint8_t* w;
    std::uint8_t* t; // unused: bytmixb works in place
    Index n;
    Index p = 0, q = 0;
    Steering<Mod> steer{};

    template <class P>
    void forward(Index j, const Mod& mod, P)
    {
        std::uint8_t v = w[j];
        const Index next = P::maybelast && j + 1 == n ? 0 : j + 1;
        const Index k = mod.byte(w[mod.product(static_cast<std::uint32_t>(w[next]) * v)]);
        if (k != j)
            v = static_cast<std::uint8_t>(v + rotr(w[k], static_cast<int>((k + j) & 7)));
        w[j] = static_cast<std::uint8_t>(v + j + 63);
        if ((P::of(j) & 1) == 0)
            w[k] = notbyte(w[k]);
    }

    void startscatter()
    {
        p = 0;
        q = 0;
    }

    void scatter(Index k, const Mod& mod)
    {
        const std::uint8_t u0 = w[p];
        std::uint8_t u = u0;
        q = mod.byte(u);
        if (q != p)
            u = static_cast<std::uint8_t>(u + rotr(w[q], static_cast<int>((q + p) & 7)));
        w[p] = static_cast<std::uint8_t>(u + k + 63);
        if (k & 1)
            w[q] = notbyte(w[q]);
        p = mod.near(p + u0 + k); // (p + q + k) mod n, below 2n + 255
    }

    void startsteering()
    {
        steer = Steering<Mod>::start(p, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p + q));
    }

    void steering(const Mod& mod, const typename Mod::Shifted& next, const std::uint32_t* factors)
    {
        steer.step(w, mod, next, factors);
    }
};

// One round of each pass, all on independent buffers of the same length n,
// side by side; each comes out exactly as if run alone. The passes and the
// remainders are taken by value: as locals whose address never escapes they
// stay in registers, where the byte stores through w cannot reach them, and
// one copy of the remainders serves every pass.
template <class Mod, class... Passes>
void runtogether(const Mod mod, Index n, Passes... passes)
{
    // The forward stage runs eight steps at a time, so that each step's
    // position modulo 8 (a rotation in bytmixa, a complement in bytmixb) is a
    // constant of its code; the buffer's last step, whose partner in bytmixb
    // wraps round to the start, is never among them.
    Index j = 0;
    const auto forwardall = [&]<int B>(Phase<B> phase) { (passes.forward(j + B, mod, phase), ...); };
    for (; j + 8 < n; j += 8)
        [&]<int... B>(std::integer_sequence<int, B...>) {
            (forwardall(Phase<B>()), ...);
        }(std::make_integer_sequence<int, 8>());
    for (; j < n; ++j)
        (passes.forward(j, mod, AnyPhase()), ...);
    (passes.startscatter(), ...);
    for (Index k = 0; k < n; ++k)
        (passes.scatter(k, mod), ...);
    (passes.startsteering(), ...);
    const Index steps = 2 * n;
    Index l = 0;
    // Step l + B of every pass, with B known to the compiler: its row of
    // factors is a constant address, and its offset from l a constant too.
    const auto allpasses = [&]<std::size_t B>(std::integral_constant<std::size_t, B>) {
        const auto next = mod.shifted(l + B + 1);
        (passes.steering(mod, next, steeringfactors.row[B]), ...);
    };
    for (; l + 8 <= steps; l += 8) {
        [&]<std::size_t... B>(std::index_sequence<B...>) {
            (allpasses(std::integral_constant<std::size_t, B>()), ...);
        }(std::make_index_sequence<8>());
        (passes.steer.dropcarries(), ...);
    }
    for (; l < steps; ++l)
        (passes.steering(mod, mod.shifted(l + 1), steeringfactors.row[l & 7]), ...);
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
    RemainderTable table;
    const Mod mod(un, table);
    for (std::int32_t r = 0; r < rounds; ++r)
        runtogether(mod, un, PassA<Mod>{dst, t.data(), un});
    return true;
}

template <class Mod>
bool runbytmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 2)
        return false;
    copybytes(dst, src, n);
    const std::uint32_t un = static_cast<std::uint32_t>(n);
    RemainderTable table;
    const Mod mod(un, table);
    for (std::int32_t r = 0; r < rounds; ++r)
        runtogether(mod, un, PassB<Mod>{dst, nullptr, un});
    return true;
}

// The extension helpers' working area: n bytes of src followed by the e
// bytes of ext. Refused for n below 2, a negative e or an overlong total.
class Extended {
public:
    Extended(std::int32_t n, const std::uint8_t* src, std::int32_t e, const std::uint8_t* ext)
        : valid_(n >= 2 && e >= 0 && n <= INT32_MAX - e), total_(valid_ ? n + e : 0),
          work_(static_cast<std::size_t>(total_))
    {
        if (!ok())
            return;
        std::memcpy(work_.data(), src, static_cast<std::size_t>(n));
        if (e > 0)
            std::memcpy(work_.data() + n, ext, static_cast<std::size_t>(e));
    }
    bool ok() const { return valid_ && work_.ok(); }
    std::int32_t total() const { return total_; }
    std::uint8_t* data() { return work_.data(); }

private:
    bool valid_;
    std::int32_t total_;
    MixScratch work_;
};

// bytmixa or bytmixb over buf followed by ext, then n bytes from e / 2.
template <bool (*Pass)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t)>
bool extmix(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t e,
            const std::uint8_t* ext, std::int32_t rounds)
{
    Extended work(n, src, e, ext);
    if (!work.ok())
        return false;
    const bool mixed = Pass(work.total(), work.data(), work.data(), rounds);
    std::memmove(dst, work.data() + e / 2, static_cast<std::size_t>(n));
    return mixed;
}

} // namespace

std::uint8_t rotr(std::uint8_t x, int s)
{
    // Without a branch for s = 0 (then both shifts are 0 and x | x is x):
    // the shifts in the passes are random.
    s &= 7;
    return static_cast<std::uint8_t>((x >> s) | (x << ((8 - s) & 7)));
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

namespace {

// The two chains of chainadd are running sums: going forward, byte i becomes
// first + i * link + buf[0] + ... + buf[i]; going back, byte i becomes the
// sum of bytes i to n - 1 (as the forward chain left them) plus link once for
// every byte after i. Added one byte at a time each chain is a dependent add
// per byte; in 16-byte vectors the sums within a vector take four shifts and
// adds, the vectors' totals carry from one to the next in a scalar register,
// and the chain left is one add per 16 bytes.
#if defined(__SSE2__)

// Byte i := x[0] + ... + x[i].
inline __m128i sumsfromleft(__m128i x)
{
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    return _mm_add_epi8(x, _mm_slli_si128(x, 8));
}

// Byte i := x[i] + ... + x[15].
inline __m128i sumsfromright(__m128i x)
{
    x = _mm_add_epi8(x, _mm_srli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_srli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_srli_si128(x, 4));
    return _mm_add_epi8(x, _mm_srli_si128(x, 8));
}

inline __m128i bytes16(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

// chainadd for n >= 2 in place: whole vectors from the start, and the last 1
// to 16 bytes one at a time (so that every byte the vectors hold gets link
// on the way back, and nothing is read past the buffer).
void chainvectors(std::size_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link)
{
    const std::size_t vectors = (n - 1) / 16;
    const std::size_t tail = 16 * vectors;
    const __m128i links = bytes16(link);

    // Forward: every byte with link added (the first with `first`), summed
    // from the left.
    buf[0] = static_cast<std::uint8_t>(buf[0] + first - link);
    std::uint8_t carry = 0;
    for (std::size_t v = 0; v < vectors; ++v) {
        auto* at = reinterpret_cast<__m128i*>(buf + 16 * v);
        const __m128i sums = sumsfromleft(_mm_add_epi8(_mm_loadu_si128(at), links));
        _mm_storeu_si128(at, _mm_add_epi8(sums, bytes16(carry)));
        carry = static_cast<std::uint8_t>(carry + (_mm_extract_epi16(sums, 7) >> 8));
    }
    for (std::size_t i = tail; i < n; ++i)
        buf[i] = carry = static_cast<std::uint8_t>(buf[i] + link + carry);

    // Back: the tail one byte at a time, then every vector with link added
    // to each byte, summed from the right.
    for (std::size_t i = n - 1; i > tail; --i)
        buf[i - 1] = carry = static_cast<std::uint8_t>(buf[i - 1] + link + carry);
    for (std::size_t v = vectors; v-- > 0;) {
        auto* at = reinterpret_cast<__m128i*>(buf + 16 * v);
        const __m128i sums = sumsfromright(_mm_add_epi8(_mm_loadu_si128(at), links));
        _mm_storeu_si128(at, _mm_add_epi8(sums, bytes16(carry)));
        carry = static_cast<std::uint8_t>(carry + _mm_cvtsi128_si32(sums));
    }
}

#endif

void chainbytes(std::size_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link)
{
    buf[0] = static_cast<std::uint8_t>(buf[0] + first);
    for (std::size_t i = 1; i < n; ++i)
        buf[i] = static_cast<std::uint8_t>(buf[i] + link + buf[i - 1]);
    for (std::size_t i = n - 1; i >= 1; --i)
        buf[i - 1] = static_cast<std::uint8_t>(buf[i - 1] + link + buf[i]);
}

} // namespace

bool chainadd(std::int32_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link)
{
    if (n < 2)
        return false;
    const auto un = static_cast<std::size_t>(n);
#if defined(__SSE2__)
    chainvectors(un, buf, first, link);
#else
    chainbytes(un, buf, first, link);
#endif
    return true;
}

namespace bytemixforms {

bool chainaddbytes(std::int32_t n, std::uint8_t* buf, std::uint8_t first, std::uint8_t link)
{
    if (n < 2)
        return false;
    chainbytes(static_cast<std::size_t>(n), buf, first, link);
    return true;
}

} // namespace bytemixforms

bool bytmixa(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) ? runbytmixa<MaskMod>(n, src, dst, rounds)
                       : bytemixforms::bytmixageneral(n, src, dst, rounds);
}

bool bytmixb(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return ispowof2(n) ? runbytmixb<MaskMod>(n, src, dst, rounds)
                       : bytemixforms::bytmixbgeneral(n, src, dst, rounds);
}

namespace bytemixforms {

bool bytmixageneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return n < static_cast<std::int32_t>(tablelimit) ? runbytmixa<TableMod>(n, src, dst, rounds)
                                                     : runbytmixa<WideMod>(n, src, dst, rounds);
}

bool bytmixbgeneral(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    return n < static_cast<std::int32_t>(tablelimit) ? runbytmixb<TableMod>(n, src, dst, rounds)
                                                     : runbytmixb<WideMod>(n, src, dst, rounds);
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

namespace {

// Both strands of bytmixtwin for each of the buffers p[0 .. G) of n bytes,
// `rounds` times each, all side by side: strand P (chainadd 127/1, bytmixa,
// bytmixb) in p[g] and strand Q (chainadd 63/7, bytmixb, bytmixa) in q[g],
// which holds a copy of p[g] at the start. n >= 2.
template <class Mod, std::size_t... G>
bool twinstrands(const Mod mod, std::uint32_t n, std::uint8_t* const* p, std::uint8_t* const* q,
                 std::int32_t rounds, std::index_sequence<G...>)
{
    constexpr std::size_t lanes = sizeof...(G);
    ScratchBytes<2 * lanes * mixscratchsize> snapshots(2 * lanes * std::size_t{n});
    if (!snapshots.ok())
        return false;
    std::uint8_t* const tp[lanes] = {(snapshots.data() + 2 * G * n)...};
    std::uint8_t* const tq[lanes] = {(snapshots.data() + (2 * G + 1) * n)...};
    const std::int32_t sn = static_cast<std::int32_t>(n);
    for (std::int32_t r = 0; r < rounds; ++r) {
        (chainadd(sn, p[G], 127, 1), ...);
        (chainadd(sn, q[G], 63, 7), ...);
        runtogether(mod, n, PassA<Mod>{p[G], tp[G], n}..., PassB<Mod>{q[G], tq[G], n}...);
        runtogether(mod, n, PassB<Mod>{p[G], tp[G], n}..., PassA<Mod>{q[G], tq[G], n}...);
    }
    return true;
}

template <std::size_t Lanes>
bool twinlanes(const TwinMix::Remainders& r, std::uint8_t* const* p, std::uint8_t* const* q, std::int32_t rounds)
{
    const auto lanes = std::make_index_sequence<Lanes>();
    const std::uint32_t n = r.n;
    return ispowof2(static_cast<std::int32_t>(n)) ? twinstrands(MaskMod(r), n, p, q, rounds, lanes)
           : n < tablelimit                        ? twinstrands(TableMod(r), n, p, q, rounds, lanes)
                                                   : twinstrands(WideMod(r), n, p, q, rounds, lanes);
}

// Whether the remainders modulo n (at least 2) come from a table.
bool tabled(std::uint32_t n) { return !ispowof2(static_cast<std::int32_t>(n)) && n < tablelimit; }

// The remainders for n (at least 2), made in `table` (room for 2n + 256
// bytes) where they come from one.
TwinMix::Remainders makeremainders(std::uint32_t n, std::uint8_t* table)
{
    if (tabled(n))
        fillremainders(table, n);
    return {n, ispowof2(static_cast<std::int32_t>(n)) ? 0 : inverseof(n), tabled(n) ? table : nullptr};
}

TwinMix::Remainders freshremainders(std::uint32_t n, RemainderTable& table) { return makeremainders(n, table.rem); }

// Both strands of bytmixtwin of p (n bytes, n >= 2, rounds > 0) with the
// remainders r, then p := P XOR Q; q is a scratch area of n bytes.
bool twinwith(const TwinMix::Remainders& r, std::uint8_t* p, std::uint8_t* q, std::int32_t rounds)
{
    std::memcpy(q, p, r.n);
    if (!twinlanes<1>(r, &p, &q, rounds))
        return false;
    for (std::uint32_t i = 0; i < r.n; ++i)
        p[i] ^= q[i];
    return true;
}

// The most buffers bytmixtwinmany mixes side by side. The two strands of one
// buffer already keep a core about as busy as it gets: measured on the
// machines at hand, two buffers side by side (four strands) came out a few
// per cent slower than one after the other, as the strands no longer fit the
// registers. The lanes stay for cores where that is otherwise.
constexpr std::int32_t twinlanesmost = 1;

} // namespace

bool bytmixtwin(std::int32_t n, const std::uint8_t* src, std::uint8_t* dst, std::int32_t rounds)
{
    if (n < 0)
        return false;
    MixScratch strandq(static_cast<std::size_t>(n));
    if (!strandq.ok())
        return false;
    copybytes(dst, src, n);
    if (rounds <= 0) { // both strands unmixed: their XOR is zero
        if (n > 0)
            std::memset(dst, 0, static_cast<std::size_t>(n));
        return true;
    }
    // A strand refuses a buffer of fewer than 2 bytes at its first step; dst
    // then keeps the plain copy.
    if (n < 2)
        return false;
    RemainderTable table;
    return twinwith(freshremainders(static_cast<std::uint32_t>(n), table), dst, strandq.data(), rounds);
}

bool bytmixtwinmany(std::int32_t n, std::uint8_t* const* bufs, std::int32_t count, std::int32_t rounds)
{
    if (n < 0 || count < 0)
        return false;
    if (count == 0)
        return true;
    const auto un = static_cast<std::size_t>(n);
    if (rounds <= 0) { // both strands unmixed: their XOR is zero
        if (n > 0)
            for (std::int32_t i = 0; i < count; ++i)
                std::memset(bufs[i], 0, un);
        return true;
    }
    if (n < 2)
        return false;
    // Strand Q of each buffer of a group; strand P is the buffer itself.
    ScratchBytes<twinlanesmost * mixscratchsize> strandsq(un * twinlanesmost);
    if (!strandsq.ok())
        return false;
    std::uint8_t* q[twinlanesmost];
    for (std::int32_t g = 0; g < twinlanesmost; ++g)
        q[g] = strandsq.data() + un * static_cast<std::size_t>(g);
    RemainderTable table;
    const TwinMix::Remainders r = freshremainders(static_cast<std::uint32_t>(n), table);
    for (std::int32_t i = 0; i < count;) {
        const std::int32_t lanes = std::min(count - i, twinlanesmost);
        for (std::int32_t g = 0; g < lanes; ++g)
            std::memcpy(q[g], bufs[i + g], un);
        const bool mixed = lanes == twinlanesmost ? twinlanes<twinlanesmost>(r, bufs + i, q, rounds)
                                                  : twinlanes<1>(r, bufs + i, q, rounds);
        if (!mixed)
            return false;
        for (std::int32_t g = 0; g < lanes; ++g)
            for (std::size_t b = 0; b < un; ++b)
                bufs[i + g][b] ^= q[g][b];
        i += lanes;
    }
    return true;
}

TwinMix::TwinMix(std::int32_t n) : n_(n)
{
    static_assert(sizeof(RemainderTable) == sizeof(remainders_));
    if (n_ >= 2)
        inverse_ = makeremainders(static_cast<std::uint32_t>(n_), remainders_).inverse;
}

TwinMix::Remainders TwinMix::remainders() const
{
    const auto un = static_cast<std::uint32_t>(n_);
    return {un, inverse_, n_ >= 2 && tabled(un) ? remainders_ : nullptr};
}

bool TwinMix::mix(std::uint8_t* buf, std::int32_t rounds) const
{
    if (rounds <= 0) { // both strands unmixed: their XOR is zero
        if (n_ > 0)
            std::memset(buf, 0, static_cast<std::size_t>(n_));
        return n_ >= 0;
    }
    if (n_ < 2)
        return false;
    MixScratch strandq(static_cast<std::size_t>(n_));
    return strandq.ok() && twinwith(remainders(), buf, strandq.data(), rounds);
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
    Extended work(n, buf, e, ext);
    if (!work.ok())
        return false;
    chainadd(work.total(), work.data(), first, link);
    std::memcpy(buf, work.data(), static_cast<std::size_t>(n));
    return true;
}
