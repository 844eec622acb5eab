/*
 * Reads an input through one descriptor held in fd_, where -1 means nothing is open. open or
 * openfile comes first; the queries then ask fstat about that descriptor, so they describe the
 * file actually held even if its name is later moved or replaced. read loops until a request is
 * filled, and length uses it to count inputs that report no size. Failures store errno in error_,
 * which close leaves alone, so the reason outlives the descriptor.
 */
#include "files/inputfile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function-local static is built on first use, so the hook is ready even for a caller that runs
// during static initialization.
InputFaultHook& faulthook()
{
    static InputFaultHook hook;
    return hook;
}

} // namespace

InputFaultHook setinputfaulthook(InputFaultHook hook)
{
    InputFaultHook previous = std::move(faulthook());
    faulthook() = std::move(hook);
    return previous;
}

InputFile::~InputFile()
{
    close();
}

FileIdentity FileIdentity::of(const struct stat& st)
{
    return {.known = true,
            .regular = S_ISREG(st.st_mode),
            .device = static_cast<std::uint64_t>(st.st_dev),
            .inode = static_cast<std::uint64_t>(st.st_ino),
            .size = static_cast<std::int64_t>(st.st_size),
            .modifiedseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec),
            .modifiednanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool InputFile::open(const std::string& path)
{
    close();
    reads_ = 0;
    error_ = 0;
    if (path.empty()) {
        error_ = ENOENT;
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    // Opened without waiting for a pipe's writer; reads do wait as usual.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        error_ = errno;
        close();
        return false;
    }
    return true;
}

bool InputFile::openfile(const std::string& path, bool blockdevices)
{
    if (!open(path))
        return false;
    // The kind is checked on the open descriptor, not on the path beforehand, so the name cannot
    // be switched to another file between check and use.
    struct stat st;
    if (fstat(fd_, &st) != 0)
        error_ = errno;
    else if (S_ISREG(st.st_mode) || (blockdevices && S_ISBLK(st.st_mode)))
        return true;
    close();
    return false;
}

int InputFile::mode() const
{
    struct stat st;
    return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A failed query gives the default with known false. Two such results compare equal, so equality
// proves something only when known is true.
FileIdentity InputFile::identity() const
{
    struct stat st;
    return fd_ >= 0 && fstat(fd_, &st) == 0 ? FileIdentity::of(st) : FileIdentity{};
}

bool InputFile::rewind()
{
    if (fd_ < 0)
        return false;
    if (lseek(fd_, 0, SEEK_SET) == 0)
        return true;
    error_ = errno;
    return false;
}

bool InputFile::countable() const
{
    struct stat st;
    return fd_ >= 0 && fstat(fd_, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// Inode numbers are unique only within one device, so both must match.
bool InputFile::isfile(const std::string& path) const
{
    struct stat mine, other;
    return fd_ >= 0 && fstat(fd_, &mine) == 0 && stat(path.c_str(), &other) == 0 && mine.st_dev == other.st_dev &&
           mine.st_ino == other.st_ino;
}

void InputFile::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t InputFile::regularsize() const
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t InputFile::length()
{
    const std::int64_t size = regularsize();
    if (size >= 0 || fd_ < 0)
        return size;
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode)) { // a disk knows its size
        // A block device's size is found by seeking to its end; the earlier position is then
        // restored.
        const off_t start = lseek(fd_, 0, SEEK_CUR);
        const off_t end = start < 0 ? -1 : lseek(fd_, 0, SEEK_END);
        if (end < 0 || lseek(fd_, start, SEEK_SET) < 0) {
            error_ = errno;
            return -1;
        }
        return static_cast<std::int64_t>(end);
    }
    // A pipe fails this seek, so it is refused before counting has consumed any of its bytes.
    const off_t start = lseek(fd_, 0, SEEK_CUR);
    if (start < 0) {
        error_ = errno;
        return -1;
    }
    std::int64_t count = 0;
    char buf[65536];
    for (;;) {
        const std::int64_t n = read(buf, sizeof buf);
        if (n < 0)
            return -1;
        count += n;
        // A short count means the end. 150000 bytes arrive as 65536, 65536 and 18928; exactly
        // 131072 bytes need a third read, which returns 0.
        if (n < static_cast<std::int64_t>(sizeof buf))
            break;
    }
    if (lseek(fd_, start, SEEK_SET) < 0) {
        error_ = errno;
        return -1;
    }
    return count;
}

std::int64_t InputFile::read(void* data, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    ++reads_;
    const InputFaultHook& hook = faulthook();
    if (hook && hook(reads_)) {
        errno = error_ = EIO;
        return -1;
    }
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        // One system read reports its count as ssize_t, so larger requests are split.
        const std::size_t want = size - got > SSIZE_MAX ? SSIZE_MAX : size - got;
        const ssize_t n = ::read(fd_, p + got, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return -1;
        }
        // Only 0 means the end; a pipe may deliver fewer bytes than asked, and the loop goes on.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}
