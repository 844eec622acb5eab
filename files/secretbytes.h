// A byte buffer for clear text that must not outlive its use: it is
// allocated once at its full length and overwritten before it is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string.h>

class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { clear(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Wipes what it held and holds `size` zero bytes. False (and empty)
    // when there is no memory for them.
    bool assign(std::size_t size)
    {
        clear();
        if (size == 0)
            return true;
        bytes_.reset(new (std::nothrow) std::uint8_t[size]());
        if (!bytes_)
            return false;
        size_ = size;
        return true;
    }

    // Wipes and releases everything.
    void clear()
    {
        if (bytes_)
            explicit_bzero(bytes_.get(), size_);
        bytes_.reset();
        size_ = 0;
    }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};
