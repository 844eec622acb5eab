/*
 * Estimates how long a passphrase would take to guess, and draws and shows new ones. A weak
 * passphrase passes with a warning unless --require-strong turns that into a refusal. For a
 * generated one, generatedpassphrase fills the key and showgenerated then puts it before the user;
 * when either returns false, nothing may be enciphered under that key.
 */
#include "cli/strength.h"

#include <cstdio>
#include <unistd.h>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/passphrase.h"
#include "cli/text.h"
#include "files/process.h"
#include "passphrase/generate.h"
#include "passphrase/strength.h"
#include "report/messages.h"

bool passphraseallowed(const std::string& command, const std::string& key, const CommandLine& line)
{
    const PassphraseStrength strength =
        estimatestrength(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    if (!strength.weak())
        return true;
    const std::string time = guessingtime(strength.seconds).utf8_string();
    // Tested before quiet(), so -q hides the warning but not a refusal.
    if (line.flag(requirestrongflag.first)) {
        clierror(fill(tr(wxS("%s: refused (--require-strong): the passphrase could be guessed in about %s on one "
                             "machine; nothing is written")),
                      {command, time}));
        return false;
    }
    if (!line.quiet())
        clierror(fill(tr(wxS("%s: warning: the passphrase could be guessed in about %s on one machine "
                             "('quorvel-cli passphrase' makes one that holds; -q hides this warning)")),
                      {command, time}));
    return true;
}

bool generatedpassphrase(const std::string& command, std::string& key)
{
    const std::vector<std::string>* words = nullptr;
    wxString problem;
    if (!shippedwordlist(words, problem)) {
        clierror(command + ": " + problem.utf8_string());
        return false;
    }
    if (!drawwords(*words, 6, key)) {
        clierror(fill(tr(wxS("%s: the system's random source failed; no passphrase made")), {command}));
        return false;
    }
    return true;
}

bool showgenerated(const std::string& command, const std::string& key)
{
    if (standardclosed(STDERR_FILENO))
        return false; // there is nobody to show it to, nor to tell why
    clierror(fill(tr(wxS("%s: the passphrase, shown only this once (keep it; without it nothing deciphers): %s")),
                  {command, key}));
    // Buffered text may fail only when it is flushed, so success is not known before this. ferror
    // also catches a write that failed earlier and left nothing to flush.
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) {
        // Nobody saw it: nothing may be enciphered under it.
        return false;
    }
    return true;
}
