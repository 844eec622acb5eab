// quorvel-cli passphrase: a passphrase drawn from the system's random
// source, on standard output, and how long it holds, on standard error.
#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/passphrase.h"
#include "cli/text.h"
#include "passphrase/generate.h"
#include "passphrase/strength.h"
#include "report/messages.h"

namespace {

constexpr std::size_t defaultwords = 6;
// 16 words of 9 letters make 144 bytes, which leaves 55 of maxpassphrase's 199 for whatever stands
// between the words.
constexpr std::size_t mostwords = 16;                 // 16 words of up to 9 letters fit the key buffer
constexpr std::size_t mostcharacters = maxpassphrase; // as many as the key buffer holds

// A count from 1 to `most` in plain decimal.
bool count(const std::string& text, std::size_t most, std::size_t& value)
{
    // Four digits at most keep stoul far from overflow, so it cannot throw. Leading zeros count as
    // digits: "0012" gives 12, "00012" is refused.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::size_t n = std::stoul(text);
    if (n < 1 || n > most)
        return false;
    value = n;
    return true;
}

} // namespace

// Gives 2 for a mistake in the words, 1 when the word list or the random source fails, and 0 once
// the passphrase is out. Nothing goes to standard output before the drawing has succeeded.
int clipassphrase(const CliArgs& args)
{
    CommandLine line;
    const CommandSpec spec{.name = "passphrase",
                           .valued = {{"--words", wxTRANSLATE("a number of words")},
                                      {"--chars", wxTRANSLATE("a number of characters")}},
                           .files = false};
    if (!parsecommand(args, spec, line))
        return 2;
    const std::string* words = line.value("--words");
    const std::string* chars = line.value("--chars");
    if (words && chars) {
        clierror(fill(tr(wxS("passphrase: '--words' and '--chars' exclude each other"))));
        return 2;
    }
    // Stays at the default only when neither option is given: `count` either replaces it or fails,
    // and a failure ends the command. With --chars it counts characters, not words.
    std::size_t n = defaultwords;
    if (words && !count(*words, mostwords, n)) {
        clierror(fill(tr(wxS("passphrase: the number of words must be a whole number from 1 to %s, not '%s'")),
                      {std::to_string(mostwords), *words}));
        return 2;
    }
    if (chars && !count(*chars, mostcharacters, n)) {
        clierror(fill(tr(wxS("passphrase: the number of characters must be a whole number from 1 to %s, not '%s'")),
                      {std::to_string(mostcharacters), *chars}));
        return 2;
    }

    std::string pass;
    // The size of the set each draw is made from. It starts as the alphabet for --chars; the
    // branch for words replaces it with the length of the list, so that the strength below fits
    // what was really drawn.
    std::size_t choices = passphrasealphabetsize;
    bool drawn;
    if (chars) {
        drawn = drawcharacters(n, pass);
    } else {
        const std::vector<std::string>* list = nullptr;
        wxString problem;
        if (!shippedwordlist(list, problem)) {
            clierror("passphrase: " + problem.utf8_string());
            return 1;
        }
        choices = list->size();
        drawn = drawwords(*list, n, pass);
    }
    if (!drawn) {
        clierror(fill(tr(wxS("%s: the system's random source failed; no passphrase made")), {"passphrase"}));
        return 1;
    }
    // Reckoned from the number of draws and the choices for each, not from the text, so `pass` is
    // not needed for the report.
    const PassphraseStrength strength = strengthofbits(drawnbits(n, choices));
    clioutput(pass + "\n");
    // Wiped as soon as it is written out, since nothing below reads it.
    forgetpassphrase(pass);
    // --quiet drops only this report; the passphrase has been written by now. The report goes
    // through clierror, so a pipe reading standard output gets the passphrase line alone.
    if (!line.quiet()) {
        char bits[32];
        std::snprintf(bits, sizeof bits, "%.1f", strength.bits);
        const std::string time = guessingtime(strength.seconds).utf8_string();
        const std::string told =
            chars ? fill(tr(wxS("passphrase: %s characters, each one of %s: %s bits; one machine would need %s to "
                                "try them all")),
                         {std::to_string(n), std::to_string(choices), bits, time})
                  : fill(tr(wxS("passphrase: %s words, each one of %s: %s bits; one machine would need %s to try "
                                "them all")),
                         {std::to_string(n), std::to_string(choices), bits, time});
        clierror(told + (strength.weak() ? fill(tr(wxS(" (weak: under a year)"))) : std::string()));
    }
    return 0;
}
