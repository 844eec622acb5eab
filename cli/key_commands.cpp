// quorvel-cli keygen, sign, verify and digest: key pairs kept as a public key
// file and a key set, signature texts made and checked with them, and the
// two-round digest of files printed as sha256sum prints its sums.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/batch.h"
#include "cli/checklist.h"
#include "cli/commands.h"
#include "cli/filework.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "cli/walk.h"
#include "cli/text.h"
#include "cli/strength.h"
#include "files/digests.h"
#include "files/keypair.h"
#include "files/keyset.h"
#include "files/signatures.h"
#include "files/outputfile.h"
#include "numtheory/decimal.h"
#include "numtheory/hextext.h"
#include "publickey/keyexport.h"
#include "publickey/keygen.h"
#include "report/messages.h"

namespace {

// Runs four commands on one frame: the words are parsed into a CommandLine, wrong usage ends with
// 2 and other failures with 1. Making a key does its checks first and starts the long search for
// primes last. Signing, verifying and hashing let a FolderWalk settle the list of files, run a
// callback per file through walk.run and note the outcome at the file's own index. Those marks
// start out as failures, so a callback may simply return early; they are counted after the run to
// give walk.finish its figures and the exit status.
const std::string rsgsuffix = ".rsg";

std::string utf8(const wxString& text) { return text.utf8_string(); }

// A data file that the digests can read: a regular file (or a disk).
bool datafile(const std::string& name)
{
    // stat follows symbolic links, so a link to a regular file passes as that file.
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        clierror(escapedname(name) + ": " + systemerror(errno));
        return false;
    }
    // Asked before the test for a regular file, so that a folder gets folderproblem's own text and
    // not the general one below.
    if (const std::string folder = folderproblem(name); !folder.empty()) {
        clierror(escapedname(name) + ": " + folder);
        return false;
    }
    // Pipes, sockets and character devices stop here; opening or reading one could wait without
    // end.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        clierror(escapedname(name) + ": " + fill(tr(wxS("is not a regular file"))));
        return false;
    }
    return true;
}

// ---- keygen ----

bool bitcount(const std::string& text, std::uint32_t& bits)
{
    // Digits alone and at most five of them keep std::stoul from throwing: the largest value it
    // can meet is 99999. Signs and blanks are refused, while leading zeros pass, so "02048" reads
    // as 2048.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long n = std::stoul(text);
    // Both limits are themselves allowed. `bits` is written only after this test, so a refused
    // text leaves the caller's value as it was.
    if (n < keygenminbits || n > keygenmaxbits)
        return false;
    bits = static_cast<std::uint32_t>(n);
    return true;
}

} // namespace

