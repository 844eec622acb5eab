/*
 * Gives the commands their shared work around files: checking names before a service runs, wording
 * its failures, loading keys, holding input, and passing output on. The checks return an empty
 * text when nothing is wrong, so callers test for emptiness. HeldInput gathers its data in a
 * memory file or an unnamed disk file, then offers it under a /proc path, so that services which
 * take a path can read it. Output for standard output is either spooled and copied afterwards, or
 * deciphered twice, first as a check and then for real. Messages go out through clierror, which
 * keeps them apart from data on standard output.
 */
#include "cli/filework.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "cli/text.h"
#include "files/keyfile.h"
#include "files/process.h"
#include "files/progress.h"
#include "files/keyset.h"
#include "publickey/keyexport.h"
#include "publickey/keystrength.h"
#include "longnumber/longnumber.h"

namespace {

// Used both by the check before a service runs and for the service's own finding, so the user
// reads the same words either way.
std::string leadstoinput(const std::string& output)
{
    return fill(tr(wxS("its output name '%s' leads to the file itself (a link); nothing is written")), {output});
}

} // namespace

std::string outputrefusal(const std::string& output, OutputProblem problem)
{
    // This is the one problem that --force settles, so only its message names the option.
    if (problem == OutputProblem::exists)
        return fill(tr(wxS("the output '%s' exists; nothing is written (--force replaces it)")), {escapedname(output)});
    return fill(tr(wxS("the output '%s' %s")), {escapedname(output), outputproblemtext(problem).utf8_string()});
}

// Looks at the output name itself and words what it finds; an empty text means that outputproblem
// had no objection.
std::string outputrefusal(const std::string& output, bool force)
{
    const OutputProblem problem = outputproblem(output, force);
    return problem == OutputProblem::none ? std::string() : outputrefusal(output, problem);
}

std::string folderproblem(const std::string& name)
{
    struct stat st;
    // A name that cannot be examined gives an empty text as well, so an empty result does not
    // prove that the file exists.
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? fill(tr(wxS("is a folder"))) : "";
}

std::string inputonlyproblem(const std::string& name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return systemerror(errno);
    // Asked before the general test below, which a folder would also fail, so that the user gets
    // the more exact reason.
    if (std::string folder = folderproblem(name); !folder.empty())
        return folder;
    // Its length goes first into the enciphered file, so it must be known.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return fill(tr(wxS("is not a regular file")));
    return {};
}

