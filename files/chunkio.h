// Large-buffer reading and writing for the file services: the input's bytes
// handed out from one big buffer, and output bytes gathered into one, so
// that a block loop costs one system call per buffer, not one per block.
// The caller owns the buffers (and clears them when they held clear text).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/inputfile.h"
#include "files/outputfile.h"

// Hands out the input's bytes from a large buffer.
class ChunkReader {
public:
    ChunkReader(InputFile& in, std::uint8_t* buf, std::size_t capacity) : in_(in), buf_(buf), capacity_(capacity) {}

    // Copies up to `size` bytes to dst; the number copied (short only at the
    // end of the input), or -1 on a read error.
    std::int64_t take(std::uint8_t* dst, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size) {
            if (pos_ == fill_ && !refill())
                return failed_ ? -1 : static_cast<std::int64_t>(done);
            const std::size_t part = std::min(size - done, fill_ - pos_);
            std::memcpy(dst + done, buf_ + pos_, part);
            pos_ += part;
            done += part;
        }
        return static_cast<std::int64_t>(done);
    }

    // The next byte (0 to 255), -1 at the end of the input, -2 on a read error.
    int get()
    {
        if (pos_ == fill_ && !refill())
            return failed_ ? -2 : -1;
        return buf_[pos_++];
    }

    // The bytes handed out so far.
    std::uint64_t consumed() const { return consumed_ + pos_; }

private:
    bool refill()
    {
        const std::int64_t n = in_.read(buf_, capacity_);
        if (n <= 0) {
            failed_ = n < 0;
            return false;
        }
        consumed_ += fill_;
        pos_ = 0;
        fill_ = static_cast<std::size_t>(n);
        return true;
    }

    InputFile& in_;
    std::uint8_t* buf_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t fill_ = 0;
    std::uint64_t consumed_ = 0; // bytes of the buffers before this one
    bool failed_ = false;
};

// Gathers output bytes and writes them in large pieces.
class ChunkWriter {
public:
    ChunkWriter(OutputFile& out, std::uint8_t* buf, std::size_t capacity) : out_(out), buf_(buf), capacity_(capacity) {}

    bool put(const std::uint8_t* src, std::size_t size)
    {
        while (size > 0) {
            if (fill_ == capacity_ && !flush())
                return false;
            const std::size_t part = std::min(size, capacity_ - fill_);
            std::memcpy(buf_ + fill_, src, part);
            fill_ += part;
            src += part;
            size -= part;
        }
        return true;
    }

    bool flush()
    {
        if (fill_ > 0 && !out_.write(buf_, fill_)) {
            error_ = errno;
            return false;
        }
        fill_ = 0;
        return true;
    }

    // The system's reason (errno) for the write that failed, or 0.
    int error() const { return error_; }

private:
    OutputFile& out_;
    std::uint8_t* buf_;
    std::size_t capacity_;
    std::size_t fill_ = 0;
    int error_ = 0;
};
