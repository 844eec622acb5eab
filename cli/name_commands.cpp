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
#include "longnumber/longnumber.h"
#include "publickey/filename.h"
#include "report/messages.h"

namespace {

// One file's renaming, worked out before anything is renamed.
struct Plan {
    std::string word;   // as given
    wxString path;      // the same as text
    wxString newname;   // its name afterwards
    wxString newpath;
};

std::string text(const wxString& s)
{
    return s.utf8_string();
}

// The name a path ends in.
std::string lastname(const std::string& word)
{
    const std::size_t slash = word.find_last_of('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

// Where a new name will be, to see two files aimed at one name.
std::string placeof(const std::string& word, const wxString& newname)
{
    const std::size_t slash = word.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : word.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return word;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + text(newname);
}

// Why the file `word` cannot be renamed as asked, or an empty text with
// `plan` filled in. The library's own reasons reach standard error through
// the message sink.
std::string problem(const std::string& word, bool hide, const longnumber& key, Plan& plan)
{
    plan.word = word;
    plan.path = wxString::FromUTF8(word);
    if (word.find('\0') != std::string::npos || plan.path.empty() || text(plan.path) != word)
        return "the name is not valid UTF-8 text, so it cannot be hidden and come back";
    struct stat st;
    if (lstat(word.c_str(), &st) != 0)
        return std::strerror(errno);

    const std::string name = lastname(word);
    wxString back;
    if (hide) {
        if (!hidename(plan.path, key, plan.newname))
            return "cannot be hidden; nothing is renamed";
        if (!revealname(besidepath(plan.path, plan.newname), key, back) || text(back) != name)
            return "would come back as '" + text(back) + "'; nothing is renamed";
        if (plan.newname.length() > NAME_MAX)
            return "its hidden name would have " + std::to_string(plan.newname.length()) +
                   " characters, more than a file name may (" + std::to_string(NAME_MAX) + "); nothing is renamed";
    } else {
        if (name.empty() || name.find_first_not_of("0123456789abcdef") != std::string::npos)
            return "not a hidden name (those are made of the digits 0-9 and a-f); nothing is renamed";
        if (!revealname(plan.path, key, plan.newname))
            return "cannot be deciphered; nothing is renamed";
        if (!plainname(plan.newname))
            return "its hidden name gives no file name ('" + text(plan.newname) + "'); nothing is renamed";
        if (!hidename(besidepath(plan.path, plan.newname), key, back) || text(back) != name)
            return "not hidden under this passphrase (its clear name would not hide to it again); "
                   "nothing is renamed";
    }
    plan.newpath = besidepath(plan.path, plan.newname);
    if (lstat(text(plan.newpath).c_str(), &st) == 0)
        return "'" + text(plan.newpath) + "' exists already; nothing is renamed";
    return {};
}

int run(const CliArgs& args, bool hide)
{
    const std::string command = hide ? "hide" : "unhide";
    CommandLine request;
    if (!parsecommand(args, {.name = command, .passphrase = true}, request))
        return 2;
    std::string passphrase;
    if (!obtainpassphrase(request.passphrase(), hide, passphrase))
        return 1;
    LocalNum key;
    frombytes(key, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
              static_cast<std::uint32_t>(passphrase.size()));
    forgetpassphrase(passphrase);

    std::vector<Plan> plans;
    std::set<std::string> places;
    bool refused = false;
    for (const std::string& word : request.files) {
        Plan plan;
        FileMessages messages(word);
        std::string why = problem(word, hide, key, plan);
        if (why.empty() && !places.insert(placeof(word, plan.newname)).second)
            why = "another file given would get the same name; nothing is renamed";
        if (!why.empty()) {
            // The library said why it could not: the command adds only what follows.
            messages.fail(why, why.starts_with("cannot be") ? "nothing is renamed" : why);
            refused = true;
        }
        plans.push_back(std::move(plan));
    }
    if (refused)
        return 1;

    bool allok = true;
    for (const Plan& plan : plans) {
        bool ok;
        if (hide) {
            const ScopedMessageSink named = messagesfor(plan.word);
            ok = ciphname(plan.path, key);
        } else {
            // deciphname shows the clear name it found; here it is printed
            // below as the outcome instead.
            const ScopedMessageSink named = messagesfor(plan.word);
            const MessageSink tofile = currentmessagesink();
            bool shown = false;
            const ScopedMessageSink filter([&](const wxString& caption, const wxString& said) {
                if (!shown && said == plan.newname) {
                    shown = true;
                    return;
                }
                tofile(caption, said);
            });
            ok = deciphname(plan.path, key);
        }
        if (ok && !request.quiet())
            clioutput(escapedname(plan.word) + " -> " + escapedname(text(plan.newpath)) + "\n");
        allok = allok && ok;
    }
    return allok ? 0 : 1;
}

} // namespace

int clihide(const CliArgs& args)
{
    return run(args, true);
}

int cliunhide(const CliArgs& args)
{
    return run(args, false);
}
