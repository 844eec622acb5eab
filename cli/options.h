// The options of quorvel-cli's commands, parsed in one place: those every
// command takes alike (how many files and blocks are worked on at once,
// whether a progress line is shown), and the others with the same spelling
// wherever a command takes them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/passphrase.h"

struct CommonOptions {
    int jobs = 0;       // -j/--jobs: the most threads at work; 0 means one per processor
    bool quiet = false; // -q/--quiet: no progress line
};

// Looks at args[i]: -j N, -jN, --jobs N, --jobs=N, and with `quiet` also -q
// or --quiet. Gives 1 when it was one of these (with `i` moved past a
// separate value), 0 when it was not, and -1 after saying what is wrong (a
// missing or bad count).
int commonoption(const CliArgs& args, std::size_t& i, const std::string& command, CommonOptions& options,
                 bool quiet = true);

// The thread count that -j asks for, or the processors without it.
int jobcount(const CommonOptions& options);

// ---- The words of a command with options of its own ----

// What a command takes besides the common options. Every command spells an
// option alike: --passphrase-file PATH (or =PATH), --passphrase-fd N,
// -o/--output PATH, -f/--force, -v/--verbose, --remove, -r/--recursive, and
// options with a value as --NAME VALUE or --NAME=VALUE.
struct CommandSpec {
    std::string name;
    bool passphrase = false;  // --passphrase-file, --passphrase-fd
    bool force = false;       // -f/--force
    bool verbose = false;     // -v/--verbose
    bool remove = false;      // --remove
    bool recursive = false;   // -r/--recursive: folders as FILEs (cli/walk.h)
    bool quiet = true;        // -q/--quiet among the common options
    bool output = false;      // -o/--output, for exactly one FILE
    // '-' as a FILE is standard input (at most once); with `alone` it must
    // be the only FILE (its output goes to standard output).
    bool standardinput = false;
    bool alone = false;
    // The options with a value, each with what the value is ("a key file",
    // marked with wxTRANSLATE: it is translated where the message is made),
    // for the message when it is missing.
    std::vector<std::pair<std::string, std::string>> valued = {};
    // Options of the command's own without a value, each by its long name
    // with its one-letter name or "" (--check and -c).
    std::vector<std::pair<std::string, std::string>> flags = {};
    bool files = true;        // FILE... expected (at least one)
};

struct CommandLine {
    std::optional<std::string> passphrasefile;
    int passphrasefd = -1;
    std::optional<std::string> output; // -o: a name, or "-" for standard output
    bool force = false;
    bool verbose = false;
    bool remove = false;
    bool recursive = false;
    CommonOptions common;
    std::map<std::string, std::string> values; // by option name, e.g. "--key"
    std::set<std::string> flags;               // by long name, e.g. "--check"
    std::vector<std::string> files;

    const std::string* value(const std::string& option) const
    {
        const auto it = values.find(option);
        return it == values.end() ? nullptr : &it->second;
    }
    bool flag(const std::string& option) const { return flags.contains(option); }
    bool quiet() const { return common.quiet; }
    // Where the passphrase comes from.
    PassphraseFrom passphrase() const { return {passphrasefile, passphrasefd}; }
    // Whether the output of `file` goes to standard output: -o -, or the
    // input '-' without -o.
    bool tostdout(const std::string& file) const
    {
        return output ? *output == "-" : file == "-";
    }
};

// Whether the option word `word` takes the next word as its value (-o,
// --key, -j, ...), for telling values from options.
bool takesvalue(const std::string& word);

// Sorts the words into `line` ("--" ends the options; "-" is a file). False
// after saying what is wrong: an unknown option, a missing or empty value,
// no files where some are needed, files where none are taken, -o with more
// than one FILE, with --remove or with -r, both passphrase options, '-' twice (or
// beside other files where it must be alone), and standard input asked for
// both the passphrase and the data.
bool parsecommand(const CliArgs& args, const CommandSpec& spec, CommandLine& line);

// A name as sha256sum prints it: one holding a backslash or a line end gets
// a leading backslash and those two written as "\\\\" and "\\n", so that every
// result stays on one line and cannot pass for another file's.
std::string escapedname(const std::string& name);

// Whether `name` needs that escape.
bool needsescape(const std::string& name);
