// Checked reading of an input file in large pieces, with a test seam that
// makes a chosen read fail as a failing disk would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

// What tells one file from another, and a file from its earlier self as far
// as the system can tell without reading it: its device and inode, its size
// and its modification time.
struct FileIdentity {
    bool known = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedseconds = 0;
    std::int64_t modifiednanoseconds = 0;

    static FileIdentity of(const struct stat& st);
    bool operator==(const FileIdentity&) const = default;
};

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

    // The file that was opened, as it is now (not known when it is not open).
    FileIdentity identity() const;

    // The system's reason (errno) for the last failure of open, openfile,
    // read, rewind or length; 0 when none of them failed since the last open
    // (an input of the wrong kind is not a failure of the system).
    int error() const { return error_; }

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
    int error_ = 0;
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
