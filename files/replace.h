// Output files that appear whole or not at all.
//
// A ReplaceFile writes to a fresh temporary file in the folder of the final
// name (".quorvel-XXXXXXXXXX.tmp"), checks every write, flushes the data to
// disk, closes the file, checks that too, and only then renames it over the
// final name. On any failure, or when the object goes away without commit(),
// the temporary file is removed and an existing file of the final name is left
// exactly as it was.
//
// When the final name exists, the new file takes over its permission bits, so
// replacing a private file does not widen its access; a new name gets the
// usual permissions (0666 less the umask). A final name that is a symbolic
// link is resolved first, so the link's target is replaced and the link stays.
//
// Writes are not buffered: hand over large pieces.
//
//     ReplaceFile out;
//     if (!out.open(path) || !out.write(data, size) || !out.commit())
//         return false;            // nothing of it is left on disk
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class ReplaceFile {
public:
    ReplaceFile() = default;
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;

    // Creates the temporary file for `finalpath` (a byte path, UTF-8 on this
    // system). False when it cannot be created (no such folder, no space, no
    // right to write there, an empty path).
    bool open(const std::string& finalpath);

    // Writes all `size` bytes. False on any failure; from then on every call
    // fails and commit() removes the temporary file.
    bool write(const void* data, std::size_t size);

    // Flushes, closes and renames over the final name. True only when all of
    // it succeeded; on false nothing of the new file remains.
    bool commit();

    // Removes the temporary file, if there is one; the final name is untouched.
    void abandon();

    // The name the file will have after commit() (the resolved one).
    const std::string& finalpath() const { return final_; }
    // The temporary file's name while it exists, else empty.
    const std::string& temppath() const { return temp_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    int writes_ = 0;
    std::string final_;
    std::string temp_;
};

// Writes `size` bytes as the whole new content of `path` through a ReplaceFile.
bool replacefile(const std::string& path, const void* data, std::size_t size);

// Test seam: the steps of a ReplaceFile that can fail. Before each step the
// hook, when installed, is asked whether that step shall fail as if the system
// had refused it (no space, input/output error). `count` numbers the calls of
// that step within one file from 1 (the N-th write); it is 1 for the others.
enum class ReplaceStep { create, write, sync, close, rename };
using ReplaceFaultHook = std::function<bool(ReplaceStep step, int count)>;

// Installs `hook` (an empty one removes it) and gives back the previous one.
ReplaceFaultHook setreplacefaulthook(ReplaceFaultHook hook);

// Installs a hook for its own lifetime.
class ScopedReplaceFault {
public:
    explicit ScopedReplaceFault(ReplaceFaultHook hook) : previous_(setreplacefaulthook(std::move(hook))) {}
    ~ScopedReplaceFault() { setreplacefaulthook(std::move(previous_)); }
    ScopedReplaceFault(const ScopedReplaceFault&) = delete;
    ScopedReplaceFault& operator=(const ScopedReplaceFault&) = delete;

private:
    ReplaceFaultHook previous_;
};
