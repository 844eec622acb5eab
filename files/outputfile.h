// The one writer of every output: a file appears whole, under its name, or
// not at all, and it never destroys another file.
//
// Before anything is written the name is looked at without following it: a
// symbolic link (dangling or not), a folder, a device, a named pipe or a
// socket is refused, and so is an existing regular file unless the caller
// allows replacing it, and then only when it is not write-protected. The data
// goes into an unnamed file in the output's folder (O_TMPFILE, mode 0600),
// which gets its name only once every byte is written and synced. A new
// output never stands under another name. Where a file is replaced (the
// unnamed file is linked under a temporary name and renamed over the old
// one), or the file system has no unnamed files, a named
// ".quorvel-PID-XXXXXXXX.tmp" (mode 0600, PID the writer's process number)
// is used and removed on every way out, SIGINT, SIGTERM, SIGHUP and SIGQUIT
// included (installoutputcleanup, which both programs call at start). What
// a SIGKILL, a crash or a power cut leaves under such a name is removed by
// the next writer into that folder (removestaletemporaries).
//
// The finished file takes the permission bits the caller gives (its source's):
// a replaced file never ends up wider than it was nor wider than the source,
// and where the program may (as root) it keeps its owner and group.
//
//     OutputFile out;
//     if (!out.open(path, {.replace = force, .mode = sourcemode}) ||
//         !out.write(data, size) || !out.commit())
//         return false;            // nothing of it is left on disk
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <wx/string.h>

// Why an output name was refused.
enum class OutputProblem {
    none,
    exists,         // a regular file that the caller did not allow to replace
    writeprotected, // a regular file without write permission (even for root)
    symlink,        // a symbolic link, dangling or not: never followed
    folder,
    device,         // a character or block device
    fifo,
    socket,
    unusable,       // empty, ends in '/', or its folder cannot be reached
};

struct OutputRules {
    bool replace = false; // an existing regular file of that name may be replaced
    int mode = -1;        // permission bits of the new file; -1: 0666 less the umask
};

// What the name `path` is now, for a writer with these rules: none when it may
// be written. Follows nothing.
OutputProblem outputproblem(const std::string& path, bool replace);

// The problem in plain words, through tr, to follow the file's name:
// "is a symbolic link: nothing is written". Empty for none.
wxString outputproblemtext(OutputProblem problem);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks `finalpath` (a byte path, UTF-8 on this system) and creates the
    // file to write into. False when the name is refused (problem() says
    // why) or the file cannot be made (no such folder, no space, no right).
    bool open(const std::string& finalpath, const OutputRules& rules = {});

    // Creates a file that never gets a name: an unnamed file (O_TMPFILE,
    // mode 0600) in `folder`, open for reading too. commit() then only
    // checks that every write succeeded and keeps it open; descriptor()
    // reads it back, and it is gone with the writer. False where the folder
    // holds no unnamed files (nothing is ever named instead).
    bool openunnamed(const std::string& folder);

    // The unnamed file after a successful commit(), positioned anywhere
    // (read it with pread); -1 otherwise.
    int descriptor() const { return unnamedonly_ && committed_ ? fd_ : -1; }

    // Writes straight into the open descriptor `fd` (standard output, say),
    // which stays the caller's and open: nothing is held back, so whatever
    // was written before a failure has gone out. commit() only checks that
    // every write succeeded. False for a negative descriptor.
    bool openstream(int fd);

    // Takes every byte and keeps none, for a service run that only checks
    // its input; commit() succeeds when no write failed.
    bool opendiscard();

    // The bytes taken by write() since the last open.
    std::uint64_t written() const { return written_; }

    // The errno of the write that failed, or 0.
    int writeerror() const { return writeerror_; }

    // Writes all `size` bytes. False on any failure; from then on every call
    // fails and commit() leaves nothing.
    bool write(const void* data, std::size_t size);

    // Sets the permissions, syncs and gives the file its name. True only when
    // all of it succeeded; on false nothing of the new file remains and an
    // existing file of that name is as it was.
    bool commit();

    // Drops the file being written; the final name is untouched.
    void abandon();

    OutputProblem problem() const { return problem_; }
    const std::string& finalpath() const { return final_; }
    // True while a named temporary file is in use (no unnamed files here).
    bool named() const { return slot_ >= 0; }

private:
    // Drops what was being written and every trace of the last file.
    void startover();
    bool linkunnamed(const char* name);
    bool givename();

    int fd_ = -1;
    int dirfd_ = -1;
    int slot_ = -1; // the cleanup slot of a named temporary file
    bool failed_ = false;
    bool replacing_ = false;
    bool unnamedonly_ = false; // openunnamed: never linked
    bool passthrough_ = false; // openstream or opendiscard: no file of its own
    bool borrowed_ = false;    // fd_ is the caller's: never closed here
    std::uint64_t written_ = 0;
    int writeerror_ = 0;
    bool committed_ = false;
    int writes_ = 0;
    mode_t mode_ = 0600;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    OutputProblem problem_ = OutputProblem::none;
    std::string final_;
    std::string base_; // the final name within its folder
};

