// quorvel-cli encipher and decipher: the window's two commands over files
// named on the command line, with the window's settings, so both write the
// same files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/filework.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "files/cipherfile.h"
#include "files/outputfile.h"
#include "files/removal.h"
#include "longnumber/longnumber.h"

namespace {

// The window's cipher settings.
constexpr std::int32_t feistelrounds = 4;
constexpr std::int32_t mixpasses = 2;
constexpr std::int32_t halfblock = 65;
constexpr std::int32_t chaining = 1;

std::string folderof(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

const std::string c3suffix = "_c3";

std::string outputname(const std::string& name, bool encipher)
{
    return encipher ? name + c3suffix : name.substr(0, name.size() - c3suffix.size());
}

// Tells what is wrong with an input name or its output name that the service
// would refuse, so that the user learns why, or gives back an empty text.
std::string fileproblem(const std::string& name, bool encipher, bool force)
{
    if (!encipher && (name.size() <= c3suffix.size() || !name.ends_with(c3suffix)))
        return "not an enciphered file name (FILE_c3 expected)";
    const std::string output = outputname(name, encipher);
    if (std::string problem = inputproblem(name, output, force); !problem.empty())
        return problem;
    const std::string folder = folderof(output);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder '" + folder + "': " + std::strerror(errno);
    return {};
}

// Why a service that returned false failed, as far as it told.
std::string failure(const std::string& name, bool encipher, const CipherOutcome& outcome)
{
    return servicefailure(outputname(name, encipher), encipher, outcome,
                          "wrong passphrase, not an enciphered file, or a read or write error");
}

// Enciphers or deciphers one file through the services that remove the
// source, the key number being the passphrase's bytes: the same files as
// without removal. `name` is FILE (enciphering) or FILE_c3 (deciphering).
bool withremoval(const std::string& name, bool encipher, const std::string& key, const CipherOptions& options,
                 CipherOutcome& outcome)
{
    const std::string plain = encipher ? name : outputname(name, false);
    wxString path = wxString::FromUTF8(plain.data(), plain.size());
    if (path.empty() || path.utf8_string() != plain) {
        clierror(name + ": --remove needs a file name in UTF-8");
        return false;
    }
    LocalNum keynumber(8);
    frombytes(keynumber, reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::uint32_t>(key.size()));
    const bool ok =
        encipher ? ciphreplace(path, keynumber, options, &outcome) : deciphreplace(path, keynumber, options, &outcome);
    zeronum(keynumber);
    return ok;
}

int run(const CliArgs& args, bool encipher)
{
    const char* command = encipher ? "encipher" : "decipher";
    CommandLine request;
    if (!parsecommand(args, {.name = command, .passphrase = true, .force = true, .verbose = true, .remove = true},
                      request))
        return 2;
    std::string key;
    if (!obtainpassphrase(request.passphrasefile, encipher, key))
        return 1;

    // The window's limits: the path and the suffix must fit its buffer.
    const std::size_t longest = encipher ? pathbuffersize - 4 : pathbuffersize - 1;
    const auto onefile = [&](const std::string& name) {
        std::string problem;
        if (name.size() > longest)
            problem = "the path is too long (" + std::to_string(name.size()) + " bytes, at most " +
                      std::to_string(longest) + ")";
        else if (name.find('\0') != std::string::npos)
            problem = "the path holds a zero byte";
        else
            problem = fileproblem(name, encipher, request.force);
        if (!problem.empty()) {
            clierror(name + ": " + problem);
            return false;
        }

        char path[pathbuffersize] = {};
        std::memcpy(path, name.data(), name.size());
        const auto keybytes = reinterpret_cast<const std::uint8_t*>(key.data());
        const auto keylen = static_cast<std::int32_t>(key.size());
        const CipherOptions options{.replace = request.force};
        CipherOutcome outcome;
        bool ok;
        {
            const ScopedMessageSink named = messagesfor(name);
            if (request.remove)
                ok = withremoval(name, encipher, key, options, outcome);
            else
                ok = encipher ? ciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining, options,
                                         &outcome)
                              : deciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining,
                                           options, &outcome);
        }
        if (!ok) {
            const bool told = outcome.output != OutputProblem::none || outcome.changed || outcome.damaged;
            if (request.remove && !told && !outcome.cancelled)
                // The service or the removal failed and said so above; the
                // source is removed only once its counterpart is on disk.
                clierror(name + ": " + (encipher ? "not enciphered and removed" : "not deciphered and removed") +
                         " (see above); the source is still there");
            else
                clierror(name + ": " + failure(name, encipher, outcome));
            return false;
        }
        const std::string output = request.remove ? outputname(name, encipher) : std::string(path);
        clioutput(std::string(encipher ? "enciphered" : "deciphered") + ": " + name + " -> " + output +
                  (request.remove ? " (" + name + " removed)" : "") + "\n");
        if (!encipher && request.verbose && !outcome.tagged)
            clierror(name + ": carries no integrity tag (written before tags or by another program), so "
                            "damage to it could not be detected");
        return true;
    };

    // Several files at once share the threads; one file has them all for
    // its blocks (only decipherment can use more than one).
    const std::size_t count = request.files.size();
    const int jobs = jobcount(request.common);
    const int atonce = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), count));
    setcipherthreads(std::max(1, jobs / atonce));
    std::vector<char> succeeded(count, 0);
    runbatch(batchfiles(request.files), atonce, !request.common.quiet, [&](std::size_t i) { succeeded[i] = onefile(request.files[i]); });
    const bool allok = std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; });
    forgetpassphrase(key);
    return allok ? 0 : 1;
}

} // namespace

int cliencipher(const CliArgs& args)
{
    return run(args, true);
}

int clidecipher(const CliArgs& args)
{
    return run(args, false);
}
