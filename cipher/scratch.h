// A per-call working area for the mixing passes: on the stack up to a fixed
// size (every buffer the cipher and the hash use fits), on the heap only for
// unusually long buffers. Reentrant, unlike a shared static area, so nested
// passes each get their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

template <std::size_t Inline>
class ScratchBytes {
public:
    explicit ScratchBytes(std::size_t n)
    {
        if (n <= Inline) {
            data_ = inline_;
        } else {
            heap_.reset(new (std::nothrow) std::uint8_t[n]);
            data_ = heap_.get();
        }
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;

    // False only when a heap block was needed and could not be had.
    bool ok() const { return data_ != nullptr; }
    std::uint8_t* data() { return data_; }

private:
    std::uint8_t inline_[Inline];
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* data_ = nullptr;
};

// Room for a round-function work block (65 bytes and a 199-byte key) and
// everything shorter, with margin.
constexpr std::size_t mixscratchsize = 1024;
using MixScratch = ScratchBytes<mixscratchsize>;