// Writes `size` bytes as the whole content of `path` through an OutputFile.
bool writeoutput(const std::string& path, const void* data, std::size_t size, const OutputRules& rules = {});

// Installs the handlers that remove named temporary files on SIGINT, SIGTERM,
// SIGHUP and SIGQUIT before the signal takes its usual course.
void installoutputcleanup();

// Removes from the open folder `dirfd` the temporary files of writers that
// no longer run: regular files of this user (the effective one) named
// exactly ".quorvel-PID-XXXXXXXX.tmp" whose process PID does not exist.
// Follows no link. Gives back how many it removed. OutputFile::open calls it
// the first time this process writes into a folder.
int removestaletemporaries(int dirfd);

// Outputs whose folders are synced together. While a group stands on a
// thread (from its making to its end; a later one on the same thread takes
// over until it ends), commit() on that thread syncs the file and gives it
// its name as always, but hands its folder to the group instead of syncing
// it: a batch of outputs into one folder costs one folder sync instead of
// one each. Until flush() has synced its folder such an output is whole
// under its name, but the name may not survive a crash (the file is then
// gone as a whole, never there in part). A caller reports it written, and
// removes a source it stands in for, only once the flush said its folder
// is synced; without a group every commit syncs its own folder.
//
//     OutputGroup group;
//     for (i ...) { group.owner(i); writeoutput(...); }
//     for (const OutputGroup::Failure& f : group.flush())
//         ...                      // the outputs of file f.owner are not lasting
class OutputGroup {
public:
    static constexpr std::size_t nobody = static_cast<std::size_t>(-1);

    OutputGroup();
    // Syncs what is still pending, for no one to see: flush first.
    ~OutputGroup();
    OutputGroup(const OutputGroup&) = delete;
    OutputGroup& operator=(const OutputGroup&) = delete;

    // The folders handed over from now on are synced for `id`, the caller's
    // number of the file at work; for nobody, a failure is not reported.
    void owner(std::size_t id) { owner_ = id; }
    std::size_t owner() const { return owner_; }

    // Takes the open folder `dirfd` (closed here in any case) to be synced
    // in the next flush for the present owner.
    void adopt(int dirfd);

    // Whether a folder waits for the next flush.
    bool pending() const { return !folders_.empty(); }

    struct Failure {
        std::size_t owner;
        int error; // the system's reason
    };

    // Syncs each folder handed over since the last flush once, in the order
    // in which they first came, and gives back the owners of the folders
    // that could not be synced, each once (nobody never).
    std::vector<Failure> flush();

    // The group standing on the calling thread, or null.
    static OutputGroup* current();

private:
    struct Folder {
        bool known; // its device and inode, to tell it from the others
        dev_t device;
        ino_t inode;
        int fd;
        std::vector<std::size_t> owners;
    };
    std::vector<Folder> folders_;
    std::size_t owner_ = nobody;
    OutputGroup* previous_;
};

// Test seam: before each step of an OutputFile that can fail, the hook, when
// installed, is asked whether that step shall fail as if the system had
// refused it (no space, input/output error). `count` numbers the calls of a
// step within one file from 1 (the N-th write); it is 1 for the others.
// Failing `unnamed` makes the writer take a named temporary file, as on a
// file system without O_TMPFILE.
// `name` is asked once the file is complete under its temporary name, if it
// has one, just before it gets its own. `folder` is asked before a folder is
// synced: after the name is given when no group stands (where its failure
// changes nothing, that sync being a courtesy), and in OutputGroup::flush,
// where `count` numbers the folders of that flush from 1.
enum class OutputStep { create, unnamed, write, sync, close, name, folder };
using OutputFaultHook = std::function<bool(OutputStep step, int count)>;

// Installs `hook` (an empty one removes it) and gives back the previous one.
OutputFaultHook setoutputfaulthook(OutputFaultHook hook);

// Installs a hook for its own lifetime.
class ScopedOutputFault {
public:
    explicit ScopedOutputFault(OutputFaultHook hook) : previous_(setoutputfaulthook(std::move(hook))) {}
    ~ScopedOutputFault() { setoutputfaulthook(std::move(previous_)); }
    ScopedOutputFault(const ScopedOutputFault&) = delete;
    ScopedOutputFault& operator=(const ScopedOutputFault&) = delete;

private:
    OutputFaultHook previous_;
};