// Checks the input first, then whether the output is the same file, then the output by itself. The
// second check does not look at `force`, so --force cannot make a file replace its own input.
std::string inputproblem(const std::string& name, const std::string& output, bool force)
{
    if (std::string problem = inputonlyproblem(name); !problem.empty())
        return problem;
    struct stat st, out;
    if (stat(name.c_str(), &st) != 0)
        return systemerror(errno);
    // Device and inode together identify a file, so this finds symbolic links, hard links and
    // other spellings such as "./a" for "a". An output that does not exist yet fails the stat and
    // passes on to the next check.
    if (stat(output.c_str(), &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino)
        return leadstoinput(output);
    return outputrefusal(output, force);
}

std::string bytecount(std::int64_t count)
{
    // Only a count of 1 takes the singular; 0 gives "0 bytes".
    return fill(count == 1 ? tr(wxS("%s byte")) : tr(wxS("%s bytes")), {std::to_string(count)});
}

// The order of the tests decides which reason is told when several are set. Refusals of the output
// come first, and damage with a count of extra bytes comes before damage in general: with `extra`
// at 3 the text speaks of "3 bytes". When the outcome tells nothing, the last lines give a general
// reason, with the caller's hint for decipherment.
std::string servicefailure(const std::string& output, bool encipher, const CipherOutcome& outcome,
                           const std::string& decipherhint)
{
    if (outcome.output != OutputProblem::none)
        return outputrefusal(output, outcome.output);
    if (outcome.outputisinput)
        return leadstoinput(output);
    if (outcome.changed)
        return fill(tr(wxS("the file changed while it was read; nothing is written")));
    if (outcome.damaged && outcome.extra > 0)
        return fill(tr(wxS("the file is damaged (%s after its last block); nothing is written")),
                    {bytecount(outcome.extra)});
    if (outcome.damaged)
        return fill(tr(wxS("the file is damaged (its integrity tag does not match the data); nothing is written")));
    if (outcome.error != 0)
        return fill(encipher ? tr(wxS("could not encipher: %s; nothing is written"))
                             : tr(wxS("could not decipher: %s; nothing is written")),
                    {systemerror(outcome.error)});
    return encipher ? fill(tr(wxS("could not encipher (the file could not be read or its enciphered copy not written)")))
                    : fill(tr(wxS("could not decipher (%s)")), {decipherhint});
}

std::string notlasting(const std::string& output, int error)
{
    return fill(tr(wxS("the folder of '%s' could not be synced to disk (%s); the file may not survive a crash")),
                {escapedname(output), systemerror(error)});
}

void whenlasting(const std::string& name, const std::string& output, std::function<void()> then)
{
    // The names are captured as copies and `then` is moved in, so the callback does not depend on
    // the caller's variables still being there. After a failed sync `then` is not called, so a
    // step that relies on the output being on disk belongs inside it.
    whensynced([name, output, then = std::move(then)](int error) {
        if (error != 0)
            clierror(escapedname(name) + ": " + notlasting(output, error));
        else
            then();
    });
}

// Gives one entry for each name, in the same order, so that an index into the result is also an
// index into the caller's list. A name that cannot be examined, or is not a regular file, stays in
// with size 0.
std::vector<BatchFile> batchfiles(const std::vector<std::string>& names)
{
    std::vector<BatchFile> files;
    for (const std::string& name : names) {
        struct stat st;
        files.push_back({name, stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                   ? static_cast<std::uint64_t>(st.st_size) : 0});
    }
    return files;
}

// Converts the word and then compares it with the path turned back into bytes. A name that the
// conversion would lose or alter is refused this way, instead of leading to a different file. The
// message is given here, so callers need not add one.
bool topath(const std::string& word, wxString& path)
{
    path = wxString::FromUTF8(word.data(), word.size());
    if (word.empty() || path.empty() || path.utf8_string() != word) {
        clierror(escapedname(word) + ": " + fill(tr(wxS("file name is not valid UTF-8; skipped"))));
        return false;
    }
    return true;
}

// Returns null when no passphrase was obtained or the key set did not load. The inner block ends
// the message sink right after loading, and the passphrase is wiped on success and failure alike.
std::unique_ptr<rsakey> keysetfrom(const std::string& path, const PassphraseFrom& passphrase)
{
    std::string pass;
    if (!obtainpassphrase(passphrase, false, pass))
        return nullptr;
    std::unique_ptr<rsakey> key;
    {
        const ScopedMessageSink named = messagesfor(path);
        key = loadkeyset(path, reinterpret_cast<const std::uint8_t*>(pass.data()),
                         static_cast<std::int32_t>(pass.size()));
    }
    forgetpassphrase(pass);
    return key;
}

// Chooses the kind of key by the end of the file's name. A null result has two meanings, which
// `usage` tells apart: true when the name has no accepted suffix, false when reading the key
// failed. With `privateonly`, a public key file is refused as a usage error without being opened.
std::unique_ptr<rsakey> keyfrom(const std::string& command, const std::string& keypath,
                                const PassphraseFrom& passphrase, bool privateonly, bool& usage)
{
    usage = false;
    const std::string exportname = exportsuffix().utf8_string(), keysetname = keysetsuffix().utf8_string();
    if (!privateonly && keypath.ends_with(exportname)) {
        wxString id, name, path;
        LocalNum e(8), n(8);
        if (!topath(keypath, path))
            return nullptr;
        const ScopedMessageSink named = messagesfor(keypath);
        if (!readexport(path, id, name, e, n))
            return nullptr;
        return std::make_unique<rsakey>(id, name, 0, e, n);
    }
    if (keypath.ends_with(keysetname))
        return keysetfrom(keypath, passphrase);
    usage = true;
    if (privateonly)
        clierror(command + ": " + fill(tr(wxS("the key must be a key set (ID%s), not '%s'")), {keysetname, keypath}));
    else
        clierror(command + ": " +
                 fill(tr(wxS("the key must be a public key file (ID%s) or a key set (ID%s), not '%s'")),
                      {exportname, keysetname, keypath}));
    return nullptr;
}

// Returns true when the key must not be used, having said why; the caller then has to stop.
bool weakkeyrefused(const std::string& keypath, const rsakey& key)
{
    const wxString weakness = keyweakness(key);
    if (weakness.empty())
        return false;
    clierror(escapedname(keypath) + ": " + fill(tr(wxS("unusable key (%s): nothing written")), {weakness.utf8_string()}));
    return true;
}

// Unlike weakkeyrefused, this returns nothing and so does not stop the command; `risk` completes
// the sentence with what the user should expect.
void weakkeywarning(const std::string& keypath, const rsakey& key, const std::string& risk)
{
    if (const wxString weakness = keyweakness(key); !weakness.empty())
        clierror(escapedname(keypath) + ": " +
                 fill(tr(wxS("warning: unusable key (%s): %s")), {weakness.utf8_string(), risk}));
}

std::unique_ptr<rsakey> copyof(const rsakey& key)
{
    auto copy = std::make_unique<rsakey>();
    copykey(*copy, key);
    return copy;
}

std::string spoolfolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    return folder && *folder ? folder : "/tmp";
}