// Everything that can be refused cheaply comes first: options, labels, folder, existing outputs,
// then the passphrase. Only then does the search for primes begin. Once the passphrase has been
// obtained, each way out must pass through forgetpassphrase.
int clikeygen(const CliArgs& args)
{
    CommandLine line;
    // wxTRANSLATE only marks a text for the message catalogue and leaves it untranslated here.
    const CommandSpec spec{.name = "keygen", .passphrase = true, .force = true,
                           .valued = {{"--id", wxTRANSLATE("an identifier")}, {"--name", wxTRANSLATE("a name")},
                                      {"--bits", wxTRANSLATE("a number of bits")},
                                      {"--out-dir", wxTRANSLATE("a folder")}},
                           .flags = {requirestrongflag},
                           .files = false};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* idword = line.value("--id");
    if (!idword) {
        clierror("keygen: " + fill(tr(wxS("the option '--id ID' is needed"))));
        return 2;
    }
    const std::string id = *idword;
    // Leaving out --name and giving it an empty text come to the same thing from here on.
    const std::string name = line.value("--name") ? *line.value("--name") : std::string();
    switch (keylabelproblem(id, name)) {
    case KeyLabelProblem::id:
        clierror("keygen: " + fill(tr(wxS("the id must be a plain file name in UTF-8 (not empty, no '/', no control "
                                          "characters, not '.' or '..'), not '%s'")),
                                   {id}));
        return 2;
    case KeyLabelProblem::name:
        clierror("keygen: " + fill(tr(wxS("the name must be UTF-8 text without control characters"))));
        return 2;
    case KeyLabelProblem::inseparable:
        // Both go into the key files' first line, which must read back as
        // them (a name label inside the id, say, would not).
        clierror("keygen: " +
                 fill(tr(wxS("the id and the name cannot be stored apart in a key file (is \"  Name: \" in them?)"))));
        return 2;
    case KeyLabelProblem::none:
        break;
    }
    // Without --bits the default stands, because bitcount is then not called at all.
    std::uint32_t bits = keygendefaultbits;
    if (const std::string* b = line.value("--bits"); b && !bitcount(*b, bits)) {
        clierror("keygen: " + fill(tr(wxS("the number of bits must be a whole number from %s to %s, not '%s'")),
                                   {std::to_string(keygenminbits), std::to_string(keygenmaxbits), *b}));
        return 2;
    }
    const std::string folder = line.value("--out-dir") ? *line.value("--out-dir") : std::string(".");
    struct stat st;
    // Tested before access(), so that a missing folder or a plain file in its place is told as
    // such and not as a lack of permission.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        clierror("keygen: " + fill(tr(wxS("the output folder '%s' is not a folder")), {folder}));
        return 1;
    }
    // Making a file in a folder takes both write and search permission on it. This is only an
    // early answer: the writing further down can still fail and is handled there.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        clierror("keygen: " + fill(tr(wxS("cannot write into the folder '%s': %s")), {folder, systemerror(errno)}));
        return 1;
    }
    // The id holds no '/' by now, so both files land directly in the folder: --out-dir keys with
    // --id anna gives "keys/anna" plus the two suffixes.
    const std::string base = folder + "/" + id;
    const std::string exportpath = base + utf8(exportsuffix());
    const std::string keysetpath = base + utf8(keysetsuffix());
    // Both outputs are looked at before either is written. Otherwise a refused key set could leave
    // a new public key behind without its other half.
    for (const std::string& output : {exportpath, keysetpath}) {
        if (const std::string refusal = outputrefusal(output, line.force); !refusal.empty()) {
            clierror("keygen: " + refusal);
            return 1;
        }
    }
    std::string pass;
    if (!obtainpassphrase(line.passphrase(), true, pass))
        return 1;
    if (!passphraseallowed("keygen", pass, line)) {
        forgetpassphrase(pass);
        return 1;
    }

    // A null key is what marks failure below; `result` then only chooses the message.
    std::unique_ptr<rsakey> key;
    KeygenResult result = KeygenResult::failed;
    {
        StatusLine status(!line.common.quiet);
        const ScopedMessageSink named = messagesfor("keygen");
        // The callback only shows progress and returns true each time. The block around it ends
        // the status line and the message sink before the outcome is told.
        key = generatekey(wxString::FromUTF8(id), wxString::FromUTF8(name), bits,
                          [&](int prime, std::uint64_t tried) {
                              status.show("keygen: " + fill(tr(wxS("%s bits: searching prime %s of 2, %s candidates "
                                                                   "tried")),
                                                            {std::to_string(bits), std::to_string(prime),
                                                             std::to_string(tried)}));
                              return true;
                          },
                          &result);
    }
    if (!key) {
        forgetpassphrase(pass);
        clierror("keygen: " + fill(result == KeygenResult::norandom
                                       ? tr(wxS("the system's random source failed; no key made"))
                                       : tr(wxS("the new key did not verify; no key made"))));
        return 1;
    }

    // The writers' message names the file that failed: it is held until
    // that is known.
    std::vector<std::pair<wxString, wxString>> said;
    // Stays `none` if the writer names no file; the messages below are then put under the public
    // key file, as for any value but `keyset`.
    KeypairFile failed = KeypairFile::none;
    bool ok;
    {
        // While this sink is in place nothing is shown, only stored. It goes out of use at the end
        // of the block, which the loop below depends on.
        const ScopedMessageSink keep([&said](const wxString& caption, const wxString& text) {
            said.emplace_back(caption, text);
        });
        ok = writekeypair(exportpath, keysetpath, *key, reinterpret_cast<const std::uint8_t*>(pass.data()),
                          static_cast<std::int32_t>(pass.size()), line.force, &failed);
    }
    if (!ok) {
        FileMessages messages(failed == KeypairFile::keyset ? keysetpath : exportpath);
        // Must run after the storing sink is gone: within its scope showmessage would add to
        // `said` while the loop walks over it.
        for (const auto& [caption, text] : said)
            showmessage(text, caption);
        const std::string notwritten = fill(tr(wxS("no key written")));
        messages.fail(notwritten, notwritten);
    }
    // Comes after the writing, which reads the passphrase's own bytes, and before the return for
    // failure, so that both outcomes wipe it.
    forgetpassphrase(pass);
    if (!ok)
        return 1;
    if (!line.quiet())
        clioutput("keygen: " +
                  fill(tr(wxS("%s-bit key '%s': public key %s, key set %s")),
                       {std::to_string(bits), id, exportpath, keysetpath}) +
                  "\n");
    return 0;
}

