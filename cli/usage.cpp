#include "cli/usage.h"

#include <cstdio>
#include <map>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "report/messages.h"

namespace {

// The overview up to the passphrase command, and on after it.
const char* const overviewstart =
    "Usage: quorvel-cli COMMAND [OPTIONS] FILE...\n"
    "       quorvel-cli help [COMMAND]   (or COMMAND --help: that command's usage)\n"
    "\n"
    "Commands:\n"
    "  encipher [OPTIONS] FILE...      write FILE_c3, enciphered under a passphrase\n"
    "  decipher [OPTIONS] FILE_c3...   write FILE, the deciphered FILE_c3\n"
    "  hash [OPTIONS] FILE...          write (or replace) the signature file FILE.sig\n"
    "  check [OPTIONS] FILE.sig...     recompute each digest and say OK or FAILED\n"
    "  hide [OPTIONS] FILE...          rename FILE to its name enciphered under a\n"
    "                                  passphrase (a name ending in '.' or with\n"
    "                                  characters above U+00FF is refused)\n"
    "  unhide [OPTIONS] FILE...        give hidden names back their clear names\n"
    "  digest [OPTIONS] FILE...        print each file's two-round digest and name\n"
    "  digest --check [OPTIONS] LIST...\n"
    "                                  read digest's lines from each LIST and say OK\n"
    "                                  or FAILED for each file listed\n"
    "  selftest                        check the cipher, digest, key sets and\n"
    "                                  arithmetic of this build against known answers\n";
// The overview from the public keys to the options of passphrases.
const char* const overviewkeys =
    "\n"
    "Public keys:\n"
    "  keygen --id ID [--name NAME] [--bits N] [--out-dir DIR]\n"
    "                                  make a key pair: the public key ID.r_exp and\n"
    "                                  the key set ID.r_key_c3 (under a passphrase);\n"
    "                                  N from 1024 to 8192 bits, 3072 by default\n"
    "  sign --key ID.r_key_c3 FILE...  write the signature FILE.rsg\n"
    "  verify --key KEY FILE.rsg...    check each signature against its FILE and say\n"
    "                                  OK or FAILED; KEY is ID.r_exp or ID.r_key_c3\n"
    "  rsa-encipher --to KEY FILE...   write FILE_rsa, enciphered for the holder of\n"
    "                                  KEY (ID.r_exp, or your own ID.r_key_c3)\n"
    "  rsa-decipher --key ID.r_key_c3 FILE_rsa...\n"
    "                                  write FILE_p, the deciphered FILE_rsa\n"
    "\n"
    "Options (each command takes those that fit it; see COMMAND --help):\n"
    "  -o, --output PATH       write the output of the one FILE to PATH instead of\n"
    "                          its usual name; '-' is standard output (encipher,\n"
    "                          decipher, hash, sign, rsa-encipher, rsa-decipher)\n"
    "  --passphrase-file PATH  read the passphrase from PATH (up to its first line\n"
    "                          end); without it, it is asked on the terminal\n"
    "  --passphrase-fd N       read the passphrase from the open file descriptor N\n"
    "  -f, --force             replace an existing output file (never a link, a\n"
    "                          folder or a write-protected file)\n"
    "  --remove                encipher, decipher: remove the source once its\n"
    "                          counterpart is safely on disk\n"
    ;
// The overview after the options of passphrases.
const char* const overviewend =
    "  -q, --quiet             print errors only: no progress line, no lines on\n"
    "                          what was written, no OK lines (FAILED ones stay)\n"
    "  -v, --verbose           also print on standard error what was read and\n"
    "                          written, the integrity tag of a deciphered file and\n"
    "                          the time taken; verify: why a signature failed\n"
    "  -j, --jobs N            use at most N threads (default: one per processor):\n"
    "                          several files are worked on at once, and a large file\n"
    "                          is deciphered on several threads; -j 1 does one thing\n"
    "                          at a time; results are printed in the files' order\n"
    "  -h, --help              show this help (after a command: its usage) and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "A FILE of '-' is standard input; its output then goes to standard output\n"
    "unless -o names a file (check -: the names of signature files, one a line).\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage\n"
    "error.\n";

std::string said(const wxString& translated)
{
    return translated.utf8_string();
}

const std::string& overview()
{
    static const std::string text =
        overviewstart +
        said(tr(wxS("  passphrase [--words N | --chars N]\n"
                    "                                  print a passphrase drawn at random (6 words of\n"
                    "                                  7776 by default) and how long it holds\n"))) +
        overviewkeys +
        said(tr(wxS("  --require-strong        encipher, keygen, hide: refuse a passphrase that one\n"
                    "                          machine guesses in under a year (without it such a\n"
                    "                          passphrase gets a warning, which -q hides)\n"
                    "  --generate              encipher: make a passphrase of 6 random words, show\n"
                    "                          it once on standard error and encipher under it\n"))) +
        overviewend;
    return text;
}

// One option line of a command's usage: its spelling and what it does, the
// text's own line ends continued under the text's column.
struct Option {
    const char* spelling;
    std::string text;
};

std::string optionlines(const std::vector<Option>& options)
{
    constexpr std::size_t column = 26;
    std::string out;
    for (const Option& o : options) {
        std::string line = std::string("  ") + o.spelling;
        if (line.size() + 2 > column) {
            out += line + "\n";
            line.clear();
        }
        line.resize(column, ' ');
        for (const char c : o.text) {
            line += c;
            if (c == '\n')
                line += std::string(column, ' ');
        }
        out += line + "\n";
    }
    return out;
}

Option output(const std::string& name)
{
    return {"-o, --output PATH", "write to PATH instead of " + name + " (one FILE only);\n'-' is standard output"};
}

const Option force = {"-f, --force", "replace an existing output file"};
const Option passfile = {"--passphrase-file PATH", "read the passphrase from PATH (up to its\nfirst line end)"};
const Option passfd = {"--passphrase-fd N", "read the passphrase from file descriptor N"};
const Option jobs = {"-j, --jobs N", "use at most N threads"};
const Option quiet = {"-q, --quiet", "print errors only"};
const Option verbose = {"-v, --verbose", "also print what was read and written and\nthe time taken"};
const Option help = {"-h, --help", "show this help and exit"};

Option requirestrong()
{
    return {"--require-strong", said(tr(wxS("refuse a passphrase that one machine guesses\nin under a year")))};
}

struct Usage {
    std::string synopsis; // after "quorvel-cli "
    std::string what;
    std::vector<Option> options;
    std::string notes = {};
};

const std::map<std::string, Usage>& usages()
{
    static const std::string stdinnote =
        "FILE '-' reads standard input; its output then goes to standard output\n"
        "unless -o names a file.\n";
    static const std::string asked =
        "Without a passphrase option the passphrase is asked on the terminal.\n";
    static const std::map<std::string, Usage> table = {
        {"encipher",
         {"encipher [OPTIONS] FILE...", "Encipher each FILE under a passphrase into FILE_c3.",
          {output("FILE_c3"), force, {"--remove", "remove FILE once FILE_c3 is on disk"}, passfile, passfd,
           requirestrong(),
           {"--generate", said(tr(wxS("make a passphrase of 6 random words, show it\nonce on standard error, "
                                      "encipher under it")))},
           jobs, quiet, verbose, help},
          stdinnote + "Standard output is never a terminal for the enciphered data.\n" +
              "Without a passphrase option the passphrase is asked on the terminal, twice.\n" +
              said(tr(wxS("A passphrase that one machine guesses in under a year gets a warning\n"
                          "(none with -q), or with --require-strong is refused.\n")))}},
        {"decipher",
         {"decipher [OPTIONS] FILE_c3...", "Decipher each FILE_c3 into FILE.",
          {output("FILE"), force, {"--remove", "remove FILE_c3 once FILE is on disk"}, passfile, passfd, jobs,
           quiet,
           {"-v, --verbose", "also print what was read and written, the\nintegrity tag and the time taken"}, help},
          stdinnote + "Nothing is written, to a file or standard output, unless all of the file\n"
                      "deciphered and its integrity tag (where it has one) matched.\n" +
              asked}},
        {"hash",
         {"hash [OPTIONS] FILE...", "Write the signature file FILE.sig (replaced when it exists).",
          {output("FILE.sig"), {"-f, --force", "replace an existing file named by -o"}, jobs, quiet, verbose, help},
          "FILE '-' reads standard input; the signature text then goes to standard\n"
          "output unless -o names a file.\n"}},
        {"check",
         {"check [OPTIONS] FILE.sig...", "Recompute the digest of each FILE and say OK or FAILED.",
          {jobs, {"-q, --quiet", "print no OK lines (FAILED lines and errors\nstay)"},
           {"-v, --verbose", "also show that a small file was padded"}, help},
          "FILE.sig '-' reads the names of signature files from standard input,\n"
          "one a line. A FILE that cannot be read is FAILED as well.\n"}},
        {"hide",
         {"hide [OPTIONS] FILE...", "Rename each FILE to its name enciphered under a passphrase.",
          {passfile, passfd, requirestrong(), {"-q, --quiet", "print errors only (not the new names)"}, help},
          "Every name is looked at first; nothing is renamed unless all can be.\n"
          "Without a passphrase option the passphrase is asked on the terminal, twice.\n" +
              said(tr(wxS("A passphrase that one machine guesses in under a year gets a warning\n"
                          "(none with -q), or with --require-strong is refused.\n")))}},
        {"unhide",
         {"unhide [OPTIONS] FILE...", "Give each hidden FILE back its clear name.",
          {passfile, passfd, {"-q, --quiet", "print errors only (not the new names)"}, help},
          "Every name is looked at first; nothing is renamed unless all can be.\n" + asked}},
        {"digest",
         {"digest [OPTIONS] FILE...\n   or: quorvel-cli digest --check [OPTIONS] LIST...",
          "Print each FILE's two-round digest and its name; with --check, read such\n"
          "lines from each LIST, compute each listed file's digest again and say OK or\n"
          "FAILED.",
          {{"-c, --check", "read the lines of each LIST and check them"}, jobs,
           {"-q, --quiet", "show no progress line; with --check, print\nno OK lines (FAILED lines and errors stay)"},
           {"--status", "with --check: print nothing, the exit status\nsays it all"},
           {"--ignore-missing", "with --check: say nothing of a listed file\nthat does not exist"},
           {"--strict", "with --check: a line that is not a digest\nline makes the exit status 1"},
           {"-w, --warn", "with --check: name each line that is not a\ndigest line"},
           help},
          "FILE (or LIST) '-' reads standard input. With --check the exit status is 0\n"
          "only when every listed file was read and matched.\n"}},
        {"keygen",
         {"keygen --id ID [OPTIONS]", "Make a key pair: the public key ID.r_exp and the key set ID.r_key_c3.",
          {{"--id ID", "the key's identifier, also its files' name"},
           {"--name NAME", "the holder's name, stored beside the id"},
           {"--bits N", "the modulus's size, 1024 to 8192 (3072)"},
           {"--out-dir DIR", "write both files into DIR (.)"},
           force, passfile, passfd, requirestrong(), {"-q, --quiet", "print errors only"}, help},
          "The key set is enciphered under the passphrase, asked twice on the terminal\n"
          "without a passphrase option.\n" +
              said(tr(wxS("A passphrase that one machine guesses in under a year gets a warning\n"
                          "(none with -q), or with --require-strong is refused.\n")))}},
        {"sign",
         {"sign --key ID.r_key_c3 [OPTIONS] FILE...", "Write the signature FILE.rsg of each FILE.",
          {{"--key ID.r_key_c3", "the key set to sign with"}, output("FILE.rsg"), force, passfile, passfd, jobs,
           quiet, verbose, help},
          stdinnote + "The key set's passphrase is asked on the terminal without a passphrase\n"
                      "option.\n"}},
        {"verify",
         {"verify --key KEY [OPTIONS] FILE.rsg...",
          "Check each signature FILE.rsg against its FILE and say OK or FAILED.",
          {{"--key KEY", "ID.r_exp, or a key set ID.r_key_c3"}, passfile, passfd, jobs,
           {"-q, --quiet", "print no OK lines (FAILED lines and errors\nstay)"},
           {"-v, --verbose", "say why a signature failed"}, help}}},
        {"rsa-encipher",
         {"rsa-encipher --to KEY [OPTIONS] FILE...", "Encipher each FILE for the holder of KEY into FILE_rsa.",
          {{"--to KEY", "ID.r_exp, or your own key set ID.r_key_c3"}, output("FILE_rsa"), force, passfile, passfd,
           jobs, quiet, verbose, help},
          stdinnote + "Standard output is never a terminal for the enciphered data.\n"
                      "A passphrase is needed only for a key set.\n"
                      "A key that protects nothing (a modulus below 1024 bits, an even modulus or\n"
                      "exponent, the exponent 1, an exponent not below the modulus) is refused.\n"}},
        {"selftest",
         {"selftest", "Check the cipher, digest, integrity tag, key sets and arithmetic against\nknown answers.",
          {help},
          "One line an answer, then 'selftest: all N passed'; exit status 0 only when\n"
          "every answer was right.\n"}},
        {"passphrase",
         {"passphrase [--words N | --chars N]",
          said(tr(wxS("Print a passphrase drawn from the system's random source."))),
          {{"--words N", said(tr(wxS("N words of the word list, 1 to 16 (6)")))},
           {"--chars N", said(tr(wxS("N characters of digits and letters without\n0, 1, I, l, O and o, 1 to 199")))},
           {"-q, --quiet", said(tr(wxS("do not show how long it holds")))}, help},
          said(tr(wxS("The passphrase goes to standard output; its strength (the bits drawn and\n"
                      "how long one machine needs to try them all) to standard error.\n")))}},
        {"help",
         {"help [COMMAND]", "Show the usage of COMMAND, or without one the overview of all commands.",
          {help}, "COMMAND --help shows the same usage as help COMMAND.\n"}},
        {"rsa-decipher",
         {"rsa-decipher --key ID.r_key_c3 [OPTIONS] FILE_rsa...", "Decipher each FILE_rsa into FILE_p.",
          {{"--key ID.r_key_c3", "the key set the files are enciphered for"}, output("FILE_p"), force, passfile,
           passfd, jobs, quiet,
           {"-v, --verbose", "also print what was read and written, the\nintegrity tag and the time taken"}, help},
          stdinnote + "Nothing is written, to a file or standard output, unless all of the file\n"
                      "deciphered and its integrity tag (where it has one) matched.\n" +
              "The key set's passphrase is asked on the terminal without a passphrase\noption.\n"}},
    };
    return table;
}

} // namespace

