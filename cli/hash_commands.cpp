// quorvel-cli hash and check: the window's signature files from the command
// line, and their verification in the way sha256sum -c does it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/strconv.h>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/filework.h"
#include "cli/options.h"
#include "cli/sigtext.h"
#include "files/hashfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "report/messages.h"

namespace {

const std::string sigsuffix = ".sig";

// A valid signature file holds well under this; anything longer is not one.
constexpr std::int64_t sigfilelimit = 4096;

// Picks the file names out of the words: "--" ends the options, and since
// these commands have only the common ones, any other word beginning with
// '-' is a usage error. Gives 0, or 2 after saying what is wrong. check takes
// no -q/--quiet: to users of sha256sum -c it would mean "print no OK lines",
// which it does not do.
int filewords(const std::string& command, const CliArgs& args, std::vector<std::string>& files,
              CommonOptions& common)
{
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (options && word == "--") {
            options = false;
        } else if (const int known = options ? commonoption(args, i, command, common, command != "check") : 0; known != 0) {
            if (known < 0)
                return 2;
        } else if (options && word.size() > 1 && word[0] == '-') {
            clierror(command + ": unknown option '" + word + "'; try 'quorvel-cli --help'");
            return 2;
        } else {
            files.push_back(word);
        }
    }
    if (files.empty()) {
        clierror(command + ": no files given; usage: quorvel-cli " + command +
                 (command == "check" ? " FILE.sig..." : " FILE..."));
        return 2;
    }
    return 0;
}

// The word as the path the file services take. The toolkit turns the path
// back into bytes with its file-name conversion when it opens the file; a
// name that would not come back byte for byte (not valid in that encoding)
// is refused rather than letting another file be read or written.
bool tofilepath(const std::string& word, wxString& path)
{
    path = wxString(word.c_str(), *wxConvFileName);
    const wxCharBuffer back = path.mb_str(*wxConvFileName);
    if (path.empty() || !back.data() || word != back.data()) {
        clierror(word + ": file name cannot be represented; skipped");
        return false;
    }
    return true;
}

// Reads a signature file and gives back the digits behind its label (see
// parsesignature).
bool readsignature(const std::string& word, std::string& digits)
{
    // Only a regular file is read, and opening it never waits (a named pipe).
    InputFile file;
    if (!file.openfile(word, false)) {
        clierror(word + ": cannot open the signature file (missing, or not a regular file)");
        return false;
    }
    const std::int64_t length = file.length();
    if (length < 0 || length > sigfilelimit) {
        clierror(word + ": not a signature file (" +
                 (length < 0 ? std::string("length unknown") : std::string("too long")) + ")");
        return false;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    if (length > 0 && file.read(text.data(), text.size()) != length) {
        clierror(word + ": cannot read the signature file");
        return false;
    }
    if (!parsesignature(text, digits)) {
        clierror(word + ": not a signature file (expected 'hashing_zorls_65: ' and decimal digits)");
        return false;
    }
    return true;
}

// The digits that the hash command would write for the data file now.
bool currentdigits(const std::string& name, const wxString& path, std::string& digits)
{
    struct stat st;
    if (stat(path.fn_str(), &st) != 0) {
        clierror(name + ": no such data file");
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        clierror(name + ": is a folder, not a data file");
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        clierror(name + ": is not a regular file, not hashed");
        return false;
    }
    std::uint8_t h[hashblocklen];
    wxString text;
    if (!hashdigest(path, h) || !signaturetext(h, text)) {
        clierror(name + ": data file could not be hashed");
        return false;
    }
    const std::string all = text.utf8_string();
    const std::string label = tr(wxS("hashing_zorls_65: ")).utf8_string();
    digits = all.substr(label.size());
    return true;
}

// Several files at once, as many as -j allows.
void runfiles(const std::vector<std::string>& names, const CommonOptions& common,
              const std::function<void(std::size_t)>& work)
{
    runbatch(batchfiles(names), jobcount(common), !common.quiet, work);
}

} // namespace

int clihash(const CliArgs& args)
{
    std::vector<std::string> files;
    CommonOptions common;
    if (const int usage = filewords("hash", args, files, common))
        return usage;
    std::vector<char> failed(files.size(), 0);
    runfiles(files, common, [&](std::size_t i) {
        const std::string& word = files[i];
        wxString path;
        const std::string sig = word + sigsuffix;
        if (!tofilepath(word, path)) {
            failed[i] = 1;
        } else if (const OutputProblem problem = outputproblem(sig, true); problem != OutputProblem::none) {
            // The signature file is replaced as a matter of course, but never
            // through a link or in place of anything but a plain file.
            clierror(word + ": the signature file '" + sig + "' " + outputproblemtext(problem).utf8_string());
            failed[i] = 1;
        } else if (const ScopedMessageSink named = messagesfor(word); !writesignature(path)) {
            clierror(word + ": no signature file written");
            failed[i] = 1;
        }
    });
    return std::find(failed.begin(), failed.end(), 1) == failed.end() ? 0 : 1;
}

int clicheck(const CliArgs& args)
{
    std::vector<std::string> files;
    CommonOptions common;
    if (const int usage = filewords("check", args, files, common))
        return usage;
    enum Result : char { match, mismatch, error };
    std::vector<Result> results(files.size(), error);
    std::vector<std::string> names;
    for (const std::string& word : files)
        names.push_back(word.ends_with(sigsuffix) ? word.substr(0, word.size() - sigsuffix.size()) : word);
    runfiles(names, common, [&](std::size_t i) {
        const std::string& word = files[i];
        if (!word.ends_with(sigsuffix) || word.size() == sigsuffix.size()) {
            clierror(word + ": not a signature file name (FILE.sig expected)");
            return;
        }
        const std::string& name = names[i];
        wxString sigpath, datapath;
        std::string stored, actual;
        const ScopedMessageSink named = messagesfor(name);
        if (!tofilepath(word, sigpath) || !tofilepath(name, datapath) || !readsignature(word, stored) ||
            !currentdigits(name, datapath, actual))
            return;
        const bool same = stored == actual;
        clioutput(escapedname(name) + ": " + (same ? "OK" : "FAILED") + "\n");
        results[i] = same ? match : mismatch;
    });
    const auto mismatches = static_cast<std::size_t>(std::count(results.begin(), results.end(), mismatch));
    const auto errors = static_cast<std::size_t>(std::count(results.begin(), results.end(), error));
    if (mismatches > 0)
        clierror("WARNING: " + std::to_string(mismatches) + " of " + std::to_string(files.size()) +
                 " digests did NOT match");
    return mismatches == 0 && errors == 0 ? 0 : 1;
}
