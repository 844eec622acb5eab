// quorvel-cli hash and check: the window's signature files from the command
// line, and their verification in the way sha256sum -c does it.
#include <algorithm>
#include <chrono>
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
#include "cli/walk.h"
#include "cli/text.h"
#include "files/hashfile.h"
#include "files/outputfile.h"
#include "files/signatures.h"
#include "report/messages.h"

namespace {

// Shared by both commands: hash appends it to name its output, and check strips it to find the
// data file, so the two must agree on it.
const std::string sigsuffix = ".sig";

// The word as the path the file services take. The toolkit turns the path
// back into bytes with its file-name conversion when it opens the file; a
// name that would not come back byte for byte (not valid in that encoding)
// is refused rather than letting another file be read or written.
bool tofilepath(const std::string& word, wxString& path)
{
    // The round trip is the test: the word becomes wide text, then bytes again, and must equal
    // itself. The null check on back.data() comes before the comparison because a failed
    // conversion may give no bytes at all. An empty path is refused too, so an empty word never
    // reaches the file services.
    path = wxString(word.c_str(), *wxConvFileName);
    const wxCharBuffer back = path.mb_str(*wxConvFileName);
    if (path.empty() || !back.data() || word != back.data()) {
        clierror(escapedname(word) + ": " + fill(tr(wxS("file name cannot be represented; skipped"))));
        return false;
    }
    return true;
}

// The reason a signature file was not read, as check prints it.
std::string readproblem(SignatureRead read)
{
    // No default label, so a compiler that checks enum switches can point out a newly added value;
    // done has no message and falls through to the empty string.
    switch (read) {
    case SignatureRead::unopened: return fill(tr(wxS("cannot open the signature file (missing, or not a regular file)")));
    case SignatureRead::lengthunknown: return fill(tr(wxS("not a signature file (length unknown)")));
    case SignatureRead::toolong: return fill(tr(wxS("not a signature file (too long)")));
    case SignatureRead::unreadable: return fill(tr(wxS("cannot read the signature file")));
    case SignatureRead::notsignature:
        return fill(tr(wxS("not a signature file (expected 'hashing_zorls_65: ' and decimal digits)")));
    case SignatureRead::done: break;
    }
    return {};
}

// Why the data file of a signature was not hashed, as check prints it.
std::string dataproblem(DataFileKind kind)
{
    // As in readproblem, data is the case without a problem and gives an empty string.
    switch (kind) {
    case DataFileKind::missing: return fill(tr(wxS("no such data file")));
    case DataFileKind::folder: return fill(tr(wxS("is a folder")));
    case DataFileKind::special: return fill(tr(wxS("is not a regular file, not hashed")));
    case DataFileKind::data: break;
    }
    return {};
}

} // namespace