namespace {

// How much clear standard input memory can hold: what the system counts as
// available now. The largest count where it does not tell.
std::uint64_t memorylimit()
{
#ifdef QUORVEL_TEST_SEAMS
    if (const char* limit = std::getenv("QUORVEL_TEST_MEMORY_LIMIT"))
        return std::strtoull(limit, nullptr, 10);
#endif
    std::FILE* info = std::fopen("/proc/meminfo", "re");
    if (!info)
        return UINT64_MAX;
    unsigned long long kib = 0;
    bool found = false;
    char line[256];
    while (!found && std::fgets(line, sizeof line, info))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(info);
    // The figure is in units of 1024 bytes: 2048 kB gives 2097152.
    return found ? static_cast<std::uint64_t>(kib) * 1024 : UINT64_MAX;
}

// Writes all `size` bytes at `offset`; false with errno set otherwise.
bool pwriteall(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    // One call may write only part of the data. Pointer, remaining size and offset move on
    // together, so the next call continues where the last one ended.
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no error, so one is set here; outofmemory then counts it as
            // lack of room.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// These errors mean that the data does not fit, and hold answers them with advice to use a file;
// others are reported as they are.
bool outofmemory(int error)
{
    return error == ENOMEM || error == ENOSPC || error == EFBIG;
}

} // namespace

// Unmapping also ends the locks on the pieces. Closing the memory file makes path() useless, so
// the object must outlive every use of that path.
HeldInput::~HeldInput()
{
    for (const auto& [piece, size] : locked_)
        munmap(piece, size);
    if (memory_ >= 0)
        close(memory_);
}

bool HeldInput::read(const std::string& command, Held held)
{
    // Clear text stays in memory, while enciphered input may go to a file on disk.
    return held == Held::clear ? hold(command) : spool(STDIN_FILENO, command);
}

// Copies the named file so that it can be read more than once with the same content. The type is
// checked on the open descriptor, not on the name, so the file that was checked is the one that is
// copied.
bool HeldInput::copy(const std::string& name)
{
    // Not waiting on what has become a named pipe meanwhile.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    std::string problem;
    // The flag served only for opening; it is taken off again so that the reads in spool work in
    // the usual way.
    if (fd < 0 || fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = systemerror(errno);
    else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        problem = fill(tr(wxS("is not a regular file")));
    if (!problem.empty()) {
        clierror(escapedname(name) + ": " + problem);
        if (fd >= 0)
            close(fd);
        return false;
    }
    const bool ok = spool(fd, name);
    close(fd);
    return ok;
}

// Reads `from` to its end into an unnamed file and counts the bytes in size_. Whether `from` is
// standard input changes only the wording of the messages. The descriptor is left open for the
// caller to close.
bool HeldInput::spool(int from, const std::string& name)
{
    const std::string folder = spoolfolder();
    const bool input = from == STDIN_FILENO;
    if (!spool_.openunnamed(folder)) {
        clierror(escapedname(name) + ": " +
                 fill(input ? tr(wxS("cannot keep standard input in an unnamed file in %s: %s"))
                            : tr(wxS("cannot keep a copy of it in an unnamed file in %s: %s")),
                      {folder, systemerror(errno)}));
        return false;
    }
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            clierror(escapedname(name) + ": " +
                     fill(input ? tr(wxS("cannot read standard input: %s")) : tr(wxS("cannot read it: %s")),
                          {systemerror(errno)}));
            return false;
        }
        if (n == 0)
            break;
        if (!spool_.write(buf.data(), static_cast<std::size_t>(n))) {
            clierror(escapedname(name) + ": " +
                     fill(input ? tr(wxS("cannot keep standard input in %s: %s"))
                                : tr(wxS("cannot keep a copy of it in %s: %s")),
                          {folder, systemerror(errno)}));
            return false;
        }
        size_ += static_cast<std::uint64_t>(n);
    }
    if (!spool_.commit()) {
        clierror(escapedname(name) + ": " +
                 fill(input ? tr(wxS("cannot keep standard input in %s")) : tr(wxS("cannot keep a copy of it in %s")),
                      {folder}));
        return false;
    }
    return named(spool_.descriptor(), name + ": " +
                                          fill(input ? tr(wxS("cannot read standard input back"))
                                                     : tr(wxS("cannot read a copy of it back"))));
}

