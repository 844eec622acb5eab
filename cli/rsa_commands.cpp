// quorvel-cli rsa-encipher and rsa-decipher: files enciphered for the holder
// of an RSA key under a fresh file key (FILE_rsa), and deciphered again with
// that holder's key set (into FILE_p), with the window's cipher settings.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/filework.h"
#include "cli/options.h"
#include "files/hybridfile.h"

namespace {

constexpr std::int32_t feistelrounds = 4;
constexpr std::int32_t mixpasses = 2;
constexpr std::int32_t halfblock = 65;

const std::string rsasuffix = "_rsa";

// FILE_rsa deciphers into FILE_p: its last three bytes become "p".
std::string outputname(const std::string& name, bool encipher)
{
    return encipher ? name + rsasuffix : name.substr(0, name.size() - 3) + "p";
}

// What is wrong with an input name or its output name, or empty.
std::string fileproblem(const std::string& name, bool encipher, bool force)
{
    const std::size_t longest = encipher ? pathbuffersize - 1 - rsasuffix.size() : pathbuffersize - 1;
    if (name.size() > longest)
        return "the path is too long (" + std::to_string(name.size()) + " bytes, at most " + std::to_string(longest) +
               ")";
    if (name.find('\0') != std::string::npos)
        return "the path holds a zero byte";
    if (!encipher && (name.size() <= rsasuffix.size() || !name.ends_with(rsasuffix)))
        return "not a file enciphered for a key (FILE_rsa expected)";
    return inputproblem(name, outputname(name, encipher), force);
}

std::string failure(const std::string& name, bool encipher, const CipherOutcome& outcome)
{
    return servicefailure(outputname(name, encipher), encipher, outcome,
                          "not the key it was enciphered for, not such a file, or a read or write error");
}

int run(const CliArgs& args, bool encipher)
{
    const std::string command = encipher ? "rsa-encipher" : "rsa-decipher";
    const std::string keyoption = encipher ? "--to" : "--key";
    CommandLine line;
    const CommandSpec spec{.name = command, .passphrase = true, .force = true,
                           .valued = {{keyoption, encipher ? "a key file" : "a key set"}}};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* keyword = line.value(keyoption);
    if (!keyword) {
        clierror(command + ": the option '" + keyoption + (encipher ? " KEY" : " ID.r_key_c3") +
                 "' is needed; try 'quorvel-cli --help'");
        return 2;
    }
    bool usage = false;
    const std::unique_ptr<rsakey> key = keyfrom(command, *keyword, line.passphrasefile, !encipher, usage);
    if (!key)
        return usage ? 2 : 1;

    std::vector<char> succeeded(line.files.size(), 0);
    runbatch(batchfiles(line.files), jobcount(line.common), !line.common.quiet, [&](std::size_t i) {
        const std::string& name = line.files[i];
        if (const std::string problem = fileproblem(name, encipher, line.force); !problem.empty()) {
            clierror(name + ": " + problem);
            return;
        }
        char path[pathbuffersize] = {};
        std::memcpy(path, name.data(), name.size());
        const std::unique_ptr<rsakey> mine = copyof(*key);
        const CipherOptions options{.replace = line.force};
        CipherOutcome outcome;
        bool ok;
        {
            const ScopedMessageSink named = messagesfor(name);
            if (!encipher)
                ok = deciphrsa(path, *mine, -feistelrounds, mixpasses, halfblock, options, &outcome);
            else if (mine->state == 3)
                ok = ciphrsa(path, *mine, feistelrounds, mixpasses, halfblock, options, &outcome);
            else
                ok = ciphrsapub(path, *mine, feistelrounds, mixpasses, halfblock, options, &outcome);
        }
        if (!ok) {
            if (!outcome.cancelled)
                clierror(name + ": " + failure(name, encipher, outcome));
            return;
        }
        clioutput(std::string(encipher ? "enciphered" : "deciphered") + ": " + name + " -> " + path + "\n");
        succeeded[i] = 1;
    });
    return std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; }) ? 0 : 1;
}

} // namespace

int clirsaencipher(const CliArgs& args)
{
    return run(args, true);
}

int clirsadecipher(const CliArgs& args)
{
    return run(args, false);
}