// Each job marks its file as failed before doing anything, and only the callback given to
// whenlasting clears the mark, so an early return needs no bookkeeping. Bad usage returns 2,
// unreadable standard input 1; otherwise the marks are counted after the run and decide the exit
// status.
int clihash(const CliArgs& args)
{
    CommandLine line;
    if (!parsecommand(args,
                      {.name = "hash", .force = true, .verbose = true, .recursive = true, .output = true,
                       .standardinput = true, .alone = true},
                      line))
        return 2;
    FolderWalk walk(line, "hash", FileKind::other);
    if (line.files.empty())
        return walk.finish(0, 0, 0);
    // A reference into line, indexed by the jobs and by their later callbacks, so line.files must
    // stay unchanged until the run is over.
    const std::vector<std::string>& files = line.files;
    // Declared out here because input.path() names the data through /proc/self/fd only while this
    // object lives; the job for "-" opens that path during walk.run.
    HeldInput input; // clear text, held in memory only
    if (files.front() == "-" && !input.read("hash", Held::clear))
        return 1;
    // One char for each file rather than vector<bool>, whose packed bits would make jobs on
    // different threads write to the same byte.
    std::vector<char> failed(files.size(), 0);
    std::string tostdout; // the signature text for standard output
    std::vector<BatchFile> batch = batchfiles(files);
    // batchfiles knows sizes of regular files only, so the size of the held standard input is
    // filled in by hand.
    if (files.front() == "-")
        batch.front().size = input.size();
    walk.run(batch, jobcount(line.common), !line.quiet(), [&](std::size_t i) {
        const std::string& word = files[i];
        const bool fromstdin = word == "-";
        const bool stdoutput = line.tostdout(word);
        // Standard output wins, then the -o name, then the default: "a.txt" gives "a.txt.sig".
        const std::string sig = stdoutput ? std::string("-") : line.output ? *line.output : word + sigsuffix;
        const auto started = std::chrono::steady_clock::now();
        wxString path;
        // Set before the first check, so that every return below leaves the file counted as
        // failed.
        failed[i] = 1;
        if (!tofilepath(fromstdin ? input.path() : word, path))
            return;
        if (const std::string folder = fromstdin ? std::string() : folderproblem(word); !folder.empty()) {
            clierror(escapedname(word) + ": " + folder);
            return;
        }
        if (!stdoutput) {
            // The usual signature file is replaced as a matter of course, but
            // never through a link or in place of anything but a plain file;
            // a name given by -o is replaced only with --force.
            const OutputProblem problem = outputproblem(sig, !line.output || line.force);
            if (problem != OutputProblem::none) {
                clierror(escapedname(word) + ": " + (line.output ? outputrefusal(sig, problem)
                                                    : fill(tr(wxS("the signature file '%s' %s")),
                                                           {sig, outputproblemtext(problem).utf8_string()})));
                return;
            }
        }
        const std::string notwritten = fill(tr(wxS("no signature file written")));
        // The plain case, where writesignature gets only the input path. With -o or standard input
        // the output name can't follow from that path, so the other branch computes the digest,
        // turns it into text and writes it itself.
        if (!line.output && !fromstdin) {
            FileMessages messages(word);
            if (!writesignature(path)) {
                messages.fail(notwritten, notwritten);
                return;
            }
        } else {
            std::uint8_t h[hashblocklen];
            wxString text;
            FileMessages messages(word);
            if (!hashdigest(path, h) || !signaturetext(h, text)) {
                messages.fail(stdoutput ? fill(tr(wxS("not hashed"))) : notwritten, stdoutput ? "" : notwritten);
                return;
            }
            messages.release();
            const std::string bytes = text.utf8_string();
            struct stat st;
            // The new file takes the permission bits of the data file: st_mode 0100640 & 0777
            // leaves 0640. Standard input or a failed stat gives -1, as there is no mode to copy.
            const int mode = !fromstdin && stat(word.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
            if (stdoutput) {
                // Only kept here; it is printed once walk.run has returned.
                tostdout = bytes;
            } else if (!writeoutput(sig, bytes.data(), bytes.size(), {.replace = line.force, .mode = mode})) {
                clierror(escapedname(word) + ": " +
                         fill(tr(wxS("no signature file written ('%s' could not be written whole)")), {escapedname(sig)}));
                return;
            }
        }
        // Told once the signature file's folder is synced.
        whenlasting(word, sig, [&, i, sig, started, fromstdin, stdoutput] {
            const std::string& word = files[i];
            failed[i] = 0;
            if (!line.quiet() && !stdoutput)
                clioutput(fill(tr(wxS("%s written")), {escapedname(sig)}) + "\n");
            if (line.verbose)
                verbosereport(word, fromstdin ? input.size() : filesize(word), sig,
                              stdoutput ? tostdout.size() : filesize(sig), "",
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        });
    }, true);
    if (!tostdout.empty())
        std::fwrite(tostdout.data(), 1, tostdout.size(), stdout);
    const auto failures = static_cast<std::size_t>(std::count(failed.begin(), failed.end(), 1));
    // With 5 files and 2 failures this is finish(3, 2, 1).
    return walk.finish(files.size() - failures, failures, failures == 0 ? 0 : 1);
}

namespace {

// The names of signature files on standard input, one a line (a CR before
// the line end is dropped, empty lines are skipped).
bool readnames(std::vector<std::string>& names)
{
    std::string all;
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, stdin);
        all.append(buf, n);
        // A short fread means end of input or an error; ferror below tells the two apart.
        if (n < sizeof buf)
            break;
    }
    if (std::ferror(stdin)) {
        clierror("check: " + fill(tr(wxS("cannot read the names of the signature files from standard input"))));
        return false;
    }
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string name = all.substr(at, end - at);
        if (name.ends_with('\r'))
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
        // After a last line without a line end this is size + 1, which still ends the loop.
        at = end + 1;
    }
    return true;
}

} // namespace

