// quorvel-cli encipher and decipher: the window's two commands over files
// named on the command line, with the window's settings, so both write the
// same files.
#include <algorithm>
#include <chrono>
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
#include "cli/walk.h"
#include "cli/text.h"
#include "cli/strength.h"
#include "files/cipherfile.h"
#include "files/outputfile.h"
#include "files/removal.h"
#include "longnumber/longnumber.h"
#include "report/messages.h"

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
    return encipher ? name + c3suffix : name.substr(0, name.size() - std::min(name.size(), c3suffix.size()));
}

// Why a service that returned false failed, as far as it told.
std::string failure(const std::string& output, bool encipher, const CipherOutcome& outcome)
{
    return servicefailure(output, encipher, outcome,
                          fill(tr(wxS("wrong passphrase, not an enciphered file, or a read or write error"))));
}

// Tells what is wrong with an input name or its output name (`output`, the
// usual one or the one given by -o) that the service would refuse, so that
// the user learns why, or gives back an empty text. `named`: the output's
// name is the usual one, which decipherment takes from the input's.
std::string fileproblem(const std::string& name, const std::string& output, bool encipher, bool named, bool force)
{
    if (!encipher && named && (name.size() <= c3suffix.size() || !name.ends_with(c3suffix)))
        return fill(tr(wxS("not an enciphered file name (FILE_c3 expected), or name the output with -o")));
    if (std::string problem = inputproblem(name, output, force); !problem.empty())
        return problem;
    const std::string folder = folderof(output);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fill(tr(wxS("cannot write into the folder '%s': %s")), {folder, systemerror(errno)});
    return {};
}

// Enciphers or deciphers one file through the services that remove the
// source, the key number being the passphrase's bytes: the same files as
// without removal. `name` is FILE (enciphering) or FILE_c3 (deciphering).
// The source goes later (removelater), once the output's folder is synced.
bool withremoval(const std::string& name, bool encipher, const std::string& key, const CipherOptions& options,
                 CipherOutcome& outcome, PendingRemoval& later)
{
    const std::string plain = encipher ? name : outputname(name, false);
    wxString path = wxString::FromUTF8(plain.data(), plain.size());
    if (path.empty() || path.utf8_string() != plain) {
        clierror(escapedname(name) + ": " + fill(tr(wxS("--remove needs a file name in UTF-8"))));
        return false;
    }
    LocalNum keynumber(8);
    frombytes(keynumber, reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::uint32_t>(key.size()));
    const bool ok = encipher ? ciphbeforeremoval(path, keynumber, options, &outcome, later)
                             : deciphbeforeremoval(path, keynumber, options, &outcome, later);
    zeronum(keynumber);
    return ok;
}

