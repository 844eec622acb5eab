#include "cli/strength.h"

#include <cstdio>
#include <unistd.h>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/passphrase.h"
#include "files/process.h"
#include "passphrase/generate.h"
#include "passphrase/strength.h"
#include "report/messages.h"

namespace {

std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

} // namespace

bool passphraseallowed(const std::string& command, const std::string& key, const CommandLine& line)
{
    const PassphraseStrength strength =
        estimatestrength(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    if (!strength.weak())
        return true;
    const std::string time = utf8(guessingtime(strength.seconds));
    if (line.flag(requirestrongflag.first)) {
        clierror(command + utf8(tr(wxS(": refused (--require-strong): the passphrase could be guessed in about "))) +
                 time + utf8(tr(wxS(" on one machine; nothing is written"))));
        return false;
    }
    if (!line.quiet())
        clierror(command + utf8(tr(wxS(": warning: the passphrase could be guessed in about "))) + time +
                 utf8(tr(wxS(" on one machine ('quorvel-cli passphrase' makes one that holds; -q hides "
                             "this warning)"))));
    return true;
}

bool generatedpassphrase(const std::string& command, std::string& key)
{
    const std::vector<std::string>* words = nullptr;
    wxString problem;
    if (!shippedwordlist(words, problem)) {
        clierror(command + ": " + utf8(problem));
        return false;
    }
    if (!drawwords(*words, 6, key)) {
        clierror(command + utf8(tr(wxS(": the system's random source failed; no passphrase made"))));
        return false;
    }
    return true;
}

bool showgenerated(const std::string& command, const std::string& key)
{
    if (standardclosed(STDERR_FILENO))
        return false; // there is nobody to show it to, nor to tell why
    clierror(command + utf8(tr(wxS(": the passphrase, shown only this once (keep it; without it nothing "
                                   "deciphers): "))) + key);
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) {
        // Nobody saw it: nothing may be enciphered under it.
        return false;
    }
    return true;
}