// Clear standard input in memory that the system never writes to disk: an
// anonymous memory file, read in pieces that are locked in place before the
// data arrives (where the limit on locked memory allows it; beyond, the
// pieces stay unlocked and may go to swap like any memory of the process).
bool HeldInput::hold(const std::string& command)
{
    memory_ = memfd_create("quorvel-input", MFD_CLOEXEC);
    if (memory_ < 0) {
        clierror(command + ": " + fill(tr(wxS("cannot hold standard input in memory: %s")), {systemerror(errno)}));
        return false;
    }
    // Taken once, before anything is held, because the available memory shrinks as the pieces
    // fill.
    const std::uint64_t limit = memorylimit();
    // `error`: what the system said, or 0 when the input passed the limit.
    const auto toolarge = [&](int error) {
        const std::string why = error != 0 ? systemerror(error)
                                           : fill(tr(wxS("more than the %s bytes available")), {std::to_string(limit)});
        clierror(command + ": " +
                 fill(tr(wxS("standard input does not fit in memory (%s); clear text is held in memory only, never "
                             "put in a file, so nothing is written (give it as a file instead)")),
                      {why}));
        return false;
    };
    // `reading`: reading standard input failed, else holding it.
    const auto failed = [&](bool reading) {
        clierror(command + ": " +
                 fill(reading ? tr(wxS("cannot read standard input: %s"))
                              : tr(wxS("cannot hold standard input in memory: %s")),
                      {systemerror(errno)}));
        return false;
    };
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t buffersize = 256 * 1024;
    std::vector<std::uint8_t> buffer; // for the pieces that cannot be locked
    // Turns false at the first piece that cannot be locked and stays so; the rest goes through
    // `buffer`.
    bool locking = true;
    for (bool end = false; !end;) {
        // Pieces as large as what is held already, so that a large input
        // needs few of them; never much larger than what may still come.
        std::uint64_t piece = std::clamp<std::uint64_t>(size_, 1 << 20, 1 << 30);
        // Near the limit the piece is rounded up past what is left, so that one byte too many
        // still has a place. With pages of 4096 bytes, 100 left gives 4096, and 4096 left gives
        // 8192. The subtraction cannot wrap, since the loop has returned by the time size_ passes
        // the limit.
        if (limit - size_ < piece)
            piece = std::max(page, (limit - size_ + page) / page * page);
        std::uint8_t* into = nullptr;
        if (locking) {
            // Allocated first, so that touching the mapped piece cannot fail.
            const bool allocated = fallocate(memory_, 0, static_cast<off_t>(size_), static_cast<off_t>(piece)) == 0;
            // Lack of room ends the reading here; another failure only means that this way does
            // not work, and the buffer is used instead.
            if (!allocated && outofmemory(errno))
                return toolarge(errno);
            void* mapped = allocated ? mmap(nullptr, piece, PROT_READ | PROT_WRITE, MAP_SHARED, memory_,
                                            static_cast<off_t>(size_))
                                     : MAP_FAILED;
            if (mapped != MAP_FAILED && mlock(mapped, piece) == 0) {
                // The piece stays mapped until the destructor, because unmapping it would end its
                // lock.
                locked_.emplace_back(mapped, piece);
                into = static_cast<std::uint8_t*>(mapped);
            } else {
                if (mapped != MAP_FAILED)
                    munmap(mapped, piece);
                locking = false;
                buffer.resize(buffersize);
                // Clear text passes through this buffer too, so it gets the same care as the
                // pieces.
                locksecret(buffer.data(), buffer.size());
            }
        }
        std::uint64_t got = 0;
        // A piece is filled completely unless the input ends, which keeps size_ a multiple of the
        // page size, as the next mapping's offset must be.
        while (got < piece) {
            std::uint8_t* at = into ? into + got : buffer.data();
            std::uint64_t room = into ? piece - got : std::min<std::uint64_t>(buffersize, piece - got);
            // With a limit of 100 and 90 bytes held, at most 11 are read; if all 11 come, the
            // total of 101 shows that the input is too large. The extra byte fits, as `left` is
            // less than `room` here.
            if (const std::uint64_t left = limit - (size_ + got); left < room)
                room = left + 1; // one byte past the limit tells that it is passed
            const ssize_t n = ::read(STDIN_FILENO, at, room);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // The buffer may hold clear text, so it is wiped before each return from here on.
                forgetsecret(buffer.data(), buffer.size());
                return failed(true);
            }
            if (n == 0) {
                end = true;
                break;
            }
            // Locked pieces were read straight into the memory file; only data in the buffer still
            // has to be written there.
            if (!into && !pwriteall(memory_, at, static_cast<std::size_t>(n), size_ + got)) {
                forgetsecret(buffer.data(), buffer.size());
                return outofmemory(errno) ? toolarge(errno) : failed(false);
            }
            got += static_cast<std::uint64_t>(n);
            if (size_ + got > limit) {
                forgetsecret(buffer.data(), buffer.size());
                return toolarge(0);
            }
        }
        size_ += got;
    }
    forgetsecret(buffer.data(), buffer.size());
    // The last piece was allocated whole; the file ends where the data does.
    if (ftruncate(memory_, static_cast<off_t>(size_)) != 0)
        return failed(false);
    return named(memory_, command + ": " + fill(tr(wxS("cannot read standard input back"))));
}