// Opens the key set once, before any file is touched, then signs the files as a batch. A weak key
// is refused outright here, whereas cliverify only warns of one.
int clisign(const CliArgs& args)
{
    CommandLine line;
    const CommandSpec spec{.name = "sign", .passphrase = true, .force = true, .verbose = true, .recursive = true,
                           .output = true, .standardinput = true, .alone = true,
                           .valued = {{"--key", wxTRANSLATE("a key set")}}};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* keypath = line.value("--key");
    if (!keypath) {
        clierror("sign: " + fill(tr(wxS("the option '--key ID.r_key_c3' is needed"))));
        return 2;
    }
    // The walk is made before line.files is looked at. With no files left to sign the command
    // finishes here, before the key set is opened.
    FolderWalk walk(line, "sign", FileKind::other);
    if (line.files.empty())
        return walk.finish(0, 0, 0);
    const std::unique_ptr<rsakey> key = keysetfrom(*keypath, line.passphrase());
    if (!key || weakkeyrefused(*keypath, *key))
        return 1;
    HeldInput input; // clear text, held in memory only
    // Only the first place is looked at for "-", unlike in clidigest, which searches the whole
    // list; the spec here sets `alone`.
    if (line.files.front() == "-" && !input.read("sign", Held::clear))
        return 1;
    // Filled inside the batch but written after it, when the run has ended.
    std::string tostdout; // the signature text for standard output
    // One char per file and not vector<bool>, whose packed bits would have jobs running at once
    // write to the same byte.
    std::vector<char> succeeded(line.files.size(), 0);
    std::vector<BatchFile> batch = batchfiles(line.files);
    // "-" is no file on disk, so its size comes from the input already held.
    if (line.files.front() == "-")
        batch.front().size = input.size();
    walk.run(batch, jobcount(line.common), !line.quiet(), [&](std::size_t i) {
        const std::string& name = line.files[i];
        const bool fromstdin = name == "-";
        const bool stdoutput = line.tostdout(name);
        // Standard output goes before --output, and that before the default, which adds the suffix
        // to the whole name: "a.txt" is signed into "a.txt.rsg".
        const std::string sig = stdoutput ? std::string("-") : line.output ? *line.output : name + rsgsuffix;
        const auto started = std::chrono::steady_clock::now();
        wxString path, sigpath;
        // Standard input is reached through the held input's path, and datafile is skipped for it
        // because no file called "-" is meant. The first test that fails ends the file.
        if (!topath(fromstdin ? input.path() : name, path) || (!stdoutput && !topath(sig, sigpath)) ||
            (!fromstdin && !datafile(name)))
            return;
        // An output that may not be replaced is found out here, before time goes into hashing a
        // large file.
        if (!stdoutput) {
            if (const std::string refusal = outputrefusal(sig, line.force); !refusal.empty()) {
                clierror(escapedname(name) + ": " + refusal);
                return;
            }
        }
        // Each file is signed with its own copy, so that jobs running side by side do not work on
        // one key record.
        const std::unique_ptr<rsakey> mine = copyof(*key);
        LocalNum digest(8);
        const std::string notsigned = fill(tr(wxS("not signed")));
        FileMessages messages(name);
        // The returns leave the callback, not just the switch: succeeded[i] stays 0 and the file
        // counts as failed.
        switch (makesignature(path, *mine, digest)) {
        case SignResult::unhashed: messages.fail(fill(tr(wxS("could not be hashed; not signed"))), notsigned); return;
        case SignResult::untransformed: messages.fail(notsigned, notsigned); return;
        case SignResult::done: break;
        }
        if (stdoutput) {
            wxString digits;
            if (!todecimal(digest, digits)) {
                messages.fail(notsigned, notsigned);
                return;
            }
            tostdout = utf8(tr(wxS("rsg: ")) + digits);
        } else if (!writesig(sigpath, digest)) {
            messages.fail(notsigned, notsigned);
            return;
        }
        messages.release();
        // Told once the signature file's folder is synced.
        whenlasting(name, sig, [&, i, sig, started, fromstdin, stdoutput] {
            const std::string& name = line.files[i];
            if (!line.quiet() && !stdoutput)
                clioutput(fill(tr(wxS("signed: %s -> %s")), {escapedname(name), escapedname(sig)}) + "\n");
            if (line.verbose)
                verbosereport(name, fromstdin ? input.size() : filesize(name), sig,
                              stdoutput ? tostdout.size() : filesize(sig), "",
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            succeeded[i] = 1;
        });
    }, true);
    // The result is not looked at here: closestreams in main finds a failed write by the stream's
    // error mark and turns status 0 into 1.
    if (!tostdout.empty())
        std::fwrite(tostdout.data(), 1, tostdout.size(), stdout);
    // With three files of which the second was refused, `succeeded` is 1, 0, 1: two done, one
    // failed, status 1.
    const auto done = static_cast<std::size_t>(std::count(succeeded.begin(), succeeded.end(), 1));
    return walk.finish(done, succeeded.size() - done, done == succeeded.size() ? 0 : 1);
}

namespace {

// Reads a signature file and gives back the digits behind its label (see
// parsersg).
bool readrsg(const std::string& word, std::string& digits)
{
    // Comes first so that a folder is named as one, not as a file that cannot be opened.
    if (const std::string folder = folderproblem(word); !folder.empty()) {
        clierror(escapedname(word) + ": " + folder);
        return false;
    }
    std::string why;
    // Each failure only picks its reason and leaves the switch for the one message below; `digits`
    // is for use only after `done`.
    switch (readrsgfile(word, digits)) {
    case SignatureRead::done: return true;
    case SignatureRead::unopened:
        why = fill(tr(wxS("cannot open the signature file (missing, or not a regular file)")));
        break;
    case SignatureRead::lengthunknown: why = fill(tr(wxS("not a signature file (length unknown)"))); break;
    case SignatureRead::toolong: why = fill(tr(wxS("not a signature file (too long)"))); break;
    case SignatureRead::unreadable: why = fill(tr(wxS("cannot read the signature file"))); break;
    case SignatureRead::notsignature:
        why = fill(tr(wxS("not a signature file (expected 'rsg: ' and decimal digits)")));
        break;
    }
    clierror(escapedname(word) + ": " + why);
    return false;
}

} // namespace

// The words given are the signature files; the data files are found by taking off the suffix. A
// signature that does not match and a file that could not be checked are counted apart, but either
// makes the status 1.
int cliverify(const CliArgs& args)
{
    CommandLine line;
    const CommandSpec spec{.name = "verify", .passphrase = true, .verbose = true, .recursive = true,
                           .valued = {{"--key", wxTRANSLATE("a key file")}}};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* keyword = line.value("--key");
    if (!keyword) {
        clierror("verify: " + fill(tr(wxS("the option '--key KEY' is needed (ID.r_exp or ID.r_key_c3)"))));
        return 2;
    }
    FolderWalk walk(line, "verify", FileKind::rsasignature);
    if (line.files.empty())
        return walk.finish(0, 0, 0);
    bool usage = false;
    // `usage` tells apart the two ways to get no key: a wrongly given option ends with 2, a key
    // that could not be had with 1.
    const std::unique_ptr<rsakey> key = keyfrom("verify", *keyword, line.passphrase(), false, usage);
    if (!key)
        return usage ? 2 : 1;
    // Goes on after the warning, so the results that follow may include OK lines for a weak key.
    weakkeywarning(*keyword, *key, fill(tr(wxS("anyone may have made its signatures"))));

    enum Result : char { match, mismatch, error };
    // Starting from `error` lets each early return in the callback count as one without writing
    // anything.
    std::vector<Result> results(line.files.size(), error);
    std::vector<std::string> names;
    // "a.txt.rsg" becomes "a.txt". A word without the suffix is kept whole just to hold `names` in
    // step with line.files; the callback refuses it.
    for (const std::string& word : line.files)
        names.push_back(word.ends_with(rsgsuffix) ? word.substr(0, word.size() - rsgsuffix.size()) : word);
    // The batch is made from the data files, not from the signatures, since the data is what gets
    // hashed.
    walk.run(batchfiles(names), jobcount(line.common), false, [&](std::size_t i) {
        const std::string& word = line.files[i];
        // The second half refuses a bare ".rsg", which would leave an empty data file name.
        if (!word.ends_with(rsgsuffix) || word.size() == rsgsuffix.size()) {
            clierror(escapedname(word) + ": " + fill(tr(wxS("not a signature file name (FILE.rsg expected)"))));
            return;
        }
        const std::string& name = names[i];
        wxString datapath;
        std::string digits;
        const ScopedMessageSink named = messagesfor(name);
        // Stops at the first failure, so a signature that cannot be read is reported without
        // looking at its data file.
        if (!topath(name, datapath) || !readrsg(word, digits) || !datafile(name))
            return;
        // A signature that the key does not open is a FAILED result, not an
        // error: what the transform says about it is shown with --verbose.
        std::vector<wxString> said;
        const VerifyResult result = verifysignature(datapath, digits, *key, &said);
        // Unread data says nothing about the signature, so this stays an error and is not reported
        // as FAILED.
        if (result == VerifyResult::unhashed) {
            clierror(escapedname(name) + ": " + fill(tr(wxS("data file could not be hashed"))));
            return;
        }
        const bool same = result == VerifyResult::match;
        if (line.verbose)
            for (const wxString& text : said)
                clierror(escapedname(name) + ": " + foldmessage(text));
        // Quiet hides only the OK lines; a FAILED line is printed in any case.
        if (!same || !line.quiet())
            clioutput(escapedname(name) + ": " + (same ? "OK" : "FAILED") + "\n");
        results[i] = same ? match : mismatch;
    });
    // Of five signatures with one mismatch and one unreadable file, the warning says 1 of 5, and
    // walk.finish gets 3 matches, 2 others and status 1.
    const auto mismatches = static_cast<std::size_t>(std::count(results.begin(), results.end(), mismatch));
    const auto errors = static_cast<std::size_t>(std::count(results.begin(), results.end(), error));
    if (mismatches > 0)
        clierror(fill(tr(wxS("WARNING: %s of %s signatures did NOT verify")),
                      {std::to_string(mismatches), std::to_string(line.files.size())}));
    const std::size_t matches = line.files.size() - mismatches - errors;
    return walk.finish(matches, line.files.size() - matches, mismatches == 0 && errors == 0 ? 0 : 1);
}

// Either hands over to checklists, when --check is given, or prints one line per file. The other
// flags have a meaning only for lists and are refused without it.
int clidigest(const CliArgs& args)
{
    CommandLine line;
    const CommandSpec spec{.name = "digest", .verbose = true, .recursive = true, .standardinput = true,
                           .flags = {{"--check", "-c"}, {"--status", ""}, {"--ignore-missing", ""},
                                     {"--strict", ""}, {"--warn", "-w"}}};
    if (!parsecommand(args, spec, line))
        return 2;
    if (line.flag("--check") && line.recursive) {
        clierror("digest: " + tr(wxS("-r/--recursive is not for reading lists (--check)")).utf8_string());
        return 2;
    }
    if (line.flag("--check"))
        return checklists(line);
    // --check is among these flags too but cannot be set any more at this point, so the loop finds
    // only the ones that depend on it.
    for (const auto& [option, letter] : spec.flags)
        if (line.flag(option)) {
            clierror("digest: " + fill(tr(wxS("option '%s' is only for reading lists (--check)")), {option}));
            return 2;
        }
    FolderWalk walk(line, "digest", FileKind::other);
    if (line.files.empty())
        return walk.finish(0, 0, 0);
    HeldInput input; // clear text, held in memory only
    // Searched for after the walk has settled the list. The iterator is used again below for the
    // index in the batch, so line.files must not change in between.
    const auto dash = std::find(line.files.begin(), line.files.end(), std::string("-"));
    if (dash != line.files.end() && !input.read("digest", Held::clear))
        return 1;
    std::vector<char> succeeded(line.files.size(), 0);
    std::vector<BatchFile> batch = batchfiles(line.files);
    if (dash != line.files.end())
        batch[static_cast<std::size_t>(dash - line.files.begin())].size = input.size();
    walk.run(batch, jobcount(line.common), !line.quiet(), [&](std::size_t i) {
        const std::string& name = line.files[i];
        wxString path, digits;
        // The datafile test belongs to the second branch alone, as ?: binds more loosely than ||.
        // Standard input therefore needs only its path.
        if (name == "-" ? !topath(input.path(), path) : !topath(name, path) || !datafile(name))
            return;
        FileMessages messages(name);
        if (!hashtext(digits, path, 0)) {
            messages.fail(fill(tr(wxS("could not be hashed"))), "");
            return;
        }
        messages.release();
        // As sha256sum: an escaped name is marked by a backslash at the
        // start of the line.
        const std::string shown = escapedname(name);
        // From here `line` is the text being built and hides the command's options. The mark
        // belongs before the digits, so the one that escapedname puts before the name is cut off
        // again below: the line is a backslash, the digits, two spaces, then the escaped name.
        std::string line = needsescape(name) ? std::string(1, '\\') : std::string();
        line += utf8(digits);
        line += "  ";
        line += needsescape(name) ? shown.substr(1) : shown;
        line += '\n';
        // Handed over whole, not in pieces that another job's output could come between.
        clioutput(line);
        succeeded[i] = 1;
    });
    const auto done = static_cast<std::size_t>(std::count(succeeded.begin(), succeeded.end(), 1));
    return walk.finish(done, succeeded.size() - done, done == succeeded.size() ? 0 : 1);
}
