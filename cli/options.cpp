/*
 * Turns the words after a command's name into a CommandLine, as far as the command's CommandSpec
 * allows them, and reports the first mistake through clierror. parsecommand goes over the words
 * once with an index that commonoption and its own helper move past separate values. Combinations
 * of options are judged only after that walk, so they do not depend on the order in which the
 * options were given. On a false result the CommandLine may be half filled and is not meant for
 * use. The name escaping at the end stands apart and keeps no state.
 */
#include "cli/options.h"

#include "cli/batch.h"
#include "cli/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/cipherfile.h"
#include "report/messages.h"

namespace {

// A positive count in plain decimal, nothing else.
bool positive(const std::string& text, int& value)
{
    // strtol alone would accept leading blanks, a sign and trailing letters, so the text must be
    // digits from end to end: "+8", " 8" and "8k" are refused here, while "08" passes and gives 8.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtol sets errno when the number does not fit a long but does not clear it on success, so a
    // value left by an earlier call would make a good count look bad.
    errno = 0;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || n < 1 || n > 4096)
        return false;
    // Written only after all tests, so that a refused text leaves the caller's count as it was.
    // The cast loses nothing, as n is at most 4096.
    value = static_cast<int>(n);
    return true;
}

} // namespace

// Each spelling only cuts the count out of its word; one check at the end judges it for all of
// them. With a separate value `i` is left on that value, not behind it, because the loop of the
// caller makes the last step.
int commonoption(const CliArgs& args, std::size_t& i, const std::string& command, CommonOptions& options,
                 bool quiet)
{
    const std::string& a = args[i];
    if (quiet && (a == "-q" || a == "--quiet")) {
        options.quiet = true;
        return 1;
    }
    std::string value;
    if (a == "-j" || a == "--jobs") {
        if (i + 1 == args.size()) {
            clierror(command + ": " + fill(tr(wxS("option '%s' needs a count of threads")), {a}));
            return -1;
        }
        value = args[++i];
    } else if (a.starts_with("--jobs=")) {
        value = a.substr(7);
    } else if (a.starts_with("-j") && a.size() > 2) {
        // "-j8" gives "8". Any longer word beginning with -j lands here, so "-j=8" gives "=8" and
        // is refused as a bad count, not as an unknown option.
        value = a.substr(2);
    } else {
        return 0;
    }
    if (!positive(value, options.jobs)) {
        clierror(command + ": " +
                 fill(tr(wxS("the count of threads must be a whole number from 1 to 4096, not '%s'")), {value}));
        return -1;
    }
    return 1;
}

int jobcount(const CommonOptions& options)
{
    // An accepted -j stores at least 1, so 0 can only mean that none was given.
    return options.jobs > 0 ? options.jobs : processorcount();
}

// Compares whole words, so "--key=x" and "-j4" give false: they carry their value themselves and
// the next word is not theirs. The list is separate from CommandSpec::valued; an option added
// there needs an entry here too.
bool takesvalue(const std::string& word)
{
    static const char* const valued[] = {"-o",    "--output", "--passphrase-file", "--passphrase-fd", "-j",
                                         "--jobs", "--key",   "--to",              "--id",            "--name",
                                         "--bits", "--out-dir", "--words", "--chars"};
    for (const char* v : valued)
        if (word == v)
            return true;
    return false;
}

