// Byte strings for tests: random ones from a seeded generator, and the
// counting pattern 00 01 02 ... that the published examples use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes randombytes(std::mt19937& gen, std::size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

inline Bytes randombytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    return randombytes(gen, n);
}

// The same random bytes as a string, for file contents.
inline std::string randomtext(std::size_t n, unsigned seed)
{
    const Bytes b = randombytes(n, seed);
    return std::string(b.begin(), b.end());
}

inline Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}
