#include "files/removal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "report/messages.h"

namespace {

// The fixed parameters of the file services.
constexpr std::int32_t feistelrounds = 4, mixpasses = 2, halfblock = 65, chaining = 1;

RemovalFaultHook& faulthook()
{
    static RemovalFaultHook hook;
    return hook;
}

RemovalRaceHook& racehook()
{
    static RemovalRaceHook hook;
    return hook;
}

void moment(RemovalMoment at)
{
    if (const RemovalRaceHook& hook = racehook())
        hook(at);
}

bool injected(RemovalStep step, int error)
{
    const RemovalFaultHook& hook = faulthook();
    if (hook && hook(step)) {
        errno = error;
        return true;
    }
    return false;
}

// The texts of one direction.
struct Texts {
    const wxChar* failed;      // the service failed
    const wxChar* caption;     // ... under this caption
    const wxChar* notremoved;  // the source is still there
    const wxChar* zerokey;
    const wxChar* symlink;
    const wxChar* notregular;
};

const Texts enciphering = {
    wxTRANSLATE(wxS("ALERT!!!, error enciphering!!! \n Manual cleaning of sensitive file-fragments mandatory!!")),
    wxTRANSLATE(wxS("RED ALERT:")),
    wxTRANSLATE(wxS("Alert! \n original possibly not deleted!\n must clean manually!")),
    wxTRANSLATE(wxS("key number 0 gives no key:\n nothing is enciphered, nothing removed")),
    wxTRANSLATE(wxS(" is a symbolic link:\n nothing is enciphered, nothing removed")),
    wxTRANSLATE(wxS(" is not a regular file:\n nothing is enciphered, nothing removed")),
};

const Texts deciphering = {
    wxTRANSLATE(wxS("error deciphering, \n cannot proceed! \n cipherfile corrupted?")),
    wxTRANSLATE(wxS("Grave Problem:")),
    wxTRANSLATE(wxS("Alert! \n old cipher possibly not deleted!\n clean manually!")),
    wxTRANSLATE(wxS("key number 0 gives no key:\n nothing is deciphered, nothing removed")),
    wxTRANSLATE(wxS(" is a symbolic link:\n nothing is deciphered, nothing removed")),
    wxTRANSLATE(wxS(" is not a regular file:\n nothing is deciphered, nothing removed")),
};

void splitpath(const std::string& path, std::string& folder, std::string& base)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string(1, '.') : slash == 0 ? std::string(1, '/') : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool syncfd(int fd)
{
    return !injected(RemovalStep::sync, EIO) && fsync(fd) == 0;
}

// Syncs the finished output and the folder that holds its name. The service
// did so already before it returned; a source is removed on nothing less
// than a second, checked, sync of both.
bool syncoutput(const std::string& output)
{
    std::string folder, base;
    splitpath(output, folder, base);
    const Descriptor file(::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.ok() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || !syncfd(file.get()))
        return false;
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.ok() && syncfd(dir.get());
}

// Removes `source` once its counterpart `output` is safely on disk and the
// name still leads to `read`, the file that the service read, unchanged.
// Every refusal is told.
// `synced`: a group synced the output's folder already, after the output
// itself was synced.
bool removesource(const Texts& texts, const wxString& sourcename, const std::string& source,
                  const std::string& output, const FileIdentity& read, bool synced)
{
    if (!synced && !syncoutput(output)) {
        shownews(tr(wxS("File: ")) + wxString::FromUTF8(output.c_str()) +
                 tr(wxS(" could not be synced to disk:\n the source is not removed")));
        shownews(tr(texts.notremoved));
        return false;
    }
    std::string folder, base;
    splitpath(source, folder, base);
    // The name is looked at and removed within one open folder, so that no
    // step of the way to it can change in between.
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    const bool same = dir.ok() && read.known && fstatat(dir.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(st.st_mode) && FileIdentity::of(st) == read;
    if (!same) {
        shownews(tr(wxS("File: ")) + sourcename + tr(wxS(" was changed or replaced meanwhile:\n nothing removed")));
        shownews(tr(texts.notremoved));
        return false;
    }
    if (injected(RemovalStep::remove, EACCES) || unlinkat(dir.get(), base.c_str(), 0) != 0) {
        shownews(tr(texts.notremoved));
        return false;
    }
    // The removal made lasting; should it fail, the source comes back,
    // nothing is lost.
    OutputGroup* const group = OutputGroup::current();
    const int handed = group ? dup(dir.get()) : -1;
    if (handed >= 0) {
        // Its failure is no one's: the source would only come back.
        const std::size_t owner = group->owner();
        group->owner(OutputGroup::nobody);
        group->adopt(handed);
        group->owner(owner);
    } else
        fsync(dir.get());
    return true;
}

using Service = bool (*)(char*, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, const CipherOptions&, CipherOutcome*);

// The common road: `sourcename` is the file the service reads and that goes
// when all went well.
// `later`: fill it for removelater instead of removing the source here.
bool runandremove(Service service, const Texts& texts, const wxString& sourcename, longnumber& key,
                  const CipherOptions& options, CipherOutcome* outcome, PendingRemoval* later = nullptr)
{
    if (outcome)
        *outcome = {};
    const std::uint32_t used = recount(key, true);
    // (A key of more than 2^31 - 1 bytes cannot be handed over: its length
    // turns negative, which the services refuse like any empty key.)
    if (used == 0) {
        shownews(tr(texts.zerokey));
        return false;
    }

    const wxScopedCharBuffer utf8 = sourcename.utf8_str();
    const std::size_t length = utf8.length();
    // A name that does not fit, or that a zero byte would cut short (and so
    // lead to another file), is never handed on.
    if (!utf8.data() || length >= removalpathsize || std::memchr(utf8.data(), '\0', length) != nullptr ||
        sourcename.find(wxUniChar(0)) != wxString::npos) {
        showmessage(tr(texts.failed), tr(texts.caption));
        return false;
    }
    char path[removalpathsize] = {};
    std::memcpy(path, utf8.data(), length);
    const std::string source(path, length);

    // Told at once, before anything is read. What is removed in the end is
    // decided by the file that the service opened, whatever this name
    // leads to by then.
    struct stat st;
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        shownews(tr(wxS("File: ")) + sourcename + tr(S_ISLNK(st.st_mode) ? texts.symlink : texts.notregular));
        return false;
    }

    moment(RemovalMoment::opening);
    CipherOutcome detail;
    const bool done = service(path, key.digits, static_cast<std::int32_t>(used), feistelrounds, mixpasses, halfblock,
                              chaining, options, &detail);
    if (outcome)
        *outcome = detail;
    if (!done) {
        if (detail.cancelled) // asked to stop: nothing more to say
            return false;
        if (detail.output != OutputProblem::none || detail.outputisinput) {
            // Refused before a byte was written: nothing to clean, nothing damaged.
            const std::string output = options.into ? options.into->finalpath() : std::string(path);
            const wxString problem = detail.outputisinput ? tr(wxS("leads to the source itself: nothing is written"))
                                                          : outputproblemtext(detail.output);
            shownews(tr(wxS("File: ")) + wxString::FromUTF8(output.c_str()) + wxS(" ") + problem +
                     tr(wxS(", nothing removed")));
            return false;
        }
        showmessage(tr(texts.failed), tr(texts.caption));
        return false;
    }
    if (later) {
        *later = {&texts == &enciphering, sourcename, source, std::string(path), detail.source};
        return true;
    }
    moment(RemovalMoment::removing);
    const bool removed = removesource(texts, sourcename, source, std::string(path), detail.source, false);
    if (outcome)
        outcome->sourcekept = !removed;
    return removed;
}

} // namespace

