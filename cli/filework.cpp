#include "cli/filework.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

#include "cli/commands.h"
#include "cli/passphrase.h"
#include "files/keyfile.h"
#include "files/keyset.h"
#include "publickey/keyexport.h"
#include "longnumber/longnumber.h"

namespace {

std::string leadstoinput(const std::string& output)
{
    return "its output name '" + output + "' leads to the file itself (a link); nothing is written";
}

} // namespace

std::string outputrefusal(const std::string& output, OutputProblem problem)
{
    if (problem == OutputProblem::exists)
        return "the output '" + output + "' exists; nothing is written (--force replaces it)";
    return "the output '" + output + "' " + outputproblemtext(problem).utf8_string();
}

std::string outputrefusal(const std::string& output, bool force)
{
    const OutputProblem problem = outputproblem(output, force);
    return problem == OutputProblem::none ? std::string() : outputrefusal(output, problem);
}

std::string inputonlyproblem(const std::string& name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    // Its length goes first into the enciphered file, so it must be known.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return "is not a regular file";
    return {};
}

std::string inputproblem(const std::string& name, const std::string& output, bool force)
{
    if (std::string problem = inputonlyproblem(name); !problem.empty())
        return problem;
    struct stat st, out;
    if (stat(name.c_str(), &st) != 0)
        return std::strerror(errno);
    if (stat(output.c_str(), &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino)
        return leadstoinput(output);
    return outputrefusal(output, force);
}

std::string bytecount(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string servicefailure(const std::string& output, bool encipher, const CipherOutcome& outcome,
                           const std::string& decipherhint)
{
    if (outcome.output != OutputProblem::none)
        return outputrefusal(output, outcome.output);
    if (outcome.outputisinput)
        return leadstoinput(output);
    if (outcome.changed)
        return "the file changed while it was read; nothing is written";
    if (outcome.damaged && outcome.extra > 0)
        return "the file is damaged (" + bytecount(outcome.extra) + " after its last block); nothing is written";
    if (outcome.damaged)
        return "the file is damaged (its integrity tag does not match the data); nothing is written";
    if (outcome.error != 0)
        return std::string(encipher ? "could not encipher: " : "could not decipher: ") + std::strerror(outcome.error) +
               "; nothing is written";
    return encipher ? "could not encipher (the file could not be read or its enciphered copy not written)"
                    : "could not decipher (" + decipherhint + ")";
}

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

bool topath(const std::string& word, wxString& path)
{
    path = wxString::FromUTF8(word.data(), word.size());
    if (word.empty() || path.empty() || path.utf8_string() != word) {
        clierror(word + ": file name is not valid UTF-8; skipped");
        return false;
    }
    return true;
}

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
        clierror(command + ": the key must be a key set (ID" + keysetname + "), not '" + keypath + "'");
    else
        clierror(command + ": the key must be a public key file (ID" + exportname + ") or a key set (ID" +
                 keysetname + "), not '" + keypath + "'");
    return nullptr;
}

std::unique_ptr<rsakey> copyof(const rsakey& key)
{
    auto copy = std::make_unique<rsakey>();
    copykey(*copy, key);
    return copy;
}

bool StandardInput::read(const std::string& command)
{
    if (!spool_.openunnamed("/tmp")) {
        clierror(command + ": cannot keep standard input in an unnamed file in /tmp: " + std::strerror(errno));
        return false;
    }
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            clierror(command + ": cannot read standard input: " + std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        if (!spool_.write(buf.data(), static_cast<std::size_t>(n))) {
            clierror(command + ": cannot keep standard input in /tmp: " + std::strerror(errno));
            return false;
        }
        size_ += static_cast<std::uint64_t>(n);
    }
    if (!spool_.commit()) {
        clierror(command + ": cannot keep standard input in /tmp");
        return false;
    }
    path_ = "/proc/self/fd/" + std::to_string(spool_.descriptor());
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) {
        clierror(command + ": cannot read standard input back (is /proc mounted?)");
        return false;
    }
    return true;
}

bool openspool(OutputFile& spool, const std::string& name)
{
    if (spool.openunnamed("/tmp"))
        return true;
    clierror(name + ": cannot keep the output for standard output in an unnamed file in /tmp: " +
             std::strerror(errno));
    return false;
}

bool spooltostdout(const OutputFile& spool, const std::string& name)
{
    const int fd = spool.descriptor();
    std::vector<char> buf(256 * 1024);
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            clierror(name + ": cannot read the output back: " + std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), stdout) != static_cast<std::size_t>(n))
            return false; // said when the streams are closed
        at += n;
    }
    return std::fflush(stdout) == 0;
}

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

void verboseextra(const std::string& name, const CipherOutcome& outcome)
{
    if (outcome.extra > 0)
        clierror(name + ": " + bytecount(outcome.extra) + " after the last block " +
                 (outcome.extra == 1 ? "is" : "are") + " ignored");
}

void verbosereport(const std::string& name, std::uint64_t inbytes, const std::string& output,
                   std::uint64_t outbytes, const std::string& note, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    clierror(name + ": read " + std::to_string(inbytes) + " bytes, wrote " + std::to_string(outbytes) +
             " bytes to " + (output == "-" ? std::string("standard output") : output) +
             (note.empty() ? std::string() : ", " + note) + ", " + time);
}

std::string terminalrefusal(const std::string& command)
{
    if (isatty(STDOUT_FILENO) != 1)
        return {};
    return command + ": standard output is a terminal; the enciphered data is not written there "
                     "(redirect it, or use -o FILE)";
}
