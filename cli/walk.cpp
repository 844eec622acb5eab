#include "cli/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/commands.h"
#include "report/messages.h"

namespace {

// What the summary says was done to the files, one file and several.
struct Verb {
    const char* command;
    const wchar_t* one;
    const wchar_t* many;
};

constexpr Verb verbs[] = {
    {"encipher", wxTRANSLATE(L" file enciphered"), wxTRANSLATE(L" files enciphered")},
    {"decipher", wxTRANSLATE(L" file deciphered"), wxTRANSLATE(L" files deciphered")},
    {"hash", wxTRANSLATE(L" file hashed"), wxTRANSLATE(L" files hashed")},
    {"check", wxTRANSLATE(L" file matched"), wxTRANSLATE(L" files matched")},
    {"digest", wxTRANSLATE(L" file digested"), wxTRANSLATE(L" files digested")},
    {"sign", wxTRANSLATE(L" file signed"), wxTRANSLATE(L" files signed")},
    {"verify", wxTRANSLATE(L" file verified"), wxTRANSLATE(L" files verified")},
};

std::string text(const wxString& translated)
{
    return translated.utf8_string();
}

// A path below `folder`, without doubled slashes.
std::string below(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// A folder as it was named, without the slashes after it ("/" stays).
std::string trimmed(std::string folder)
{
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

// Why a file that is neither a folder, a link nor a regular file is not
// opened: a FIFO would wait for a writer, a device has no end.
std::string special(mode_t mode)
{
    if (S_ISFIFO(mode))
        return text(tr(wxS("is a FIFO; skipped")));
    if (S_ISSOCK(mode))
        return text(tr(wxS("is a socket; skipped")));
    return text(tr(wxS("is a device; skipped")));
}

} // namespace

FolderWalk::FolderWalk(CommandLine& line, const std::string& command, FileKind takes)
    : command_(command), takes_(takes), recursive_(line.recursive), verbose_(line.verbose), files_(&line.files)
{
    if (!recursive_)
        return;
    std::vector<std::string> words;
    words.swap(line.files);
    for (const std::string& word : words) {
        struct stat st;
        if (word != "-" && stat(word.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            walkfolder(trimmed(word), true);
        else
            addfile(word);
    }
}

void FolderWalk::addfile(const std::string& name)
{
    before_.push_back(std::move(pending_));
    pending_.clear();
    files_->push_back(name);
}

void FolderWalk::note(const std::string& said)
{
    pending_.push_back(said);
}

void FolderWalk::walkfolder(const std::string& path, bool named)
{
    // Only a folder named on the command line is reached through a link;
    // one met in the walk that became a link since it was looked at is not.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (named ? 0 : O_NOFOLLOW));
    DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
    std::vector<std::string> names;
    int error = folder ? 0 : errno;
    if (folder) {
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(folder);
            if (!entry) {
                error = errno;
                break;
            }
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(folder);
    } else if (fd >= 0) {
        close(fd);
    }
    if (error != 0) {
        // A folder read in part is not worked on in part.
        note(escapedname(path) + ": " + text(tr(wxS("cannot read the folder: "))) + std::strerror(error));
        ++unread_;
        return;
    }
    // std::string compares its bytes as unsigned: "B" < "a" < "ä".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = below(path, name);
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            // Gone meanwhile: the command says so as for any missing file.
            if (filekind(name) == takes_)
                addfile(full);
        } else if (S_ISDIR(st.st_mode)) {
            walkfolder(full, false);
        } else if (S_ISLNK(st.st_mode)) {
            if (verbose_)
                note(escapedname(full) + ": " + text(tr(wxS("is a symbolic link; not followed"))));
        } else if (filekind(name) != takes_) {
            // Not a file this command reads, quorvel's own files among them.
        } else if (S_ISREG(st.st_mode)) {
            addfile(full);
        } else {
            note(escapedname(full) + ": " + special(st.st_mode));
        }
    }
}

void FolderWalk::run(const std::vector<BatchFile>& files, int jobs, bool progress,
                     const std::function<void(std::size_t)>& work, bool grouped)
{
    runbatch(files, jobs, progress, [&](std::size_t i) {
        if (i < before_.size())
            for (const std::string& said : before_[i])
                clierror(said);
        work(i);
    }, grouped);
    saypending();
}

void FolderWalk::saypending()
{
    for (const std::string& said : pending_)
        clierror(said);
    pending_.clear();
}

int FolderWalk::finish(std::size_t done, std::size_t failed, int status)
{
    if (!recursive_)
        return status;
    saypending(); // when there was nothing to run
    if (unread_ > 0 && status == 0)
        status = 1;
    if (!verbose_ && status == 0 && failed == 0)
        return status;
    const auto verb = std::find_if(std::begin(verbs), std::end(verbs),
                                   [&](const Verb& v) { return command_ == v.command; });
    std::string summary = std::to_string(done);
    if (verb != std::end(verbs))
        summary += text(tr(done == 1 ? verb->one : verb->many));
    summary += ", " + std::to_string(failed) + text(tr(wxS(" failed")));
    if (unread_ > 0)
        summary += ", " + std::to_string(unread_) +
                   text(unread_ == 1 ? tr(wxS(" folder not read")) : tr(wxS(" folders not read")));
    clierror(summary);
    return status;
}