bool parsecommand(const CliArgs& args, const CommandSpec& spec, CommandLine& line)
{
    const std::string& command = spec.name;
    const std::string passoption = "--passphrase-file", fdoption = "--passphrase-fd";
    bool optionsdone = false;
    // The value of --NAME VALUE or --NAME=VALUE at args[i] (also -o VALUE
    // for `shortname`); 0: not this option, 1: taken, -1: missing.
    const auto valueof = [&](std::size_t& i, const std::string& option, std::string& value,
                             const std::string& shortname = {}) {
        // Bound to the option word before `i` moves, so it goes on naming the option when args[i]
        // is already the value.
        const std::string& a = args[i];
        if (a == option || (!shortname.empty() && a == shortname)) {
            if (i + 1 == args.size())
                return -1;
            // The next word is taken whatever it looks like: "-o -f" makes "-f" the output name
            // and does not set force.
            value = args[++i];
            return 1;
        }
        if (a.starts_with(option + "=")) {
            // "--output=" gives 1 with an empty value, so the callers test for emptiness
            // themselves. Only the first '=' divides: "--output=a=b" gives "a=b".
            value = a.substr(option.size() + 1);
            return 1;
        }
        return 0;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The test for an empty word must stand before a[0]. Such a word counts as a file name,
        // and after "--" so does every word, even a second "--".
        if (optionsdone || a.empty() || a[0] != '-' || a == "-") {
            line.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsdone = true;
            continue;
        }
        if (spec.force && (a == "-f" || a == "--force")) {
            line.force = true;
            continue;
        }
        if (spec.verbose && (a == "-v" || a == "--verbose")) {
            line.verbose = true;
            continue;
        }
        // A flag without a one-letter name has "" there, which cannot match by accident: empty
        // words were taken as files above.
        if (const auto flag = std::find_if(spec.flags.begin(), spec.flags.end(),
                                           [&](const auto& f) { return a == f.first || a == f.second; });
            flag != spec.flags.end()) {
            // Stored by the long name whichever spelling was used, since CommandLine::flag looks
            // it up by that.
            line.flags.insert(flag->first);
            continue;
        }
        if (spec.remove && a == "--remove") {
            line.remove = true;
            continue;
        }
        if (spec.recursive && (a == "-r" || a == "--recursive")) {
            line.recursive = true;
            continue;
        }
        // On -1 the message has been given already, so nothing is added here.
        if (const int common = commonoption(args, i, command, line.common, spec.quiet); common != 0) {
            if (common < 0)
                return false;
            continue;
        }
        std::string value;
        if (spec.output) {
            const int got = valueof(i, "--output", value, "-o");
            if (got < 0 || (got > 0 && value.empty())) {
                // Cut at '=' so that the message names only the option: "--output=" is shown as
                // "--output". "-o" has no '=', find gives npos and the word stays whole.
                clierror(command + ": " + fill(tr(wxS("option '%s' needs a file name ('-' for standard output)")),
                                               {a.substr(0, a.find('='))}));
                return false;
            }
            if (got > 0) {
                line.output = value;
                continue;
            }
        }
        if (spec.passphrase) {
            int got = valueof(i, passoption, value);
            if (got < 0 || (got > 0 && value.empty())) {
                clierror(command + ": " + fill(tr(wxS("option '%s' needs a file name")), {passoption}));
                return false;
            }
            if (got > 0) {
                line.passphrasefile = value;
                continue;
            }
            got = valueof(i, fdoption, value);
            if (got != 0) {
                int fd = -1;
                // Nine digits at most, since 999999999 still fits an int and stoi then cannot
                // throw. Anything else leaves fd at -1, which is the mark of a bad value because 0
                // is a real descriptor.
                if (got > 0 && !value.empty() && value.size() <= 9 &&
                    value.find_first_not_of("0123456789") == std::string::npos)
                    fd = std::stoi(value);
                if (fd < 0) {
                    clierror(command + ": " +
                             (got > 0 ? fill(tr(wxS("option '%s' needs the number of an open file descriptor, not "
                                                    "'%s'")),
                                             {fdoption, value})
                                      : fill(tr(wxS("option '%s' needs the number of an open file descriptor")),
                                             {fdoption})));
                    return false;
                }
                line.passphrasefd = fd;
                continue;
            }
        }
        bool known = false;
        for (const auto& [option, what] : spec.valued) {
            const int got = valueof(i, option, value);
            if (got < 0 || (got > 0 && value.empty())) {
                clierror(command + ": " + fill(tr(wxS("option '%s' needs %s")), {option, fill(tr(wxString::FromUTF8(what)))}));
                return false;
            }
            if (got > 0) {
                // A repeated option overwrites its earlier value, so the last one counts.
                line.values[option] = value;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        clierror(command + ": " + fill(tr(wxS("unknown option '%s'")), {a}));
        return false;
    }
    if (spec.files && line.files.empty()) {
        if (command == "hide" || command == "unhide")
            clierror(command + ": " +
                     fill(tr(wxS("no files given; usage: quorvel-cli %s [--passphrase-file P] FILE...")), {command}));
        else
            clierror(command + ": " + fill(tr(wxS("no files given"))));
        return false;
    }
    if (!spec.files && !line.files.empty()) {
        clierror(command + ": " + fill(tr(wxS("takes no files ('%s')")), {line.files.front()}));
        return false;
    }
    if (line.passphrasefile && line.passphrasefd >= 0) {
        clierror(command + ": " + fill(tr(wxS("'%s' and '%s' exclude each other")), {passoption, fdoption}));
        return false;
    }
    if (line.output && line.recursive) {
        // Each file of a folder has an output of its own.
        clierror(command + ": " + tr(wxS("-o/--output and -r/--recursive exclude each other")).utf8_string());
        return false;
    }
    if (line.output && line.files.size() != 1) {
        clierror(command + ": " +
                 fill(tr(wxS("-o/--output takes exactly one FILE, not %s")), {std::to_string(line.files.size())}));
        return false;
    }
    if (line.output && line.remove) {
        clierror(command + ": " +
                 fill(tr(wxS("-o/--output and --remove exclude each other (--remove keeps to the usual names)"))));
        return false;
    }
    if (spec.standardinput) {
        // Only the name is compared, so a "-" given after "--" counts as standard input too; a
        // file of that name can be given as "./-".
        const auto dashes = std::count(line.files.begin(), line.files.end(), std::string("-"));
        if (dashes > 1) {
            clierror(command + ": " + fill(tr(wxS("'-' (standard input) can be read only once"))));
            return false;
        }
        if (dashes == 1 && spec.alone && line.files.size() > 1) {
            clierror(command + ": " + fill(tr(wxS("'-' (standard input) must be the only FILE"))));
            return false;
        }
        if (dashes == 1 && line.remove) {
            clierror(command + ": " + fill(tr(wxS("--remove does not take '-' (standard input)"))));
            return false;
        }
        // Descriptor 0 is standard input itself, so the passphrase and the data would be drawn
        // from the same stream.
        if (dashes == 1 && line.passphrasefd == 0) {
            clierror(command + ": " + fill(tr(wxS("standard input cannot give both the passphrase and the data"))));
            return false;
        }
    }
    showsmallfilewarning(line.verbose);
    return true;
}

bool needsescape(const std::string& name)
{
    return name.find_first_of("\\\n") != std::string::npos;
}

// The leading backslash marks the name as escaped. A name made of a, a backslash and b becomes
// \a\\b; a name with neither character comes back unchanged and without the mark.
std::string escapedname(const std::string& name)
{
    if (!needsescape(name))
        return name;
    std::string out = "\\";
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
