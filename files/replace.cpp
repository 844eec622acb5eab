/*
 * Writes new content to a temporary file beside the target and renames it into place once it is
 * flushed and closed. The calls run open, write, commit, and share fd_, temp_ and failed_: a
 * failed write only marks the object, and commit or the destructor then cleans up through abandon.
 * temp_ is set just while a temporary file awaits renaming or removal. The fault hook is one for
 * the whole process and is asked before the real system calls.
 */
#include "files/replace.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ReplaceFaultHook& faulthook()
{
    static ReplaceFaultHook hook;
    return hook;
}

bool injected(ReplaceStep step, int count, int error)
{
    const ReplaceFaultHook& hook = faulthook();
    if (hook && hook(step, count)) {
        errno = error;
        return true;
    }
    return false;
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x". The temporary file must share the target's
// folder because rename cannot cross file systems.
std::string folderof(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Ten letters or digits for a temporary name; unpredictable where the system
// gives random bytes, unique within the process in any case.
std::string randomtag()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::uint64_t counter = 0;
    unsigned char bytes[10] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        std::uint64_t v = (static_cast<std::uint64_t>(getpid()) << 32) ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string tag;
    // sizeof counts the terminating zero, so the divisor is 62: byte 200 gives index 14, the
    // letter "o".
    for (unsigned char b : bytes)
        tag += alphabet[b % (sizeof alphabet - 1)];
    return tag;
}

// The name to replace: a symbolic link stands for its target.
std::string resolvefinal(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return path;
}

void syncfolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // best effort: the rename has been done either way
        ::close(fd);
    }
}

} // namespace

ReplaceFaultHook setreplacefaulthook(ReplaceFaultHook hook)
{
    ReplaceFaultHook previous = std::move(faulthook());
    faulthook() = std::move(hook);
    return previous;
}

ReplaceFile::~ReplaceFile()
{
    abandon();
}

bool ReplaceFile::open(const std::string& finalpath)
{
    abandon();
    failed_ = false;
    writes_ = 0;
    final_.clear();
    if (finalpath.empty() || finalpath.back() == '/')
        return false;
    final_ = resolvefinal(finalpath);
    const std::string folder = folderof(final_);

    if (injected(ReplaceStep::create, 1, ENOSPC))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/.quorvel-" + randomtag() + ".tmp";
        // O_EXCL refuses a name that exists, even as a link, so no foreign file is opened; only
        // that refusal is worth another tag.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(candidate);
            break;
        }
        if (errno != EEXIST)
            return false;
    }
    if (fd_ < 0)
        return false;

    struct stat st;
    // Set while the file is still empty, so the content is never readable more widely than the old
    // file was. fchmod is not subject to the umask.
    if (stat(final_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && fchmod(fd_, st.st_mode & 07777) != 0) {
        abandon();
        return false;
    }
    return true;
}

bool ReplaceFile::write(const void* data, std::size_t size)
{
    if (fd_ < 0 || failed_)
        return false;
    ++writes_;
    if (injected(ReplaceStep::write, writes_, ENOSPC)) {
        failed_ = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A short write is normal: if 4 of 10 bytes go through, the next turn offers the remaining
        // 6.
        const ssize_t n = ::write(fd_, p, size > SSIZE_MAX ? SSIZE_MAX : size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed_ = true;
            return false;
        }
        if (n == 0) { // no progress: the device takes nothing more
            errno = ENOSPC;
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplaceFile::commit()
{
    if (fd_ < 0 || failed_) {
        abandon();
        return false;
    }
    // Space that the file system only reserves at write-back shows up here.
    if (injected(ReplaceStep::sync, 1, EIO) || fsync(fd_) != 0) {
        abandon();
        return false;
    }
    const int fd = fd_;
    // Forgotten before closing, so that abandon cannot close the number a second time after it may
    // have been reused.
    fd_ = -1;
    // The real close below still runs when a fault is injected, so no descriptor leaks.
    const bool closefault = injected(ReplaceStep::close, 1, EIO);
    if (::close(fd) != 0 || closefault) {
        abandon();
        return false;
    }
    if (injected(ReplaceStep::rename, 1, EIO) || std::rename(temp_.c_str(), final_.c_str()) != 0) {
        abandon();
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // anything.
    temp_.clear();
    syncfolder(folderof(final_));
    return true;
}

void ReplaceFile::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        // Kept across unlink, so the caller can still read why the operation failed.
        const int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        temp_.clear();
    }
}

bool replacefile(const std::string& path, const void* data, std::size_t size)
{
    ReplaceFile out;
    // The first failure ends the chain and the destructor removes the temporary file. Size 0
    // writes nothing and commits an empty file.
    return out.open(path) && out.write(data, size) && out.commit();
}