const char* overviewusage()
{
    return overview().c_str();
}

const char* commandusage(const std::string& command)
{
    static std::map<std::string, std::string> made;
    static const bool ready = [] {
        for (const auto& [name, u] : usages()) {
            std::string text = "Usage: quorvel-cli " + u.synopsis + "\n" + u.what + "\n\n" + optionlines(u.options);
            if (!u.notes.empty())
                text += "\n" + u.notes;
            made[name] = text;
        }
        return true;
    }();
    (void)ready;
    const auto it = made.find(command);
    return it == made.end() ? nullptr : it->second.c_str();
}

bool askshelp(const CliArgs& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--")
            return false;
        if (a == "-h" || a == "--help")
            return true;
        if (takesvalue(a))
            ++i; // its value, whatever it looks like
    }
    return false;
}

int clihelp(const CliArgs& args)
{
    if (args.empty()) {
        std::fputs(overview().c_str(), stdout);
        return 0;
    }
    const char* text = askshelp(args)         ? commandusage("help")
                       : args.size() == 1 ? commandusage(args[0])
                                          : nullptr;
    if (!text) {
        // Only the overview names the commands there are.
        if (args.size() == 1) {
            clierror("help: no command '" + args[0] + "'");
            return usagehint(2, {});
        }
        clierror("help: takes one command at most");
        return usagehint(2, "help");
    }
    std::fputs(text, stdout);
    return 0;
}

int usagehint(int status, const std::string& command)
{
    if (status == 2)
        clierrortext(command.empty() ? "Try 'quorvel-cli --help'.\n" : "Try 'quorvel-cli help " + command + "'.\n");
    return status;
}
