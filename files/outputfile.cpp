#include "files/outputfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "report/messages.h"

namespace {

OutputFaultHook& faulthook()
{
    static OutputFaultHook hook;
    return hook;
}

bool injected(OutputStep step, int count, int error)
{
    const OutputFaultHook& hook = faulthook();
    if (hook && hook(step, count)) {
        errno = error;
        return true;
    }
    return false;
}

void splitpath(const std::string& path, std::string& folder, std::string& base)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string(1, '.') : slash == 0 ? std::string(1, '/') : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for a temporary file, ".quorvel-PID-XXXXXXXX.tmp": the writer's
// process number, so that a later run can tell a file left by a dead writer
// from one still being written, and a part that is unpredictable where the
// system gives random bytes, unique within the process in any case.
constexpr std::size_t namesize = 40;
constexpr char prefix[] = ".quorvel-";
constexpr char suffix[] = ".tmp";
constexpr std::size_t randomlen = 8;
constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void temporaryname(char (&name)[namesize])
{
    static std::atomic<std::uint64_t> counter{0};
    unsigned char bytes[randomlen] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        std::uint64_t v = (static_cast<std::uint64_t>(getpid()) << 32) ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    char part[randomlen + 1] = {};
    for (std::size_t i = 0; i < randomlen; ++i)
        part[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
    std::snprintf(name, sizeof name, "%s%ld-%s%s", prefix, static_cast<long>(getpid()), part, suffix);
}

// The writer's process number when `name` is exactly such a temporary name,
// else 0.
pid_t temporarywriter(const char* name)
{
    const std::size_t len = std::strlen(name);
    const std::size_t prefixlen = sizeof prefix - 1, suffixlen = sizeof suffix - 1;
    if (len < prefixlen + 2 + randomlen + suffixlen || std::memcmp(name, prefix, prefixlen) != 0 ||
        std::memcmp(name + len - suffixlen, suffix, suffixlen) != 0)
        return 0;
    const char* part = name + len - suffixlen - randomlen;
    for (std::size_t i = 0; i < randomlen; ++i)
        if (part[i] == '\0' || !std::strchr(alphabet, part[i]))
            return 0;
    if (part[-1] != '-')
        return 0;
    const char* digits = name + prefixlen;
    const char* end = part - 1;
    if (end - digits > 10 || *digits == '0')
        return 0;
    long long pid = 0;
    for (const char* d = digits; d < end; ++d) {
        if (*d < '0' || *d > '9')
            return 0;
        pid = pid * 10 + (*d - '0');
    }
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Folders swept in this process (device, inode): a file left by a writer
// that died after that waits for the next run, and a batch into one large
// folder does not read it again for every file.
bool firstvisit(int dirfd)
{
    struct stat st;
    if (fstat(dirfd, &st) != 0)
        return false;
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> seen;
    const std::lock_guard<std::mutex> guard(lock);
    return seen.insert({st.st_dev, st.st_ino}).second;
}

// Named temporary files that exist right now, for the signal handler: a slot
// holds its folder's descriptor (-1 free, -2 being filled) and its name.
struct TempSlot {
    std::atomic<int> dirfd{-1};
    char name[namesize] = {};
};
constexpr int slotcount = 16;
TempSlot slots[slotcount];

int reserveslot(int dirfd)
{
    for (int i = 0; i < slotcount; ++i) {
        int expected = -1;
        if (slots[i].dirfd.compare_exchange_strong(expected, -2)) {
            temporaryname(slots[i].name);
            slots[i].dirfd.store(dirfd); // from here on a signal removes it
            return i;
        }
    }
    return -1;
}

void releaseslot(int slot)
{
    if (slot >= 0)
        slots[slot].dirfd.store(-1);
}

void removeslot(int slot)
{
    if (slot < 0)
        return;
    const int saved = errno;
    unlinkat(slots[slot].dirfd.load(), slots[slot].name, 0);
    errno = saved;
    releaseslot(slot);
}

void cleanupandreraise(int sig)
{
    for (TempSlot& slot : slots) {
        const int dirfd = slot.dirfd.load();
        if (dirfd >= 0)
            unlinkat(dirfd, slot.name, 0);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig); // delivered as it would have been, once the handler returns
}

// The file mode a plain creation would give.
mode_t defaultmode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A regular file that may be written: the system agrees, and it is not
// write-protected (no write bit at all), which even root respects here.
bool writable(const std::string& path, const struct stat& st)
{
    return (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

OutputProblem classify(const std::string& path, const struct stat& st, bool replace)
{
    if (S_ISLNK(st.st_mode))
        return OutputProblem::symlink;
    if (S_ISDIR(st.st_mode))
        return OutputProblem::folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return OutputProblem::device;
    if (S_ISFIFO(st.st_mode))
        return OutputProblem::fifo;
    if (S_ISSOCK(st.st_mode))
        return OutputProblem::socket;
    if (!S_ISREG(st.st_mode))
        return OutputProblem::unusable;
    if (!writable(path, st))
        return OutputProblem::writeprotected;
    return replace ? OutputProblem::none : OutputProblem::exists;
}

} // namespace

OutputProblem outputproblem(const std::string& path, bool replace)
{
    if (path.empty() || path.back() == '/')
        return OutputProblem::unusable;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? OutputProblem::none : OutputProblem::unusable;
    return classify(path, st, replace);
}

wxString outputproblemtext(OutputProblem problem)
{
    switch (problem) {
    case OutputProblem::none:
        return {};
    case OutputProblem::exists:
        return tr(wxS("exists: nothing is written"));
    case OutputProblem::writeprotected:
        return tr(wxS("is write-protected: nothing is written"));
    case OutputProblem::symlink:
        return tr(wxS("is a symbolic link: nothing is written"));
    case OutputProblem::folder:
        return tr(wxS("is a folder: nothing is written"));
    case OutputProblem::device:
        return tr(wxS("is a device: nothing is written"));
    case OutputProblem::fifo:
        return tr(wxS("is a named pipe: nothing is written"));
    case OutputProblem::socket:
        return tr(wxS("is a socket: nothing is written"));
    case OutputProblem::unusable:
        break;
    }
    return tr(wxS("cannot be created: nothing is written"));
}

int removestaletemporaries(int dirfd)
{
    const int own = dup(dirfd); // closedir closes what it was given
    if (own < 0)
        return 0;
    DIR* const dir = fdopendir(own);
    if (!dir) {
        ::close(own);
        return 0;
    }
    rewinddir(dir); // the copy shares its position with `dirfd`
    const int saved = errno;
    const uid_t me = geteuid();
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = temporarywriter(entry->d_name);
        struct stat st;
        // Only a plain file of ours whose writer is gone; a link is never
        // followed, and unlinkat removes a name, never what it points to.
        if (writer == 0 || writer == getpid() || fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != me || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        if (unlinkat(dirfd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    errno = saved;
    return removed;
}

OutputFaultHook setoutputfaulthook(OutputFaultHook hook)
{
    OutputFaultHook previous = std::move(faulthook());
    faulthook() = std::move(hook);
    return previous;
}

void installoutputcleanup()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        // An ignored signal (nohup) stays ignored; a handler of someone
        // else's stays theirs.
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action {};
        action.sa_handler = cleanupandreraise;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

OutputFile::~OutputFile()
{
    abandon();
}

void OutputFile::startover()
{
    abandon();
    failed_ = false;
    writes_ = 0;
    written_ = 0;
    writeerror_ = 0;
    problem_ = OutputProblem::none;
    final_.clear();
    base_.clear();
    replacing_ = false;
}

bool OutputFile::open(const std::string& finalpath, const OutputRules& rules)
{
    startover();
    final_ = finalpath;

    if (finalpath.empty() || finalpath.back() == '/') {
        problem_ = OutputProblem::unusable;
        return false;
    }
    struct stat st;
    replacing_ = false;
    if (lstat(finalpath.c_str(), &st) == 0) {
        problem_ = classify(finalpath, st, rules.replace);
        if (problem_ != OutputProblem::none)
            return false;
        replacing_ = true;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    } else if (errno != ENOENT) {
        problem_ = OutputProblem::unusable;
        return false;
    }
    const mode_t wanted = rules.mode >= 0 ? static_cast<mode_t>(rules.mode) & 0777 : defaultmode();
    // A replaced file is never made wider than it was, nor than its source.
    mode_ = replacing_ ? (rules.mode >= 0 ? wanted & st.st_mode & 0777 : st.st_mode & 0777) : wanted;

    std::string folder;
    splitpath(finalpath, folder, base_);
    if (base_.empty() || base_ == "." || base_ == "..") {
        problem_ = OutputProblem::unusable;
        return false;
    }
    if (injected(OutputStep::create, 1, ENOSPC))
        return false;
    dirfd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd_ < 0)
        return false;
    if (firstvisit(dirfd_))
        removestaletemporaries(dirfd_);

    if (!injected(OutputStep::unnamed, 1, EOPNOTSUPP))
        fd_ = openat(dirfd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: a named one, known to the
        // signal handler before it exists.
        slot_ = reserveslot(dirfd_);
        if (slot_ < 0) {
            abandon();
            return false;
        }
        fd_ = openat(dirfd_, slots[slot_].name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            releaseslot(slot_), slot_ = -1;
    }
    if (fd_ < 0) {
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::openunnamed(const std::string& folder)
{
    startover();
    unnamedonly_ = true;
    if (folder.empty() || injected(OutputStep::create, 1, ENOSPC))
        return false;
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool OutputFile::openstream(int fd)
{
    startover();
    if (fd < 0)
        return false;
    passthrough_ = borrowed_ = true;
    fd_ = fd;
    return true;
}

bool OutputFile::opendiscard()
{
    startover();
    passthrough_ = true;
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    const bool discarding = passthrough_ && !borrowed_;
    if ((fd_ < 0 && !discarding) || failed_)
        return false;
    ++writes_;
    if (injected(OutputStep::write, writes_, ENOSPC)) {
        writeerror_ = errno;
        failed_ = true;
        return false;
    }
    written_ += size;
    if (discarding)
        return true;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size > SSIZE_MAX ? SSIZE_MAX : size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            writeerror_ = errno;
            failed_ = true;
            return false;
        }
        if (n == 0) { // no progress: the device takes nothing more
            errno = writeerror_ = ENOSPC;
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Links the unnamed file under `name` in its folder.
bool OutputFile::linkunnamed(const char* name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (linkat(AT_FDCWD, self, dirfd_, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno == ENOENT && linkat(fd_, "", dirfd_, name, AT_EMPTY_PATH) == 0; // no /proc: the privileged way
}

// Gives the finished file its name: exclusively for a new file (an entry that
// appeared meanwhile is not replaced), over the old one for a replacement. A
// replaced name is looked at once more just before: what has become a link
// or anything but a regular file is left alone.
bool OutputFile::givename()
{
    if (injected(OutputStep::name, 1, EIO))
        return false;
    const char* base = base_.c_str();
    if (replacing_) {
        struct stat st;
        if (fstatat(dirfd_, base, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            problem_ = classify(final_, st, true);
            if (problem_ != OutputProblem::none)
                return false;
        }
    }
    bool done = false;
    if (slot_ < 0)
        done = linkunnamed(base);
    else if (replacing_)
        done = renameat(dirfd_, slots[slot_].name, dirfd_, base) == 0;
    else if ((done = linkat(dirfd_, slots[slot_].name, dirfd_, base, 0) == 0))
        unlinkat(dirfd_, slots[slot_].name, 0);
    if (!done) {
        if (errno == EEXIST && !replacing_)
            problem_ = OutputProblem::exists;
        return false;
    }
    releaseslot(slot_);
    slot_ = -1;
    return true;
}

bool OutputFile::commit()
{
    if ((fd_ < 0 && !passthrough_) || failed_ || committed_) {
        abandon();
        return false;
    }
    if (unnamedonly_) {
        committed_ = true;
        return true;
    }
    if (passthrough_) {
        abandon(); // a borrowed descriptor stays open
        return true;
    }
    if (replacing_ && geteuid() == 0 && fchown(fd_, owner_, group_) != 0) {
        // Keeping the owner is a courtesy where it is allowed at all.
    }
    // Where the file stands under a temporary name before its own (a
    // replacement, or a system without unnamed files), it keeps the 0600 it
    // was made with until the final name is given: a kill in between leaves
    // a complete file that only its owner can read, never a wider one.
    const int keep = slot_ >= 0 || replacing_ ? dup(fd_) : -1;
    // Space that the file system only reserves at write-back shows up here.
    if ((keep < 0 && fchmod(fd_, mode_) != 0) || injected(OutputStep::sync, 1, EIO) || fsync(fd_) != 0) {
        if (keep >= 0)
            ::close(keep);
        abandon();
        return false;
    }
    // An unnamed file that replaces another gets a temporary name first, so
    // that the old file goes only in the rename, after every check.
    if (slot_ < 0 && replacing_) {
        slot_ = reserveslot(dirfd_);
        if (slot_ < 0 || !linkunnamed(slots[slot_].name)) {
            releaseslot(slot_);
            slot_ = -1;
            if (keep >= 0)
                ::close(keep);
            abandon();
            return false;
        }
    }
    const int fd = fd_;
    if (slot_ >= 0) {
        fd_ = -1;
        const bool closed = ::close(fd) == 0 && !injected(OutputStep::close, 1, EIO);
        const bool named = closed && givename();
        if (keep >= 0) {
            if (named)
                fchmod(keep, mode_); // should it fail, the file stays narrower than asked, not wider
            ::close(keep);
        }
        if (!named) {
            abandon();
            return false;
        }
    } else {
        // The descriptor of an unnamed file is what gets linked, so it closes after.
        if (!givename()) {
            abandon();
            return false;
        }
        fd_ = -1;
        if (::close(fd) != 0 || injected(OutputStep::close, 1, EIO)) {
            unlinkat(dirfd_, base_.c_str(), 0); // named just now: that name is ours
            abandon();
            return false;
        }
    }
    if (OutputGroup* const group = OutputGroup::current()) {
        group->adopt(dirfd_);
    } else {
        if (!injected(OutputStep::folder, 1, EIO))
            fsync(dirfd_); // best effort: the name is given either way
        ::close(dirfd_);
    }
    dirfd_ = -1;
    return true;
}

void OutputFile::abandon()
{
    unnamedonly_ = false;
    committed_ = false;
    passthrough_ = false;
    if (fd_ >= 0 && !borrowed_)
        ::close(fd_);
    fd_ = -1;
    borrowed_ = false;
    removeslot(slot_);
    slot_ = -1;
    if (dirfd_ >= 0) {
        ::close(dirfd_);
        dirfd_ = -1;
    }
}

bool writeoutput(const std::string& path, const void* data, std::size_t size, const OutputRules& rules)
{
    OutputFile out;
    return out.open(path, rules) && out.write(data, size) && out.commit();
}

namespace {

thread_local OutputGroup* standing = nullptr;

} // namespace

OutputGroup::OutputGroup() : previous_(standing)
{
    standing = this;
}

OutputGroup::~OutputGroup()
{
    flush();
    standing = previous_;
}

OutputGroup* OutputGroup::current()
{
    return standing;
}

void OutputGroup::adopt(int dirfd)
{
    struct stat st;
    const bool known = fstat(dirfd, &st) == 0; // else a folder of its own
    Folder* into = nullptr;
    for (Folder& folder : folders_)
        if (known && folder.known && folder.device == st.st_dev && folder.inode == st.st_ino)
            into = &folder;
    if (into) {
        ::close(dirfd);
    } else {
        folders_.push_back({known, known ? st.st_dev : 0, known ? st.st_ino : 0, dirfd, {}});
        into = &folders_.back();
    }
    if (owner_ != nobody && std::find(into->owners.begin(), into->owners.end(), owner_) == into->owners.end())
        into->owners.push_back(owner_);
}

std::vector<OutputGroup::Failure> OutputGroup::flush()
{
    std::vector<Failure> failures;
    int count = 0;
    for (Folder& folder : folders_) {
        const int error = injected(OutputStep::folder, ++count, EIO) || fsync(folder.fd) != 0 ? errno : 0;
        ::close(folder.fd);
        if (error == 0)
            continue;
        for (const std::size_t owner : folder.owners)
            if (std::none_of(failures.begin(), failures.end(), [&](const Failure& f) { return f.owner == owner; }))
                failures.push_back({owner, error});
    }
    folders_.clear();
    return failures;
}
