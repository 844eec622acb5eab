// quorvel-cli rsa-encipher and rsa-decipher: files enciphered for the holder
// of an RSA key under a fresh file key (FILE_rsa), and deciphered again with
// that holder's key set (into FILE_p), with the window's cipher settings.
#include <algorithm>
#include <chrono>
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
#include "cli/text.h"
#include "files/hybridfile.h"
#include "files/outputfile.h"

namespace {

// These three settings go into every service call below. Deciphering passes the same numbers with
// the rounds negated (-4), so changing one here makes files enciphered earlier unreadable to
// rsa-decipher.
constexpr std::int32_t feistelrounds = 4;
constexpr std::int32_t mixpasses = 2;
constexpr std::int32_t halfblock = 65;

const std::string rsasuffix = "_rsa";

// FILE_rsa deciphers into FILE_p: its last three bytes become "p".
std::string outputname(const std::string& name, bool encipher)
{
    // "a.txt" enciphers to "a.txt_rsa", which deciphers to "a.txt_p": only "rsa" goes and the
    // underscore stays. The min keeps the subtraction from wrapping for names under three bytes,
    // so "ab" would give "p".
    return encipher ? name + rsasuffix : name.substr(0, name.size() - std::min<std::size_t>(name.size(), 3)) + "p";
}

// What is wrong with an input name or its output name, or empty. `source`
// is what the service reads (standard input's spool for '-'), `output` the
// output's name ("-" for standard output), `named` whether that is the usual
// one, which decipherment takes from the input's name.
std::string fileproblem(const std::string& name, const std::string& source, const std::string& output,
                        bool encipher, bool named, bool force)
{
    // run copies the path into a buffer of pathbuffersize bytes, so one byte is kept for the
    // ending zero, and four more for "_rsa" when enciphering. The copy there has no length check
    // of its own and relies on this one.
    const std::size_t longest = encipher ? pathbuffersize - 1 - rsasuffix.size() : pathbuffersize - 1;
    if (source.size() > longest)
        return fill(tr(wxS("the path is too long (%s bytes, at most %s)")),
                    {std::to_string(source.size()), std::to_string(longest)});
    // A zero byte would end the path early in the service's buffer, so a different, shorter name
    // would be opened than the one checked here.
    if (source.find('\0') != std::string::npos)
        return fill(tr(wxS("the path holds a zero byte")));
    if (name == "-")
        return output == "-" ? std::string() : outputrefusal(output, force);
    // The suffix matters only where the output's name is made from the input's; with -o any input
    // name passes. A file called just "_rsa" is refused too, since nothing would be left in front
    // of the suffix.
    if (!encipher && named && (name.size() <= rsasuffix.size() || !name.ends_with(rsasuffix)))
        return fill(tr(wxS("not a file enciphered for a key (FILE_rsa expected), or name the output with -o")));
    return output == "-" ? inputonlyproblem(name) : inputproblem(name, output, force);
}

std::string failure(const std::string& output, bool encipher, const CipherOutcome& outcome)
{
    return servicefailure(output, encipher, outcome,
                          fill(tr(wxS("not the key it was enciphered for, not such a file, or a read or write error"))));
}

// Both commands share this body. The status is 2 for a wrong command line, 1 when a key is refused
// or cannot be had or when a file fails, and 0 when every file succeeded.
int run(const CliArgs& args, bool encipher)
{
    const std::string command = encipher ? "rsa-encipher" : "rsa-decipher";
    const std::string keyoption = encipher ? "--to" : "--key";
    CommandLine line;
    const CommandSpec spec{.name = command, .passphrase = true, .force = true, .verbose = true, .output = true,
                           .standardinput = true, .alone = true,
                           .valued = {{keyoption, encipher ? wxTRANSLATE("a key file") : wxTRANSLATE("a key set")}}};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* keyword = line.value(keyoption);
    if (!keyword) {
        clierror(command + ": " +
                 fill(encipher ? tr(wxS("the option '--to KEY' is needed"))
                               : tr(wxS("the option '--key ID.r_key_c3' is needed"))));
        return 2;
    }
    // Decided once, from the first name, for the whole run. It needs a file list that is not
    // empty, as do the other uses of front() below.
    const bool tostdout = line.tostdout(line.files.front());
    if (encipher && tostdout) {
        // Asked before the key is loaded, so that a refusal comes before any work with the
        // passphrase.
        if (const std::string refusal = terminalrefusal(command); !refusal.empty()) {
            clierror(refusal);
            return 1;
        }
    }
    bool usage = false;
    const std::unique_ptr<rsakey> key = keyfrom(command, *keyword, line.passphrase(), !encipher, usage);
    if (!key)
        return usage ? 2 : 1;
    // A weak key stops enciphering, since new files would be exposed by it. Deciphering only
    // warns, because files already made for that key must stay readable.
    if (encipher && weakkeyrefused(*keyword, *key))
        return 1;
    if (!encipher)
        weakkeywarning(*keyword, *key, fill(tr(wxS("whatever was enciphered for it may have been read by others"))));
    // What comes in to be enciphered is clear text, held in memory only.
    HeldInput input;
    if (line.files.front() == "-" && !input.read(command, encipher ? Held::clear : Held::enciphered))
        return 1;
    // Enciphered data for standard output is kept until it is sound; clear
    // text is written as it comes once its input has been checked.
    OutputFile spool, stream;
    const bool streaming = tostdout && !encipher;

    // One char a file rather than vector<bool>, whose packed bits would make jobs on neighbouring
    // files write the same byte. Entries start at 0, so a job that returns early counts as failed.
    std::vector<char> succeeded(line.files.size(), 0);
    std::vector<BatchFile> batch = batchfiles(line.files);
    if (line.files.front() == "-")
        batch.front().size = input.size();
    // Several files at once share the threads; one file has them all for
    // its body's blocks.
    const int jobs = jobcount(line.common);
    // With 8 jobs and 3 files, 3 run at once with 8 / 3 = 2 cipher threads each; with 20 files, 8
    // run at once with one thread each. The division relies on at least one job and one file.
    const int atonce = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), line.files.size()));
    setcipherthreads(std::max(1, jobs / atonce));
    runbatch(batch, jobs, !line.quiet(), [&](std::size_t i) {
        const std::string& name = line.files[i];
        const bool fromstdin = name == "-";
        HeldInput copy;
        std::string source = fromstdin ? input.path() : name;
        const std::string output = tostdout ? std::string("-") : line.output ? *line.output : outputname(name, encipher);
        // This must pass before anything is opened or copied: the service lambda further down
        // depends on the length limit kept here.
        if (const std::string problem = fileproblem(name, source, output, encipher, !line.output, line.force);
            !problem.empty()) {
            clierror(escapedname(name) + ": " + problem);
            return;
        }
        OutputFile named;
        CipherOptions options{.replace = line.force};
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
        } else if (line.output) {
            // An output named with -o takes over the input's permission bits: a mode of 0100640
            // masked with 0777 leaves 0640. Standard input, or a failed stat, gives -1 instead.
            struct stat st;
            const int mode = !fromstdin && stat(name.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
            if (!named.open(output, {.replace = line.force, .mode = mode})) {
                clierror(escapedname(name) + ": " + (named.problem() != OutputProblem::none
                                            ? outputrefusal(output, named.problem())
                                            : fill(tr(wxS("cannot create '%s': %s")), {output, systemerror(errno)})));
                return;
            }
            options.into = &named;
        }
        // Each file works on its own copy of the key, so jobs running side by side do not share
        // one key object.
        const std::unique_ptr<rsakey> mine = copyof(*key);
        // Wrapped so that it can be called directly or handed to decipherontostdout. The path
        // buffer is filled afresh inside, so a second call does not start from a path the first
        // one changed.
        const auto service = [&](const CipherOptions& with, CipherOutcome& outcome) {
            char path[pathbuffersize] = {}; // the services change it
            std::memcpy(path, source.data(), source.size());
            if (!encipher)
                return deciphrsa(path, *mine, -feistelrounds, mixpasses, halfblock, with, &outcome);
            if (mine->state == 3)
                return ciphrsa(path, *mine, feistelrounds, mixpasses, halfblock, with, &outcome);
            return ciphrsapub(path, *mine, feistelrounds, mixpasses, halfblock, with, &outcome);
        };
        CipherOutcome outcome;
        const auto started = std::chrono::steady_clock::now();
        const std::uint64_t insize = fromstdin ? input.size() : filesize(name);
        bool ok;
        {
            // This block ends the life of messages before the success report is queued; anything
            // that needs it has to stay inside.
            FileMessages messages(name);
            ok = streaming ? decipherontostdout(service, options, stream, outcome) : service(options, outcome);
            if (!ok) {
                // True when the outcome already names a cause. Only a decipherment that failed
                // without one gets the shorter text about a wrong key or file.
                const bool told = outcome.output != OutputProblem::none || outcome.outputisinput || outcome.changed ||
                                  outcome.error != 0;
                if (outcome.cancelled)
                    return;
                // Looked at before the other causes; otherwise a full disk or a closed pipe behind
                // standard output would be reported as a wrong key.
                if (streaming && stream.writeerror() != 0) {
                    const std::string why =
                        fill(tr(wxS("write error on standard output: %s")), {systemerror(stream.writeerror())});
                    messages.fail(why, why);
                    return;
                }
                if (outcome.damaged)
                    messages.replace(failure(output, encipher, outcome));
                else if (!encipher && !told)
                    messages.fail(failure(output, encipher, outcome),
                                  fill(tr(wxS("not the key it was enciphered for, or not such a file"))));
                else
                    messages.fail(failure(output, encipher, outcome), failure(output, encipher, outcome));
                return;
            }
        }
        // Told once the output's folder is synced.
        whenlasting(name, output, [&, i, output, outcome, started, insize] {
            const std::string& name = line.files[i];
            if (!line.quiet() && !tostdout)
                clioutput(fill(encipher ? tr(wxS("enciphered: %s -> %s")) : tr(wxS("deciphered: %s -> %s")),
                               {escapedname(name), escapedname(output)}) +
                          "\n");
            if (!encipher && line.verbose)
                verboseextra(name, outcome);
            if (line.verbose)
                verbosereport(name, insize, output,
                              streaming ? stream.written() : tostdout ? spoolsize(spool) : filesize(output),
                              fill(encipher         ? tr(wxS("integrity tag written"))
                                   : outcome.tagged ? tr(wxS("integrity tag matched"))
                                                    : tr(wxS("no integrity tag"))),
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            succeeded[i] = 1;
        });
    }, true);
    // The spool is copied out only after its file succeeded, so a failed encipherment puts nothing
    // on standard output. A failed copy turns the success back into a failure.
    if (tostdout && !streaming && succeeded.front() && !spooltostdout(spool, line.files.front()))
        succeeded.front() = 0;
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