// Sets the path under which a service can open the held data by name. It leads to the descriptor
// and not to a name on disk, so it works for unnamed files, but only in this process and while
// `fd` is open. The stat finds out early if /proc cannot be used.
bool HeldInput::named(int fd, const std::string& failure)
{
    path_ = "/proc/self/fd/" + std::to_string(fd);
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) {
        clierror(fill(tr(wxS("%s (is /proc mounted?)")), {failure}));
        return false;
    }
    return true;
}

// Must succeed before a service writes into `spool`; spooltostdout then copies the result out.
bool openspool(OutputFile& spool, const std::string& name)
{
    const std::string folder = spoolfolder();
    if (spool.openunnamed(folder))
        return true;
    clierror(escapedname(name) + ": " +
             fill(tr(wxS("cannot keep the output for standard output in an unnamed file in %s: %s")),
                  {folder, systemerror(errno)}));
    return false;
}

bool spooltostdout(const OutputFile& spool, const std::string& name)
{
    const int fd = spool.descriptor();
    std::vector<char> buf(256 * 1024);
    for (off_t at = 0;;) {
        // Reading at an explicit offset starts at the beginning wherever the writing left the
        // file's own position.
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            clierror(escapedname(name) + ": " + fill(tr(wxS("cannot read the output back: %s")), {systemerror(errno)}));
            return false;
        }
        if (n == 0)
            break;
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), stdout) != static_cast<std::size_t>(n))
            return false; // said when the streams are closed
        at += n;
    }
    // Flushing here lets a write error, such as a full disk, count as this file's failure.
    return std::fflush(stdout) == 0;
}