int run(const CliArgs& args, bool encipher)
{
    const char* command = encipher ? "encipher" : "decipher";
    CommandLine request;
    if (!parsecommand(args,
                      {.name = command, .passphrase = true, .force = true, .verbose = true, .remove = true,
                       .recursive = true, .output = true, .standardinput = true, .alone = true,
                       .flags = encipher ? std::vector<std::pair<std::string, std::string>>{requirestrongflag,
                                                                                           generateflag}
                                         : std::vector<std::pair<std::string, std::string>>{}},
                      request))
        return 2;
    const bool generate = request.flag(generateflag.first);
    if (generate && (request.passphrasefile || request.passphrasefd >= 0)) {
        clierror(fill(tr(wxS("encipher: '--generate' makes the passphrase; it takes no passphrase option"))));
        return 2;
    }
    FolderWalk walk(request, command, encipher ? FileKind::other : FileKind::enciphered);
    if (request.files.empty())
        return walk.finish(0, 0, 0);
    const bool tostdout = request.tostdout(request.files.front());
    if (encipher && tostdout) {
        if (const std::string refusal = terminalrefusal(command); !refusal.empty()) {
            clierror(refusal);
            return 1;
        }
    }
    std::string key;
    if (generate) {
        if (!generatedpassphrase(command, key) || !showgenerated(command, key)) {
            forgetpassphrase(key);
            return 1;
        }
    } else {
        if (!obtainpassphrase(request.passphrase(), encipher, key))
            return 1;
        if (encipher && !passphraseallowed(command, key, request)) {
            forgetpassphrase(key);
            return 1;
        }
    }
    // What comes in to be enciphered is clear text, held in memory only.
    HeldInput input;
    if (request.files.front() == "-" && !input.read(command, encipher ? Held::clear : Held::enciphered)) {
        forgetpassphrase(key);
        return 1;
    }
    // The one output that goes to standard output: enciphered data kept
    // until it is sound, clear text written as it comes once its input has
    // been checked.
    OutputFile spool, stream;
    const bool streaming = tostdout && !encipher;

    // The window's limits: the path and the suffix must fit its buffer.
    const std::size_t longest = encipher ? pathbuffersize - 4 : pathbuffersize - 1;
    std::vector<char> succeeded(request.files.size(), 0);
    const auto onefile = [&](std::size_t i) {
        const std::string& name = request.files[i];
        const bool fromstdin = name == "-";
        HeldInput copy;
        std::string source = fromstdin ? input.path() : name;
        const std::string output =
            tostdout ? std::string("-") : request.output ? *request.output : outputname(name, encipher);
        std::string problem;
        if (source.size() > longest)
            problem = fill(tr(wxS("the path is too long (%s bytes, at most %s)")),
                           {std::to_string(source.size()), std::to_string(longest)});
        else if (source.find('\0') != std::string::npos)
            problem = fill(tr(wxS("the path holds a zero byte")));
        else if (!fromstdin && !tostdout)
            problem = fileproblem(name, output, encipher, !request.output, request.force);
        else if (!fromstdin)
            problem = inputonlyproblem(name);
        if (!problem.empty()) {
            if (request.remove)
                problem = fill(tr(wxS("%s; nothing removed")), {problem});
            clierror(escapedname(name) + ": " + problem);
            return;
        }

        OutputFile named;
        CipherOptions options{.replace = request.force};
        if (streaming) {
            // Read twice, it must not change in between: a copy of our own.
            if (!fromstdin && !copy.copy(name))
                return;
            if (!fromstdin)
                source = copy.path();
        } else if (tostdout) {
            if (!openspool(spool, name))
                return;
            options.into = &spool;
        } else if (request.output) {
            struct stat st;
            const int mode = !fromstdin && stat(name.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
            if (!named.open(output, {.replace = request.force, .mode = mode})) {
                clierror(escapedname(name) + ": " + (named.problem() != OutputProblem::none
                                            ? outputrefusal(output, named.problem())
                                            : fill(tr(wxS("cannot create '%s': %s")), {output, systemerror(errno)})));
                return;
            }
            options.into = &named;
        }

        const auto keybytes = reinterpret_cast<const std::uint8_t*>(key.data());
        const auto keylen = static_cast<std::int32_t>(key.size());
        const auto service = [&](const CipherOptions& with, CipherOutcome& outcome) {
            char path[pathbuffersize] = {}; // the services change it
            std::memcpy(path, source.data(), source.size());
            return encipher ? ciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining, with,
                                       &outcome)
                            : deciphfile(path, keybytes, keylen, feistelrounds, mixpasses, halfblock, chaining, with,
                                         &outcome);
        };
        CipherOutcome outcome;
        const auto started = std::chrono::steady_clock::now();
        const std::uint64_t insize = fromstdin ? input.size() : filesize(name);
        FileMessages messages(name);
        PendingRemoval later;
        bool ok;
        if (request.remove)
            ok = withremoval(name, encipher, key, options, outcome, later);
        else if (streaming)
            ok = decipherontostdout(service, options, stream, outcome);
        else
            ok = service(options, outcome);
        if (!ok) {
            if (outcome.cancelled)
                return;
            if (streaming && stream.writeerror() != 0) {
                const std::string why =
                    fill(tr(wxS("write error on standard output: %s")), {systemerror(stream.writeerror())});
                messages.fail(why, why);
                return;
            }
            const bool refused = outcome.output != OutputProblem::none || outcome.outputisinput;
            const bool told = refused || outcome.changed || outcome.damaged || outcome.error != 0;
            if (request.remove && !told) {
                // The service or the removal failed and said why; the source
                // is removed only once its counterpart is on disk.
                const std::string what = fill(encipher ? tr(wxS("not enciphered and removed; the source is still there"))
                                                       : tr(wxS("not deciphered and removed; the source is still there")));
                messages.fail(what, what);
            } else if (outcome.damaged) {
                messages.replace(failure(output, encipher, outcome));
            } else if (!encipher && !told) {
                messages.fail(failure(output, encipher, outcome),
                              fill(tr(wxS("wrong passphrase, or not an enciphered file"))));
            } else if (request.remove && refused) {
                // The library named the output and what is wrong with it.
                messages.fail(failure(output, encipher, outcome),
                              outcome.output == OutputProblem::exists ? fill(tr(wxS("use --force"))) : "");
            } else {
                const std::string why = failure(output, encipher, outcome);
                messages.fail(why, why);
            }
            return;
        }
        messages.release();
        const std::string shown = request.remove ? outputname(name, encipher) : tostdout ? "-" : output;
        // Told, and the source removed, once the output's folder is synced.
        whensynced([&, i, name, shown, outcome, later, started, insize](int error) {
            if (error != 0) {
                const std::string why = notlasting(shown, error);
                clierror(escapedname(name) + ": " + (request.remove ? fill(tr(wxS("%s; nothing removed")), {why}) : why));
                return;
            }
            if (request.remove) {
                FileMessages removing(name);
                if (!removelater(later)) {
                    // The output is there; the removal was refused and said why.
                    const std::string what = fill(encipher ? tr(wxS("enciphered into '%s', but the source is kept"))
                                                           : tr(wxS("deciphered into '%s', but the source is kept")),
                                                  {escapedname(shown)});
                    removing.fail(what, what);
                    return;
                }
            }
            succeeded[i] = 1;
            if (!request.quiet() && !tostdout)
                clioutput((request.remove ? fill(encipher ? tr(wxS("enciphered: %s -> %s (%s removed)"))
                                                          : tr(wxS("deciphered: %s -> %s (%s removed)")),
                                                 {escapedname(name), escapedname(shown), escapedname(name)})
                                          : fill(encipher ? tr(wxS("enciphered: %s -> %s")) : tr(wxS("deciphered: %s -> %s")),
                                                 {escapedname(name), escapedname(shown)})) +
                          "\n");
            if (!encipher && request.verbose && !outcome.tagged)
                clierror(escapedname(name) + ": " +
                         fill(tr(wxS("carries no integrity tag (written before tags or by another program), so damage "
                                     "to it could not be detected"))));
            if (!encipher && request.verbose)
                verboseextra(name, outcome);
            if (request.verbose) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                const std::uint64_t outsize = streaming ? stream.written() : tostdout ? spoolsize(spool) : filesize(shown);
                const std::string tag = fill(encipher         ? tr(wxS("integrity tag written"))
                                             : outcome.tagged ? tr(wxS("integrity tag matched"))
                                                              : tr(wxS("no integrity tag")));
                verbosereport(name, insize, shown, outsize, tag, seconds);
            }
        });
    };

    // Several files at once share the threads; one file has them all for
    // its blocks (only decipherment can use more than one).
    const std::size_t count = request.files.size();
    const int jobs = jobcount(request.common);
    const int atonce = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), count));
    setcipherthreads(std::max(1, jobs / atonce));
    std::vector<BatchFile> files = batchfiles(request.files);
    if (request.files.front() == "-")
        files.front().size = input.size();
    walk.run(files, atonce, !request.quiet(), onefile, true);
    forgetpassphrase(key);
    if (tostdout && !streaming && succeeded.front() && !spooltostdout(spool, request.files.front()))
        succeeded.front() = 0;
    const auto done = static_cast<std::size_t>(std::count(succeeded.begin(), succeeded.end(), 1));
    return walk.finish(done, count - done, done == count ? 0 : 1);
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