// Builds two lists with matching indices, the signature files and their data files, then lets each
// job record one Result in its own slot. The summary and exit status come from counting those
// slots after the run.
int clicheck(const CliArgs& args)
{
    CommandLine line;
    if (!parsecommand(args, {.name = "check", .verbose = true, .recursive = true, .standardinput = true}, line))
        return 2;
    FolderWalk walk(line, "check", FileKind::signature);
    if (line.files.empty())
        return walk.finish(0, 0, 0);
    std::vector<std::string> files;
    for (const std::string& word : line.files) {
        if (word != "-") {
            // "-" is replaced by the names it supplies at its own place, so the order of the
            // command line is kept.
            files.push_back(word);
        } else if (!readnames(files)) {
            return 1;
        }
    }
    if (files.empty()) {
        clierror("check: " + fill(tr(wxS("no signature files named on standard input"))));
        return 1;
    }
    // unreadable: the data file is missing or could not be read.
    enum Result : char { match, mismatch, unreadable, error };
    // Starting at error means a job that returns early needs to record nothing.
    std::vector<Result> results(files.size(), error);
    std::vector<std::string> names;
    for (const std::string& word : files)
        names.push_back(word.ends_with(sigsuffix) ? word.substr(0, word.size() - sigsuffix.size()) : word);
    // Given the data file names, not the signature files, because the data is what takes the time
    // to hash.
    walk.run(batchfiles(names), jobcount(line.common), !line.quiet(), [&](std::size_t i) {
        const std::string& word = files[i];
        // The size test refuses a bare ".sig", whose data file name would be empty.
        if (!word.ends_with(sigsuffix) || word.size() == sigsuffix.size()) {
            clierror(escapedname(word) + ": " + fill(tr(wxS("not a signature file name (FILE.sig expected)"))));
            return;
        }
        if (const std::string folder = folderproblem(word); !folder.empty()) {
            clierror(escapedname(word) + ": " + folder);
            return;
        }
        const std::string& name = names[i];
        wxString sigpath, datapath;
        const ScopedMessageSink named = messagesfor(name);
        if (!tofilepath(word, sigpath) || !tofilepath(name, datapath))
            return;
        SigCheck check;
        {
            FileMessages messages(name);
            check = checksigfile(word, datapath);
            if (check.result == SigCheck::Result::unhashed)
                messages.fail(fill(tr(wxS("data file could not be hashed"))), "");
        }
        switch (check.result) {
        case SigCheck::Result::badsignature:
            // The slot stays at error and no FAILED line is printed: without a readable signature
            // nothing was compared.
            clierror(escapedname(word) + ": " + readproblem(check.read));
            return;
        case SigCheck::Result::nodata:
            clierror(escapedname(name) + ": " + dataproblem(check.data));
            // Missing data gets its reason first, then shares the FAILED line and the unreadable
            // result with data that could not be hashed.
            [[fallthrough]];
        case SigCheck::Result::unhashed:
        case SigCheck::Result::cancelled:
            clioutput(escapedname(name) + ": FAILED open or read\n");
            results[i] = unreadable;
            return;
        case SigCheck::Result::ok:
        case SigCheck::Result::failed:
            break;
        }
        const bool same = check.result == SigCheck::Result::ok;
        // Quiet hides only the OK lines; a mismatch is still printed.
        if (!same || !line.quiet())
            clioutput(escapedname(name) + ": " + (same ? "OK" : "FAILED") + "\n");
        results[i] = same ? match : mismatch;
    });
    const auto mismatches = static_cast<std::size_t>(std::count(results.begin(), results.end(), mismatch));
    const auto unread = static_cast<std::size_t>(std::count(results.begin(), results.end(), unreadable));
    const auto errors = static_cast<std::size_t>(std::count(results.begin(), results.end(), error));
    if (unread > 0)
        clierror(fill(unread == 1 ? tr(wxS("WARNING: %s listed file could not be read"))
                                  : tr(wxS("WARNING: %s listed files could not be read")),
                      {std::to_string(unread)}));
    if (mismatches > 0)
        clierror(fill(mismatches == 1 ? tr(wxS("WARNING: %s computed checksum did NOT match"))
                                      : tr(wxS("WARNING: %s computed checksums did NOT match")),
                      {std::to_string(mismatches)}));
    // Each slot holds exactly one of the four results, so the matches are what remains: 10 files
    // with 1 mismatch, 2 unreadable and 1 error leave 6, and finish gets 6, 4 and status 1.
    const auto matches = files.size() - mismatches - unread - errors;
    return walk.finish(matches, files.size() - matches, mismatches == 0 && errors == 0 && unread == 0 ? 0 : 1);
}
