// The whole block cipher written out step by step: the mixing passes with
// every remainder a plain %, no tables, no scratch areas and no tricks, and
// the keyed mix, the round function, the Feistel transform and the hash
// chaining built on them the straightforward way (a fresh vector for every
// working block). Slow, but easy to check against the definition; the fast
// forms must agree with it byte for byte. The cipher benchmark uses it as
// the straightforward baseline.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plain {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t rot(std::uint8_t x, unsigned s)
{
    s %= 8;
    return s == 0 ? x : static_cast<std::uint8_t>((x >> s) | (x << (8 - s)));
}

inline void steer(Bytes& w, std::uint64_t a0, std::uint64_t b0, std::uint64_t x0)
{
    const std::uint64_t n = w.size();
    std::uint8_t a = static_cast<std::uint8_t>(a0), b = static_cast<std::uint8_t>(b0);
    std::uint64_t x = x0;
    for (std::uint64_t l = 0; l < 2 * n; ++l) {
        x = w[(l + x) % n] % n;
        const std::uint8_t u = w[x];
        if ((u >> (l % 8)) & 1) {
            w[x] = rot(u, a % 8);
            b = static_cast<std::uint8_t>(b + u);
        } else {
            w[x] = rot(u, b % 8);
            a = static_cast<std::uint8_t>(a + u);
        }
    }
}

inline void rounda(Bytes& w)
{
    const std::uint64_t n = w.size();
    for (std::uint64_t j = 0; j < n; ++j) {
        std::uint8_t v = w[j];
        const std::uint64_t k = ((w[v % n] % n) + j) % n;
        if (k & 4) {
            v = static_cast<std::uint8_t>(~v);
            w[j] = v;
        }
        std::uint8_t c = static_cast<std::uint8_t>((j + ((v * std::uint64_t{w[k]} + j) % 257)) % 256);
        if (k & 1)
            c = static_cast<std::uint8_t>(~c);
        w[j] = c;
        w[k] = rot(w[k], static_cast<unsigned>(j % 8));
    }
    Bytes t = w;
    std::uint64_t p = n / 2, q = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        q = ((w[w[(p + k) % n] % n] % n) + k) % n;
        if (q & 4)
            w[k] = static_cast<std::uint8_t>(~w[k]);
        const std::uint64_t m = (w[q] * std::uint64_t{w[p]} + k) % 257;
        std::uint8_t val = static_cast<std::uint8_t>((m + k + (m / 256)) % 256);
        if (q & 1)
            val = static_cast<std::uint8_t>(~val);
        t[p] = rot(val, static_cast<unsigned>(p % 8));
        p = q;
    }
    w = t;
    steer(w, q % 256, (2 * q) % 256, q);
}

inline void roundb(Bytes& w)
{
    const std::uint64_t n = w.size();
    for (std::uint64_t j = 0; j < n; ++j) {
        std::uint8_t v = w[j];
        const std::uint64_t k = w[(w[(j + 1) % n] * std::uint64_t{v}) % n] % n;
        if (k != j)
            v = static_cast<std::uint8_t>(v + rot(w[k], static_cast<unsigned>((k + j) % 8)));
        w[j] = static_cast<std::uint8_t>(v + j + 63);
        if (j % 2 == 0)
            w[k] = static_cast<std::uint8_t>(~w[k]);
    }
    std::uint64_t p = 0, q = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        std::uint8_t u = w[p];
        q = u % n;
        if (q != p)
            u = static_cast<std::uint8_t>(u + rot(w[q], static_cast<unsigned>((q + p) % 8)));
        w[p] = static_cast<std::uint8_t>(u + k + 63);
        if (k % 2 == 1)
            w[q] = static_cast<std::uint8_t>(~w[q]);
        p = (p + q + k) % n;
    }
    steer(w, p % 256, (p + q) % 256, p);
}

inline Bytes passes(void (*round)(Bytes&), Bytes w, int rounds)
{
    for (int r = 0; r < rounds; ++r)
        round(w);
    return w;
}

inline void chain(Bytes& w, std::uint8_t first, std::uint8_t link)
{
    w[0] = static_cast<std::uint8_t>(w[0] + first);
    for (std::size_t i = 1; i < w.size(); ++i)
        w[i] = static_cast<std::uint8_t>(w[i] + link + w[i - 1]);
    for (std::size_t i = w.size() - 1; i >= 1; --i)
        w[i - 1] = static_cast<std::uint8_t>(w[i - 1] + link + w[i]);
}

