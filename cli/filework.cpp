#include "cli/filework.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/passphrase.h"
#include "files/keyfile.h"
#include "files/keyset.h"
#include "publickey/keyexport.h"
#include "longnumber/longnumber.h"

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

std::string inputproblem(const std::string& name, const std::string& output, bool force)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    // Its length goes first into the enciphered file, so it must be known.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return "is not a regular file";
    struct stat out;
    if (stat(output.c_str(), &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino)
        return "its output name '" + output + "' leads to the file itself (a link); nothing is written";
    return outputrefusal(output, force);
}

std::string servicefailure(const std::string& output, bool encipher, const CipherOutcome& outcome,
                           const std::string& decipherhint)
{
    if (outcome.output != OutputProblem::none)
        return outputrefusal(output, outcome.output);
    if (outcome.changed)
        return "the file changed while it was read; nothing is written";
    if (outcome.damaged)
        return "the file is damaged (its integrity tag does not match the data); nothing is written";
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

std::unique_ptr<rsakey> keysetfrom(const std::string& path, const std::optional<std::string>& passfile)
{
    std::string pass;
    if (!obtainpassphrase(passfile, false, pass))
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
                                const std::optional<std::string>& passfile, bool privateonly, bool& usage)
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
        return keysetfrom(keypath, passfile);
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