namespace {

// One of the two runs of decipherontostdout to the observer of the file's
// progress: the first run fills its first half, the second the other.
class RunProgress final : public ProgressObserver {
public:
    RunProgress(ProgressObserver* outer, int run) : outer_(outer), run_(run) {}
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        // With a total of 100, being halfway is reported as 50 of 200 in run 0 and as 150 of 200
        // in run 1. Without an outer observer the answer is true.
        return !outer_ || outer_->progress(static_cast<std::uint64_t>(run_) * total + done, 2 * total);
    }

private:
    ProgressObserver* outer_;
    int run_;
};

} // namespace

// Runs `decipher` twice: first into an output that discards the data, then onto standard output.
// If the first run fails, nothing has been written. The input must be the same for both runs, so
// the caller passes a held copy. `stream` belongs to the caller, who can ask it afterwards for the
// write error and the bytes written.
bool decipherontostdout(const std::function<bool(const CipherOptions&, CipherOutcome&)>& decipher,
                        const CipherOptions& options, OutputFile& stream, CipherOutcome& outcome)
{
    // Fetched before a RunProgress is installed, since both runs must report to the original
    // observer.
    ProgressObserver* const outer = progressobserver();
    CipherOptions run = options;
    {
        OutputFile check;
        check.opendiscard();
        run.into = &check;
        RunProgress first(outer, 0);
        const ScopedProgress scope(&first);
        if (!decipher(run, outcome))
            return false;
    }
    std::fflush(stdout); // whatever the program printed before comes first
    stream.openstream(STDOUT_FILENO);
    run.into = &stream;
    RunProgress second(outer, 1);
    const ScopedProgress scope(&second);
    return decipher(run, outcome);
}

// Gives 0 for a spool that was not opened or cannot be examined, so 0 does not prove an empty
// output.
std::uint64_t spoolsize(const OutputFile& spool)
{
    struct stat st;
    return spool.descriptor() >= 0 && fstat(spool.descriptor(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size)
                                                                          : 0;
}

std::uint64_t filesize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Tells of bytes after the last block in a file that was deciphered all the same; servicefailure
// has its own words for extra bytes in a damaged one.
void verboseextra(const std::string& name, const CipherOutcome& outcome)
{
    if (outcome.extra > 0)
        clierror(escapedname(name) + ": " +
                 fill(outcome.extra == 1 ? tr(wxS("%s after the last block is ignored"))
                                         : tr(wxS("%s after the last block are ignored")),
                      {bytecount(outcome.extra)}));
}

void verbosereport(const std::string& name, std::uint64_t inbytes, const std::string& output,
                   std::uint64_t outbytes, const std::string& note, double seconds)
{
    char time[32];
    // Two decimals are shown, so 1.234 seconds reads "1.23 s".
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    const std::string where = output == "-" ? fill(tr(wxS("standard output"))) : output;
    const std::vector<std::string> figures = {std::to_string(inbytes), std::to_string(outbytes), where, time};
    // An empty note gets a sentence of its own, as the longer one would leave a gap between two
    // commas.
    clierror(escapedname(name) + ": " +
             (note.empty() ? fill(tr(wxS("read %s bytes, wrote %s bytes to %s, %s")),
                                  {figures[0], figures[1], figures[2], figures[3]})
                           : fill(tr(wxS("read %s bytes, wrote %s bytes to %s, %s, %s")),
                                  {figures[0], figures[1], figures[2], note, figures[3]})));
}

// Returns the refusal for the caller to print, or an empty text when standard output is a file or
// a pipe.
std::string terminalrefusal(const std::string& command)
{
    if (isatty(STDOUT_FILENO) != 1)
        return {};
    return command + ": " +
           fill(tr(wxS("standard output is a terminal; the enciphered data is not written there (redirect it, or "
                       "use -o FILE)")));
}