// bytmix: chainadd 127/1, bytmixa, bytmixb, `rounds` times (at least 2 bytes).
inline Bytes mix(Bytes w, int rounds)
{
    for (int r = 0; r < rounds; ++r) {
        chain(w, 127, 1);
        rounda(w);
        roundb(w);
    }
    return w;
}

// bytmixtwin (at least 2 bytes when rounds > 0).
inline Bytes twin(const Bytes& in, int rounds)
{
    Bytes p = in, q = in;
    for (int r = 0; r < rounds; ++r) {
        chain(p, 127, 1);
        rounda(p);
        roundb(p);
    }
    for (int r = 0; r < rounds; ++r) {
        chain(q, 63, 7);
        roundb(q);
        rounda(q);
    }
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] ^= q[i];
    return p;
}

// bytmixmalloc: the key repeated (or kept whole), mixed, cut to outlen.
inline Bytes expand(const Bytes& key, int rounds, std::size_t outlen)
{
    Bytes w(std::max(outlen, key.size()));
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = key[i % key.size()];
    Bytes o = twin(w, rounds);
    o.resize(outlen);
    return o;
}

// kbytmixx with a least size of 20, as the round function calls it: the
// round function F of one half.
inline Bytes roundfunction(const Bytes& half, const Bytes& key, int mixrounds, const Bytes& rk)
{
    const std::size_t n = half.size(), total = n + key.size();
    Bytes w(std::max<std::size_t>(20, total));
    for (std::size_t i = 0; i < n; ++i)
        w[i] = rk.empty() ? half[i] : static_cast<std::uint8_t>(rk[i % rk.size()] + half[i]);
    for (std::size_t i = 0; i < key.size(); ++i)
        w[n + i] = key[i];
    for (std::size_t i = total; i < w.size(); ++i)
        w[i] = static_cast<std::uint8_t>(i);
    const Bytes o = twin(w, mixrounds);
    const std::size_t from = key.size() / 2;
    return Bytes(o.begin() + static_cast<long>(from), o.begin() + static_cast<long>(from + n));
}

// dofeistel on an even block of at least 2 bytes; `rounds` is the signed
// count (its low byte already taken).
inline Bytes feistel(const Bytes& in, const Bytes& key, int rounds, int mixrounds, const Bytes& rk)
{
    const std::size_t h = in.size() / 2;
    Bytes l(in.begin(), in.begin() + static_cast<long>(h)), r(in.begin() + static_cast<long>(h), in.end());
    for (int i = 0; i < (rounds < 0 ? -rounds : rounds); ++i) {
        if (rounds > 0) {
            Bytes f = roundfunction(r, key, mixrounds, rk);
            for (std::size_t j = 0; j < h; ++j)
                f[j] ^= l[j];
            l = r;
            r = f;
        } else {
            Bytes f = roundfunction(l, key, mixrounds, rk);
            for (std::size_t j = 0; j < h; ++j)
                f[j] ^= r[j];
            r = l;
            l = f;
        }
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

// xormix with one round and a chain value as long as the block, as the hash
// calls it.
inline Bytes xormix(const Bytes& data, const Bytes& chainvalue)
{
    Bytes k = twin(chainvalue, 1);
    for (std::size_t i = 0; i < k.size(); ++i)
        k[i] ^= data[i];
    return twin(k, 1);
}

// The 65-byte file digest of `data` (at least one byte).
inline Bytes digest(const Bytes& data)
{
    const std::size_t blocks = (data.size() + 64) / 65;
    const std::size_t first = data.size() - (blocks - 1) * 65;
    Bytes h(data.begin(), data.begin() + static_cast<long>(first));
    h.resize(65);
    if (first < 65)
        for (std::size_t i = first; i < 65; ++i)
            h[i] = static_cast<std::uint8_t>(h[i % first] ^ i);
    h = mix(h, 3);
    for (std::size_t b = 1; b < blocks; ++b) {
        const auto at = data.begin() + static_cast<long>(first + (b - 1) * 65);
        Bytes x(at, at + 65);
        for (int step = 0; step < 3; ++step)
            x = xormix(x, h);
        h = x;
    }
    return h;
}

} // namespace plain
