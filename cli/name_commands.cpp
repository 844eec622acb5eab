// quorvel-cli hide and unhide: file names enciphered under a passphrase and
// given back. Every name is looked at first, and only when each of them can
// come back as it is does anything get renamed.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "cli/text.h"
#include "cli/strength.h"
#include "longnumber/longnumber.h"
#include "publickey/filename.h"
#include "report/messages.h"

namespace {

// Renames files in two passes. `run` turns the passphrase into one number used as the key, then
// has `problem` plan each rename and uses `placeof` to see whether two files would end at one
// place. A single refusal in that first pass ends the command with nothing renamed. The second
// pass carries out the stored plans in the order given, and a failure there does not stop the
// files after it.
std::string text(const wxString& s)
{
    return s.utf8_string();
}

// Where a new name will be, to see two files aimed at one name.
std::string placeof(const std::string& word, const wxString& newname)
{
    const std::size_t slash = word.find_last_of('/');
    // "b.txt" gives ".", "/b.txt" gives "/", and "a/b.txt" gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : word.substr(0, slash);
    struct stat st;
    // Without the folder's identity the word itself has to do, which still shows the same word
    // given twice.
    if (stat(folder.c_str(), &st) != 0)
        return word;
    // Device and inode name the folder however it was written, so "x/a" and "./x/a" come out as
    // one place.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + text(newname);
}

// Why the file `word` cannot be renamed as asked, or an empty text with
// `plan` filled in. The library's own reasons reach standard error through
// the message sink.
std::string problem(const std::string& word, bool hide, const longnumber& key, RenamePlan& plan)
{
    const wxString path = wxString::FromUTF8(word);
    // FromUTF8 gives an empty text for invalid bytes, and the way back must reproduce the word
    // exactly. A zero byte is refused since it would end the name early in system calls.
    if (word.find('\0') != std::string::npos || path.empty() || text(path) != word) {
        plan.path = path;
        return fill(tr(wxS("the name is not valid UTF-8 text, so it cannot be hidden and come back")));
    }
    plan = planrename(path, hide, key);
    switch (plan.refusal) {
    case RenameRefusal::none: return {};
    case RenameRefusal::missing: return systemerror(plan.error);
    case RenameRefusal::cannothide: return fill(tr(wxS("cannot be hidden; nothing is renamed")));
    case RenameRefusal::wouldnotcomeback:
        return fill(tr(wxS("would come back as '%s'; nothing is renamed")), {text(plan.back)});
    case RenameRefusal::toolong:
        return fill(tr(wxS("its hidden name would have %s characters, more than a file name may (%s); nothing is "
                           "renamed")),
                    {std::to_string(plan.newname.length()), std::to_string(NAME_MAX)});
    case RenameRefusal::nothidden:
        return fill(tr(wxS("not a hidden name (those are made of the digits 0-9 and a-f); nothing is renamed")));
    case RenameRefusal::cannotreveal: return fill(tr(wxS("cannot be deciphered; nothing is renamed")));
    case RenameRefusal::noname:
        return fill(tr(wxS("its hidden name gives no file name ('%s'); nothing is renamed")), {text(plan.newname)});
    case RenameRefusal::otherkey:
        return fill(tr(wxS("not hidden under this passphrase (its clear name would not hide to it again); nothing is "
                           "renamed")));
    case RenameRefusal::exists: return fill(tr(wxS("'%s' exists already; nothing is renamed")), {text(plan.newpath)});
    }
    return {};
}

// Serves both directions. Wrong usage gives 2; a refusal or a failed rename gives 1.
int run(const CliArgs& args, bool hide)
{
    const std::string command = hide ? "hide" : "unhide";
    CommandLine request;
    CommandSpec spec{.name = command, .passphrase = true};
    if (hide)
        spec.flags = {requirestrongflag};
    if (!parsecommand(args, spec, request))
        return 2;
    std::string passphrase;
    if (!obtainpassphrase(request.passphrase(), hide, passphrase))
        return 1;
    if (hide && !passphraseallowed(command, passphrase, request)) {
        forgetpassphrase(passphrase);
        return 1;
    }
    // The passphrase's bytes are read as one long number, which is all that the later steps need;
    // the text can be wiped right after.
    LocalNum key;
    frombytes(key, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
              static_cast<std::uint32_t>(passphrase.size()));
    forgetpassphrase(passphrase);

    std::vector<std::string> words;
    std::vector<RenamePlan> plans;
    std::set<std::string> places;
    bool refused = false;
    // Goes on after a refusal, so that one run tells the problems of all the files.
    for (const std::string& word : request.files) {
        RenamePlan plan;
        FileMessages messages(word);
        std::string why = problem(word, hide, key, plan);
        // Only names without a problem enter the set. If "a" and "./a" are given, the second
        // insert finds the place taken and the file is refused, before the first rename could take
        // it away.
        if (why.empty() && !places.insert(placeof(word, plan.newname)).second)
            why = fill(tr(wxS("another file given would get the same name; nothing is renamed")));
        if (!why.empty()) {
            // The library said why it could not: the command adds only what follows.
            const bool cannot = plan.refusal == RenameRefusal::cannothide || plan.refusal == RenameRefusal::cannotreveal;
            messages.fail(why, cannot ? fill(tr(wxS("nothing is renamed"))) : why);
            refused = true;
        }
        words.push_back(word);
        plans.push_back(std::move(plan));
    }
    // The last point at which nothing has been changed on disk.
    if (refused)
        return 1;

    bool allok = true;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const RenamePlan& plan = plans[i];
        const std::string& word = words[i];
        bool ok;
        if (hide) {
            const ScopedMessageSink named = messagesfor(word);
            ok = ciphname(plan.path, key);
        } else {
            // deciphname shows the clear name it found; here it is printed
            // below as the outcome instead.
            const ScopedMessageSink named = messagesfor(word);
            // Fetched before the filter is put in place: asked for later it would be the filter
            // itself, which would then call itself without end.
            const MessageSink tofile = currentmessagesink();
            bool shown = false;
            const ScopedMessageSink filter([&](const wxString& caption, const wxString& said) {
                // Swallows the clear name once; anything else, even the same text a second time,
                // is passed on.
                if (!shown && said == plan.newname) {
                    shown = true;
                    return;
                }
                tofile(caption, said);
            });
            ok = deciphname(plan.path, key);
        }
        if (ok && !request.quiet())
            clioutput(escapedname(word) + " -> " + escapedname(text(plan.newpath)) + "\n");
        // One failure is remembered to the end, though later files may succeed.
        allok = allok && ok;
    }
    return allok ? 0 : 1;
}

} // namespace

// The command table in main takes functions with the arguments alone, so the direction is fixed
// here and in cliunhide.
int clihide(const CliArgs& args)
{
    return run(args, true);
}

int cliunhide(const CliArgs& args)
{
    return run(args, false);
}
