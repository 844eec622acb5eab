// quorvel-cli passphrase: a passphrase drawn from the system's random
// source, on standard output, and how long it holds, on standard error.
#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "passphrase/generate.h"
#include "passphrase/strength.h"
#include "report/messages.h"

namespace {

constexpr std::size_t defaultwords = 6;
constexpr std::size_t mostwords = 16;                 // 16 words of up to 9 letters fit the key buffer
constexpr std::size_t mostcharacters = maxpassphrase; // as many as the key buffer holds

std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

// A count from 1 to `most` in plain decimal.
bool count(const std::string& text, std::size_t most, std::size_t& value)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::size_t n = std::stoul(text);
    if (n < 1 || n > most)
        return false;
    value = n;
    return true;
}

} // namespace

int clipassphrase(const CliArgs& args)
{
    CommandLine line;
    const CommandSpec spec{.name = "passphrase",
                           .valued = {{"--words", "a number of words"}, {"--chars", "a number of characters"}},
                           .files = false};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* words = line.value("--words");
    const std::string* chars = line.value("--chars");
    if (words && chars) {
        clierror(utf8(tr(wxS("passphrase: '--words' and '--chars' exclude each other"))));
        return 2;
    }
    std::size_t n = defaultwords;
    if (words && !count(*words, mostwords, n)) {
        clierror(utf8(tr(wxS("passphrase: the number of words must be a whole number from 1 to "))) +
                 std::to_string(mostwords) + utf8(tr(wxS(", not '"))) + *words + "'");
        return 2;
    }
    if (chars && !count(*chars, mostcharacters, n)) {
        clierror(utf8(tr(wxS("passphrase: the number of characters must be a whole number from 1 to "))) +
                 std::to_string(mostcharacters) + utf8(tr(wxS(", not '"))) + *chars + "'");
        return 2;
    }

    std::string pass;
    std::size_t choices = passphrasealphabetsize;
    bool drawn;
    if (chars) {
        drawn = drawcharacters(n, pass);
    } else {
        const std::vector<std::string>* list = nullptr;
        wxString problem;
        if (!shippedwordlist(list, problem)) {
            clierror("passphrase: " + utf8(problem));
            return 1;
        }
        choices = list->size();
        drawn = drawwords(*list, n, pass);
    }
    if (!drawn) {
        clierror(utf8(tr(wxS("passphrase: the system's random source failed; no passphrase made"))));
        return 1;
    }
    const PassphraseStrength strength = strengthofbits(drawnbits(n, choices));
    clioutput(pass + "\n");
    forgetpassphrase(pass);
    if (!line.quiet()) {
        char bits[32];
        std::snprintf(bits, sizeof bits, "%.1f", strength.bits);
        clierror(utf8(tr(wxS("passphrase: "))) + std::to_string(n) +
                 utf8(chars ? tr(wxS(" characters, each one of ")) : tr(wxS(" words, each one of "))) +
                 std::to_string(choices) + ": " + bits + utf8(tr(wxS(" bits; one machine would need "))) +
                 utf8(guessingtime(strength.seconds)) + utf8(tr(wxS(" to try them all"))) +
                 utf8(strength.weak() ? tr(wxS(" (weak: under a year)")) : wxString()));
    }
    return 0;
}