RemovalFaultHook setremovalfaulthook(RemovalFaultHook hook)
{
    RemovalFaultHook previous = std::move(faulthook());
    faulthook() = std::move(hook);
    return previous;
}

RemovalRaceHook setremovalracehook(RemovalRaceHook hook)
{
    RemovalRaceHook previous = std::move(racehook());
    racehook() = std::move(hook);
    return previous;
}

bool ciphreplace(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome)
{
    return runandremove(ciphfile, enciphering, path, key, options, outcome);
}

bool deciphreplace(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome)
{
    path += tr(wxS("_c3"));
    return runandremove(deciphfile, deciphering, path, key, options, outcome);
}

bool ciphbeforeremoval(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome,
                       PendingRemoval& later)
{
    return runandremove(ciphfile, enciphering, path, key, options, outcome, &later);
}

bool deciphbeforeremoval(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome,
                         PendingRemoval& later)
{
    path += tr(wxS("_c3"));
    return runandremove(deciphfile, deciphering, path, key, options, outcome, &later);
}

bool removelater(const PendingRemoval& later, CipherOutcome* outcome)
{
    moment(RemovalMoment::removing);
    const bool removed = removesource(later.encipher ? enciphering : deciphering, later.sourcename, later.source,
                                      later.output, later.read, true);
    if (outcome)
        outcome->sourcekept = !removed;
    return removed;
}
