// The enciphered file format written out independently of the file
// services, with the window's settings, and the services called as the
// window calls them: the referee of the cipher file tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/cipherfile.h"

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t rounds = 4, passes = 2, half = 65, block = 130;

inline const std::string oneByteKey = "k";
inline const std::string longKey(199, 'Q');
inline const std::string utf8Key = "Schl\xC3\xBC" "ssel \xE2\x98\x83 \xE3\x83\x91\xE3\x82\xB9"; // Schlüssel ☃ パス

inline std::string randomcontent(std::mt19937& gen, std::size_t n)
{
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

inline const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

struct Outcome {
    bool ok;
    std::string path; // the path buffer afterwards
    CipherOutcome detail;
};

// Round trips here write back over their own earlier outputs, so an existing
// output may be replaced unless a test says otherwise.
inline Outcome callservice(bool encipher, const std::string& path, const std::string& key, std::int32_t chaining = 1,
                    std::int32_t n = half, bool replace = true)
{
    char buf[pathbuffersize] = {};
    std::memcpy(buf, path.data(), std::min(path.size(), pathbuffersize - 1));
    const auto klen = static_cast<std::int32_t>(key.size());
    CipherOutcome detail;
    const CipherOptions options{.replace = replace};
    const bool ok = encipher ? ciphfile(buf, bytes(key), klen, rounds, passes, n, chaining, options, &detail)
                             : deciphfile(buf, bytes(key), klen, rounds, passes, n, chaining, options, &detail);
    return {ok, buf, detail};
}

inline Outcome encipher(const std::string& path, const std::string& key, std::int32_t chaining = 1)
{
    return callservice(true, path, key, chaining);
}

inline Outcome decipher(const std::string& path, const std::string& key, std::int32_t chaining = 1)
{
    return callservice(false, path, key, chaining);
}

inline std::size_t blocksfor(std::size_t length) { return (length + 50 + block - 1) / block; }

// The format written out independently of the services: the plain stream of
// an enciphered file, block by block.
struct Format {
    explicit Format(const std::string& key)
        : key(key), roundkey(bytmixmalloc(static_cast<std::int32_t>(key.size()), bytes(key), 6, half))
    {
    }

    Bytes feistel(const std::uint8_t* in, std::int32_t r) const
    {
        Bytes out(block);
        EXPECT_TRUE(dofeistel(block, static_cast<std::int32_t>(key.size()), in, out.data(), bytes(key), r,
                              passes, half, roundkey.get()));
        return out;
    }

    Bytes plainstream(const std::string& file, bool chaining) const
    {
        Bytes out;
        for (std::size_t k = 0; k * block < file.size(); ++k) {
            const auto* c = bytes(file) + k * block;
            Bytes p = feistel(c, -rounds);
            if (chaining && k > 0)
                for (int i = 0; i < block; ++i)
                    p[static_cast<std::size_t>(i)] ^= c[i - block];
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }

    std::string enciphered(const Bytes& stream, bool chaining) const
    {
        std::string out;
        Bytes previous(block, 0);
        for (std::size_t k = 0; k * block < stream.size(); ++k) {
            Bytes p(stream.begin() + static_cast<long>(k * block), stream.begin() + static_cast<long>((k + 1) * block));
            if (chaining)
                for (std::size_t i = 0; i < p.size(); ++i)
                    p[i] ^= previous[i];
            previous = feistel(p.data(), rounds);
            out.append(previous.begin(), previous.end());
        }
        return out;
    }

    std::string key;
    OwnedBytes roundkey;
};

// A plain stream of `blocks` blocks starting with `header`, zero filler, and
// `data` at its end.
inline Bytes craftstream(const std::string& header, std::size_t blocks, const std::string& data = {})
{
    Bytes s(blocks * block, 0);
    std::memcpy(s.data(), header.data(), header.size());
    std::memcpy(s.data() + s.size() - data.size(), data.data(), data.size());
    return s;
}
