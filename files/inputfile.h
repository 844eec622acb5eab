// Checked reading of an input file in large pieces, with a test seam that
// makes a chosen read fail as a failing disk would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` (a byte path, UTF-8 on this system) for reading. Never
    // waits: a named pipe without a writer opens at once (and reads as empty).
    bool open(const std::string& path);

    // Opens `path` only when it is a regular file, or with `blockdevices` also
    // a block device; never waits and never reads anything else.
    bool openfile(const std::string& path, bool blockdevices);
    void close();

    // True for an input of a length that can be counted: a regular file or a
    // block device (not a pipe, a socket, a folder, or a character device such
    // as /dev/zero that never ends).
    bool countable() const;

    // The size of a regular file, or -1 when the input is something else (a
    // pipe, a device, a folder) or cannot be asked. Does not move the position.
    std::int64_t regularsize() const;

    // True when `path` names this very file (following symbolic links, or
    // another hard link to it). An output of that name would replace the
    // input it is made from.
    bool isfile(const std::string& path) const;

    // The permission bits of the input (for its outputs), or -1.
    int mode() const;

    // Goes back to the first byte. False for an input that cannot.
    bool rewind();

    // The length in bytes: the size of a regular file; for anything else
    // counted by reading to the end and going back to the start. -1 when it
    // cannot be known (a read error, an input that cannot go back).
    std::int64_t length();

    // Reads until `size` bytes are in or the end is reached. The number of
    // bytes read (less than `size` only at the end), or -1 on a read error.
    std::int64_t read(void* data, std::size_t size);

private:
    int fd_ = -1;
    int reads_ = 0;
};

// Test seam: before the `count`-th read of a file (from 1, counting calls of
// InputFile::read and the reads of length()), the hook is asked whether that
// read shall fail with an input/output error.
using InputFaultHook = std::function<bool(int count)>;
InputFaultHook setinputfaulthook(InputFaultHook hook);

class ScopedInputFault {
public:
    explicit ScopedInputFault(InputFaultHook hook) : previous_(setinputfaulthook(std::move(hook))) {}
    ~ScopedInputFault() { setinputfaulthook(std::move(previous_)); }
    ScopedInputFault(const ScopedInputFault&) = delete;
    ScopedInputFault& operator=(const ScopedInputFault&) = delete;

private:
    InputFaultHook previous_;
};
