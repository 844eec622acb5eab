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
#include "cli/options.h"
#include "cli/passphrase.h"
#include "files/cipherfile.h"
#include "files/outputfile.h"

namespace {

// The window's cipher settings.
constexpr std::int32_t feistelrounds = 4;
constexpr std::int32_t mixpasses = 2;
constexpr std::int32_t halfblock = 65;
constexpr std::int32_t chaining = 1;

struct Request {
    std::optional<std::string> passphrasefile;
    bool force = false;   // an existing output may be replaced
    bool verbose = false; // say more about each file
    CommonOptions common;
    std::vector<std::string> files;
};

// False (after telling why) for a usage error.
bool parse(const CliArgs& args, const char* command, Request& request)
{
    const std::string option = "--passphrase-file";
    bool optionsdone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsdone || a.empty() || a[0] != '-' || a == "-") {
            request.files.push_back(a);
        } else if (a == "--") {
            optionsdone = true;
        } else if (a == "-f" || a == "--force") {
            request.force = true;
        } else if (a == "-v" || a == "--verbose") {
            request.verbose = true;
        } else if (const int common = commonoption(args, i, command, request.common); common != 0) {
            if (common < 0)
                return false;
        } else if (a == option) {
            if (i + 1 == args.size()) {
                clierror(std::string(command) + ": option '" + option + "' needs a file name");
                return false;
            }
            request.passphrasefile = args[++i];
        } else if (a.rfind(option + "=", 0) == 0) {
            request.passphrasefile = a.substr(option.size() + 1);
        } else {
            clierror(std::string(command) + ": unknown option '" + a + "'; try 'quorvel-cli --help'");
            return false;
        }
    }
    if (request.passphrasefile && request.passphrasefile->empty()) {
        clierror(std::string(command) + ": option '" + option + "' needs a file name");
        return false;
    }
    if (request.files.empty()) {
        clierror(std::string(command) + ": no files given; try 'quorvel-cli --help'");
        return false;
    }
    return true;
}

// The passphrase from the file or, without one, from the terminal (twice
// when enciphering). False after telling why.
bool getpassphrase(const Request& request, bool twice, std::string& key)
{
    std::string error;
    if (request.passphrasefile) {
        if (!passphrasefromfile(*request.passphrasefile, key, error)) {
            clierror(error);
            return false;
        }
    } else {
        if (!passphrasefromterminal("Passphrase: ", key, error)) {
            clierror(error);
            return false;
        }
        if (twice && passphraseproblem(key).empty()) {
            std::string again;
            if (!passphrasefromterminal("Passphrase again: ", again, error)) {
                forgetpassphrase(key);
                clierror(error);
                return false;
            }
            const bool same = again == key;
            forgetpassphrase(again);
            if (!same) {
                forgetpassphrase(key);
                clierror("the passphrases do not match");
                return false;
            }
        }
    }
    const std::string problem = passphraseproblem(key);
    if (!problem.empty()) {
        forgetpassphrase(key);
        clierror(problem + " (it must have 1 to " + std::to_string(maxpassphrase) +
                 " bytes and no zero byte)");
        return false;
    }
    return true;
}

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

// Why the output `output` cannot be written, in plain words.
std::string outputrefusal(const std::string& output, OutputProblem problem)
{
    if (problem == OutputProblem::exists)
        return "the output '" + output + "' exists; nothing is written (--force replaces it)";
    return "the output '" + output + "' " + outputproblemtext(problem).utf8_string();
}

// Tells what is wrong with an input name or its output name that the service
// would refuse, so that the user learns why, or gives back an empty text.
std::string fileproblem(const std::string& name, bool encipher, bool force)
{
    if (!encipher && (name.size() <= c3suffix.size() || !name.ends_with(c3suffix)))
        return "not an enciphered file name (FILE_c3 expected)";
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    // Its length goes first into the enciphered file, so it must be known.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return "is not a regular file";
    const std::string output = outputname(name, encipher);
    struct stat out;
    if (stat(output.c_str(), &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino)
        return "its output name '" + output + "' leads to the file itself (a link); nothing is written";
    if (const OutputProblem problem = outputproblem(output, force); problem != OutputProblem::none)
        return outputrefusal(output, problem);
    const std::string folder = folderof(output);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder '" + folder + "': " + std::strerror(errno);
    return {};
}

// Why a service that returned false failed, as far as it told.
std::string failure(const std::string& name, bool encipher, const CipherOutcome& outcome)
{
    if (outcome.output != OutputProblem::none)
        return outputrefusal(outputname(name, encipher), outcome.output);
    if (outcome.changed)
        return "the file changed while it was read; nothing is written";
    if (outcome.damaged)
        return "the file is damaged (its integrity tag does not match the data); nothing is written";
    return encipher ? "could not encipher (the file could not be read or its enciphered copy not written)"
                    : "could not decipher (wrong passphrase, not an enciphered file, or a read or write error)";
}

int run(const CliArgs& args, bool encipher)
{
    const char* command = encipher ? "encipher" : "decipher";
    Request request;
    if (!parse(args, command, request))
        return 2;
    std::string key;
    if (!getpassphrase(request, encipher, key))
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
            ok = encipher
                     ? ciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining, options, &outcome)
                     : deciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining, options,
                                  &outcome);
        }
        if (!ok) {
            clierror(name + ": " + failure(name, encipher, outcome));
            return false;
        }
        clioutput(std::string(encipher ? "enciphered" : "deciphered") + ": " + name + " -> " + path + "\n");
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
    std::vector<BatchFile> files;
    for (const std::string& name : request.files) {
        struct stat st;
        files.push_back({name, stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                   ? static_cast<std::uint64_t>(st.st_size) : 0});
    }
    std::vector<char> succeeded(count, 0);
    runbatch(files, atonce, !request.common.quiet, [&](std::size_t i) { succeeded[i] = onefile(request.files[i]); });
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
