/*
 * Builds the command line's help as translated text, either the overview of all commands or the
 * page of one command, and prints it or hands it back as a string. The overview is put together
 * anew at each call, while the commands' pages come from a table filled once and then shared,
 * which commandusage looks up and lays out with optionlines. clihelp picks between the two and
 * reports bad words, askshelp tells whether a command's own words ask for its page, and usagehint
 * points to the right page after a usage error.
 */
#include "cli/usage.h"

#include <cstdio>
#include <map>
#include <vector>

#include "cli/batch.h"
#include "cli/options.h"
#include "cli/text.h"

namespace {

// The overview, a section at a time: each is one text of the catalogue.
std::string overview()
{
    // A blank line is set between two elements of this array, so texts joined with + stay one
    // section: the passphrase lines follow the selftest lines directly. Each tr() takes one whole
    // catalogue text, so a change to any character of a literal also changes the text looked up.
    const wxString sections[] = {
        tr(wxS("Usage: quorvel-cli COMMAND [OPTIONS] FILE...\n"
               "       quorvel-cli help [COMMAND]   (or COMMAND --help: that command's usage)\n")),
        tr(wxS("Commands:\n"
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
               "                                  arithmetic of this build against known answers\n")) +
            tr(wxS("  passphrase [--words N | --chars N]\n"
                   "                                  print a passphrase drawn at random (6 words of\n"
                   "                                  7776 by default) and how long it holds\n")),
        tr(wxS("Public keys:\n"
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
               "                                  write FILE_p, the deciphered FILE_rsa\n")),
        tr(wxS("Options (each command takes those that fit it; see COMMAND --help):\n"
               "  -o, --output PATH       write the output of the one FILE to PATH instead of\n"
               "                          its usual name; '-' is standard output (encipher,\n"
               "                          decipher, hash, sign, rsa-encipher, rsa-decipher)\n"
               "  --passphrase-file PATH  read the passphrase from PATH (up to its first line\n"
               "                          end); without it, it is asked on the terminal\n"
               "  --passphrase-fd N       read the passphrase from the open file descriptor N\n"
               "  -f, --force             replace an existing output file (never a link, a\n"
               "                          folder or a write-protected file)\n"
               "  --remove                encipher, decipher: remove the source once its\n"
               "                          counterpart is safely on disk\n")) +
            tr(wxS("  -r, --recursive         encipher, decipher, hash, check, digest, sign, verify:\n"
                   "                          a folder FILE stands for the files in it and in its\n"
                   "                          subfolders that the command reads (links are not\n"
                   "                          followed); -v adds a summary at the end\n")) +
            tr(wxS("  --require-strong        encipher, keygen, hide: refuse a passphrase that one\n"
                   "                          machine guesses in under a year (without it such a\n"
                   "                          passphrase gets a warning, which -q hides)\n"
                   "  --generate              encipher: make a passphrase of 6 random words, show\n"
                   "                          it once on standard error and encipher under it\n")) +
            tr(wxS("  -q, --quiet             print errors only: no progress line, no lines on\n"
               "                          what was written, no OK lines (FAILED ones stay)\n"
               "  -v, --verbose           also print on standard error what was read and\n"
               "                          written, the integrity tag of a deciphered file and\n"
               "                          the time taken; verify: why a signature failed\n"
               "  -j, --jobs N            use at most N threads (default: one per processor):\n"
               "                          several files are worked on at once, and a large file\n"
               "                          is deciphered on several threads (a _rsa file both\n"
               "                          ways); -j 1 does one thing at a time; results are\n"
               "                          printed in the files' order\n"
               "  -h, --help              show this help (after a command: its usage) and exit\n"
               "  -V, --version           show the version and exit\n")),
        tr(wxS("A FILE of '-' is standard input; its output then goes to standard output\n"
               "unless -o names a file (check -: the names of signature files, one a line).\n")),
        tr(wxS("Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage\n"
               "error.\n")),
    };
    std::string text;
    for (const wxString& section : sections) {
        // Each section ends in its own line end, so one more makes a blank line. The test on text
        // keeps that line from coming before the first section, and nothing is added after the
        // last.
        if (!text.empty())
            text += '\n';
        text += fill(section);
    }
    return text;
}

// One option line of a command's usage: its spelling and what it does, the
// text's own line ends continued under the text's column.
struct Option {
    // As it is printed, without the two blanks in front, which optionlines adds.
    std::string spelling;
    // Has no line end after its last line: optionlines adds that one, and a second would leave a
    // line of 26 blanks below the option.
    std::string text;
};

// The columns a line takes on a terminal: its characters, not its bytes.
std::size_t columns(const std::string& text)
{
    std::size_t n = 0;
    // In UTF-8 every byte of a character after its first has the form 10xxxxxx, so only bytes of
    // another form are counted. An "ä" is C3 A4: C3 masked gives C0 and counts, A4 masked gives 80
    // and does not, which makes one column out of two bytes.
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Lays the options out in two columns, in the order given, and ends each with a line end. For "-h,
// --help" the line is 12 columns wide with its two leading blanks, so 14 more blanks bring the
// text to its column. An empty list gives an empty string.
std::string optionlines(const std::vector<Option>& options)
{
    // The blanks and characters that stand before every line of text. The width test, the padding
    // and the continued lines all rest on this one value, so they stay aligned when it changes.
    constexpr std::size_t column = 26;
    std::string out;
    for (const Option& o : options) {
        std::string line = "  " + o.spelling;
        // At least two blanks must part the spelling from its text. "--passphrase-file PATH" is
        // the edge case: 2 + 22 columns and 2 blanks make exactly 26, so it still shares the line,
        // while a translated spelling one character longer gets a line of its own. The test also
        // keeps the subtraction below from going under zero, which in std::size_t would wrap to a
        // huge count of blanks.
        if (columns(line) + 2 > column) {
            out += line + "\n";
            // With the spelling already written out, the emptied line counts 0 columns and gets
            // the full 26 blanks, so the text starts below the spelling at its usual place.
            line.clear();
        }
        line += std::string(column - columns(line), ' ');
        // Going byte by byte is enough here, since no byte of a longer UTF-8 character equals a
        // line end. Each line end inside the text is followed by 26 blanks, which puts the next
        // piece under the first.
        for (const char c : o.text) {
            line += c;
            if (c == '\n')
                line += std::string(column, ' ');
        }
        out += line + "\n";
    }
    return out;
}

// The table fills this by position, so the order of the members matters: synopsis and what are
// both strings, and exchanging them would still compile.
struct Usage {
    // May run over two lines. The one of digest does: its second line starts with "   or: ", as
    // wide as "Usage: ", and spells out the program's name itself, because commandusage puts the
    // name before the first line only.
    std::string synopsis; // after "quorvel-cli "
    // Ends without a line end, since commandusage adds one for the line and one for the blank line
    // after it.
    std::string what;
    std::vector<Option> options;
    // Whole lines, each note with its own line end, so that several can be joined with + and
    // nothing needs adding after the last. May be left out of an entry.
    std::string notes = {};
};

// Made at the first call, when the catalogues are there.
const std::map<std::string, Usage>& usages()
{
    // The lambda runs once, when control first comes here, and C++ makes any other thread that
    // arrives meanwhile wait for it. The texts keep the language in force at that moment for the
    // rest of the run, unlike the overview, which is translated at each call. A call made before
    // the translations are loaded would therefore fix the untranslated texts.
    static const std::map<std::string, Usage> table = [] {
        // Makes the -o option for a command whose usual output is `name`, which takes the place of
        // %s: for "FILE_c3" the text begins "write to PATH instead of FILE_c3". Callers translate
        // the name before they pass it.
        const auto output = [](const std::string& name) {
            return Option{fill(tr(wxS("-o, --output PATH"))),
                          fill(tr(wxS("write to PATH instead of %s (one FILE only);\n'-' is standard output")),
                               {name})};
        };
        // The spelling is a plain literal, the same in every language, whereas that of passfile
        // goes through tr because its word PATH may be translated. hash does not share this
        // option: it replaces FILE.sig anyway, so its -f concerns only a file named by -o.
        const Option force = {"-f, --force", fill(tr(wxS("replace an existing output file")))};
        const Option passfile = {fill(tr(wxS("--passphrase-file PATH"))),
                                 fill(tr(wxS("read the passphrase from PATH (up to its\nfirst line end)")))};
        const Option passfd = {fill(tr(wxS("--passphrase-fd N"))),
                               fill(tr(wxS("read the passphrase from file descriptor N")))};
        const Option jobs = {fill(tr(wxS("-j, --jobs N"))), fill(tr(wxS("use at most N threads")))};
        const Option quiet = {"-q, --quiet", fill(tr(wxS("print errors only")))};
        // For hide and unhide, which otherwise print the new names.
        const Option quietnames = {"-q, --quiet", fill(tr(wxS("print errors only (not the new names)")))};
        // For check and verify, whose FAILED lines are results and stay even with -q. digest words
        // its own, as its -q means something else with --check than without.
        const Option quietok = {"-q, --quiet", fill(tr(wxS("print no OK lines (FAILED lines and errors\nstay)")))};
        const Option verbose = {"-v, --verbose", fill(tr(wxS("also print what was read and written and\nthe time taken")))};
        // For decipher and rsa-decipher, the two that have an integrity tag to show.
        const Option verbosetag = {"-v, --verbose",
                                   fill(tr(wxS("also print what was read and written, the\nintegrity tag and the time taken")))};
        // Stands last in every command's list, and is the whole list of selftest and help.
        const Option help = {"-h, --help", fill(tr(wxS("show this help and exit")))};
        // Fits only commands that write one output for each FILE. hash, check and digest also read
        // '-', but what they do with it differs, so they carry their own wording.
        const std::string stdinnote =
            fill(tr(wxS("FILE '-' reads standard input; its output then goes to standard output\n"
                        "unless -o names a file.\n")));
        const std::string asked = fill(tr(wxS("Without a passphrase option the passphrase is asked on the terminal.\n")));
        // For encipher and hide, which put something under a passphrase; decipher and unhide,
        // which undo that, take the note above with a single question. keygen asks twice too, but
        // says so in its own note.
        const std::string askedtwice =
            fill(tr(wxS("Without a passphrase option the passphrase is asked on the terminal, twice.\n")));
        const std::string nostdout = fill(tr(wxS("Standard output is never a terminal for the enciphered data.\n")));
        // A promise to the user about decipher and rsa-decipher: a change to how either writes its
        // output has to keep it or change this text.
        const std::string allornothing =
            fill(tr(wxS("Nothing is written, to a file or standard output, unless all of the file\n"
                        "deciphered and its integrity tag (where it has one) matched.\n")));
        const std::string keysetasked =
            fill(tr(wxS("The key set's passphrase is asked on the terminal without a passphrase\noption.\n")));
        const std::string firstlook = fill(tr(wxS("Every name is looked at first; nothing is renamed unless all can be.\n")));
        // Only the spelling is shared: sign and rsa-decipher each add their own text, since the
        // one signs with the key set and the other deciphers with it.
        const std::string keyset = fill(tr(wxS("--key ID.r_key_c3")));
        // Goes with the -r option, in the same seven commands that have a verb for the summary in
        // cli/walk.cpp. What it says is done by FolderWalk: walkfolder passes over links and
        // special files, and finish writes the summary with -v, when a file failed or when a
        // folder could not be read. A change there has to be carried over to this text.
        const std::string walknote =
            fill(tr(wxS("With -r, links in a folder are not followed, FIFOs, sockets and devices are\n"
                        "skipped, and a summary ends the run with -v or after a failure.\n")));
        // Belongs together with weaknote below: encipher, hide and keygen list both, and a command
        // that gains the option needs the note as well.
        const Option requirestrong = {"--require-strong",
                                      fill(tr(wxS("refuse a passphrase that one machine guesses\nin under a year")))};
        const std::string weaknote =
            fill(tr(wxS("A passphrase that one machine guesses in under a year gets a warning\n"
                        "(none with -q), or with --require-strong is refused.\n")));
        // The option is the same everywhere but the text is not, because each command takes other
        // files from a folder. It is given the translated wxString and fills it itself, whereas
        // output expects a name already filled.
        const auto recursive = [](const wxString& text) { return Option{"-r, --recursive", fill(text)}; };
        // Keyed by the command's name as typed. The order of the entries has no effect, as the map
        // sorts them and the lookup goes by name; a name entered twice would leave just one of the
        // two. A command without an entry here is reported by help as no command.
        return std::map<std::string, Usage>{
            {"encipher",
             {fill(tr(wxS("encipher [OPTIONS] FILE..."))), fill(tr(wxS("Encipher each FILE under a passphrase into FILE_c3."))),
              {output(fill(tr(wxS("FILE_c3")))), force, {"--remove", fill(tr(wxS("remove FILE once FILE_c3 is on disk")))},
               recursive(tr(wxS("encipher the files in each folder FILE and\n"
                                "its subfolders (not quorvel's own files)"))),
               passfile, passfd, requirestrong,
               {"--generate", fill(tr(wxS("make a passphrase of 6 random words, show it\nonce on standard error, "
                                          "encipher under it")))},
               jobs, quiet, verbose, help},
              stdinnote + nostdout + askedtwice + weaknote + walknote}},
            {"decipher",
             {fill(tr(wxS("decipher [OPTIONS] FILE_c3..."))), fill(tr(wxS("Decipher each FILE_c3 into FILE."))),
              {output(fill(tr(wxS("FILE")))), force, {"--remove", fill(tr(wxS("remove FILE_c3 once FILE is on disk")))},
               recursive(tr(wxS("decipher each FILE_c3 in each folder named\nand in its subfolders"))),
               passfile, passfd, jobs, quiet, verbosetag, help},
              stdinnote + allornothing + asked + walknote}},
            {"hash",
             {fill(tr(wxS("hash [OPTIONS] FILE..."))),
              fill(tr(wxS("Write the signature file FILE.sig (replaced when it exists)."))),
              {output(fill(tr(wxS("FILE.sig")))), {"-f, --force", fill(tr(wxS("replace an existing file named by -o")))},
               recursive(tr(wxS("hash the files in each folder FILE and its\n"
                                "subfolders (not quorvel's own files)"))),
               jobs, quiet, verbose, help},
              fill(tr(wxS("FILE '-' reads standard input; the signature text then goes to standard\n"
                          "output unless -o names a file.\n"))) + walknote}},
            {"check",
             {fill(tr(wxS("check [OPTIONS] FILE.sig..."))),
              fill(tr(wxS("Recompute the digest of each FILE and say OK or FAILED."))),
              {recursive(tr(wxS("check each FILE.sig in each folder named\nand in its subfolders"))), jobs, quietok,
               {"-v, --verbose", fill(tr(wxS("also show that a small file was padded")))}, help},
              fill(tr(wxS("FILE.sig '-' reads the names of signature files from standard input,\n"
                          "one a line. A FILE that cannot be read is FAILED as well.\n"))) + walknote}},
            {"hide",
             {fill(tr(wxS("hide [OPTIONS] FILE..."))),
              fill(tr(wxS("Rename each FILE to its name enciphered under a passphrase."))),
              {passfile, passfd, requirestrong, quietnames, help}, firstlook + askedtwice + weaknote}},
            {"unhide",
             {fill(tr(wxS("unhide [OPTIONS] FILE..."))), fill(tr(wxS("Give each hidden FILE back its clear name."))),
              {passfile, passfd, quietnames, help}, firstlook + asked}},
            {"digest",
             {fill(tr(wxS("digest [OPTIONS] FILE...\n   or: quorvel-cli digest --check [OPTIONS] LIST..."))),
              fill(tr(wxS("Print each FILE's two-round digest and its name; with --check, read such\n"
                          "lines from each LIST, compute each listed file's digest again and say OK or\n"
                          "FAILED."))),
              {{"-c, --check", fill(tr(wxS("read the lines of each LIST and check them")))},
               recursive(tr(wxS("digest the files in each folder FILE and\n"
                                "its subfolders (not quorvel's own files)"))),
               jobs,
               {"-q, --quiet", fill(tr(wxS("show no progress line; with --check, print\nno OK lines (FAILED lines and errors stay)")))},
               {"--status", fill(tr(wxS("with --check: print nothing, the exit status\nsays it all")))},
               {"--ignore-missing", fill(tr(wxS("with --check: say nothing of a listed file\nthat does not exist")))},
               {"--strict", fill(tr(wxS("with --check: a line that is not a digest\nline makes the exit status 1")))},
               {"-w, --warn", fill(tr(wxS("with --check: name each line that is not a\ndigest line")))},
               {"-v, --verbose", fill(tr(wxS("also show that a small file was padded;\n"
                                             "with -r, name the links not followed and\nend with a summary")))},
               help},
              fill(tr(wxS("FILE (or LIST) '-' reads standard input. With --check the exit status is 0\n"
                          "only when every listed file was read and matched.\n"))) + walknote}},
            {"keygen",
             {fill(tr(wxS("keygen --id ID [OPTIONS]"))),
              fill(tr(wxS("Make a key pair: the public key ID.r_exp and the key set ID.r_key_c3."))),
              {{"--id ID", fill(tr(wxS("the key's identifier, also its files' name")))},
               {fill(tr(wxS("--name NAME"))), fill(tr(wxS("the holder's name, stored beside the id")))},
               {"--bits N", fill(tr(wxS("the modulus's size, 1024 to 8192 (3072)")))},
               {fill(tr(wxS("--out-dir DIR"))), fill(tr(wxS("write both files into DIR (.)")))},
               force, passfile, passfd, requirestrong, quiet, help},
              fill(tr(wxS("The key set is enciphered under the passphrase, asked twice on the terminal\n"
                          "without a passphrase option.\n"))) + weaknote}},
            {"sign",
             {fill(tr(wxS("sign --key ID.r_key_c3 [OPTIONS] FILE..."))),
              fill(tr(wxS("Write the signature FILE.rsg of each FILE."))),
              {{keyset, fill(tr(wxS("the key set to sign with")))}, output(fill(tr(wxS("FILE.rsg")))), force,
               recursive(tr(wxS("sign the files in each folder FILE and its\n"
                                "subfolders (not quorvel's own files)"))),
               passfile, passfd, jobs, quiet, verbose, help},
              stdinnote + keysetasked + walknote}},
            {"verify",
             {fill(tr(wxS("verify --key KEY [OPTIONS] FILE.rsg..."))),
              fill(tr(wxS("Check each signature FILE.rsg against its FILE and say OK or FAILED."))),
              {{fill(tr(wxS("--key KEY"))), fill(tr(wxS("ID.r_exp, or a key set ID.r_key_c3")))},
               recursive(tr(wxS("verify each FILE.rsg in each folder named\nand in its subfolders"))), passfile,
               passfd, jobs, quietok, {"-v, --verbose", fill(tr(wxS("say why a signature failed")))}, help},
              walknote}},
            {"rsa-encipher",
             {fill(tr(wxS("rsa-encipher --to KEY [OPTIONS] FILE..."))),
              fill(tr(wxS("Encipher each FILE for the holder of KEY into FILE_rsa."))),
              {{fill(tr(wxS("--to KEY"))), fill(tr(wxS("ID.r_exp, or your own key set ID.r_key_c3")))},
               output(fill(tr(wxS("FILE_rsa")))), force, passfile, passfd, jobs, quiet, verbose, help},
              stdinnote + nostdout +
                  fill(tr(wxS("A passphrase is needed only for a key set.\n"
                              "A key that protects nothing (a modulus below 1024 bits, an even modulus or\n"
                              "exponent, the exponent 1, an exponent not below the modulus) is refused.\n")))}},
            {"selftest",
             {"selftest",
              fill(tr(wxS("Check the cipher, digest, integrity tag, key sets and arithmetic against\nknown answers."))),
              {help},
              fill(tr(wxS("One line an answer, then 'selftest: all N passed'; exit status 0 only when\n"
                          "every answer was right.\n")))}},
            {"passphrase",
             {fill(tr(wxS("passphrase [--words N | --chars N]"))),
              fill(tr(wxS("Print a passphrase drawn from the system's random source."))),
              {{"--words N", fill(tr(wxS("N words of the word list, 1 to 16 (6)")))},
               {"--chars N", fill(tr(wxS("N characters of digits and letters without\n0, 1, I, l, O and o, 1 to 199")))},
               {"-q, --quiet", fill(tr(wxS("do not show how long it holds")))}, help},
              fill(tr(wxS("The passphrase goes to standard output; its strength (the bits drawn and\n"
                          "how long one machine needs to try them all) to standard error.\n")))}},
            {"help",
             {fill(tr(wxS("help [COMMAND]"))),
              fill(tr(wxS("Show the usage of COMMAND, or without one the overview of all commands."))), {help},
              fill(tr(wxS("COMMAND --help shows the same usage as help COMMAND.\n")))}},
            {"rsa-decipher",
             {fill(tr(wxS("rsa-decipher --key ID.r_key_c3 [OPTIONS] FILE_rsa..."))),
              fill(tr(wxS("Decipher each FILE_rsa into FILE_p."))),
              {{keyset, fill(tr(wxS("the key set the files are enciphered for")))}, output(fill(tr(wxS("FILE_p")))), force, passfile,
               passfd, jobs, quiet, verbosetag, help},
              stdinnote + allornothing + keysetasked}},
        };
    }();
    // The table lives until the program ends and is never changed, so references and iterators
    // into it stay valid for the callers.
    return table;
}

} // namespace

// Gives code outside the unnamed namespace a way to the overview; clihelp in this file calls
// overview directly.
std::string overviewusage()
{
    return overview();
}

// Puts a page together from its table entry: the usage line, the line on what the command does, a
// blank line, the options and, after another blank line, the notes. An empty result is the only
// sign of an unknown name, and clihelp relies on it, so a known command must never give one.
std::string commandusage(const std::string& command)
{
    // The name must match exactly, upper and lower case included. find adds nothing for an unknown
    // name, and both calls of usages() give the same table, so the iterators can be compared.
    const auto it = usages().find(command);
    if (it == usages().end())
        return {};
    const Usage& u = it->second;
    std::string text = fill(tr(wxS("Usage: quorvel-cli %s")), {u.synopsis}) + "\n" + u.what + "\n\n" +
                       optionlines(u.options);
    // The blank line before the notes belongs to them: an entry without notes ends with its last
    // option.
    if (!u.notes.empty())
        text += "\n" + u.notes;
    return text;
}

// Reads the words from left to right and stops at the first that decides. Only the exact words -h
// and --help count, so a cluster such as "-vh" is not a request for help, and no words at all give
// false.
bool askshelp(const CliArgs& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After this word everything is a file name, so a file called "-h" can still be named. A
        // "--" that is the value of an option never gets here, because the step below has passed
        // over it.
        if (a == "--")
            return false;
        if (a == "-h" || a == "--help")
            return true;
        // Without this, an option's value spelled "-h" would be taken for a request for help. When
        // the option is the last word the index goes past the end, which the loop's condition
        // catches before any word is read.
        if (takesvalue(a))
            ++i; // its value, whatever it looks like
    }
    return false;
}

// Prints what was asked for on standard output and gives 0, or reports a usage error and gives 2.
// args holds the words after "help" itself.
int clihelp(const CliArgs& args)
{
    // Settled first, so that below there is at least one word, and the check for a single word is
    // enough to read args[0].
    if (args.empty()) {
        std::fputs(overview().c_str(), stdout);
        return 0;
    }
    // A request for help among the words wins over their number: "help hash -h" shows the usage of
    // help, not an error. Otherwise one word is looked up as a command, and two or more give the
    // empty string, which counts as an error below.
    const std::string text = askshelp(args)     ? commandusage("help")
                             : args.size() == 1 ? commandusage(args[0])
                                                : std::string();
    // Two errors end up here, told apart by the number of words: one unknown name, or too many
    // words. The usage of help itself is in the table, so a request for it never does.
    if (text.empty()) {
        // Only the overview names the commands there are.
        if (args.size() == 1) {
            clierror("help: " + fill(tr(wxS("no command '%s'")), {args[0]}));
            // No command is passed on, so the hint names the program's --help and with it the list
            // of commands.
            return usagehint(2, {});
        }
        clierror("help: " + fill(tr(wxS("takes one command at most"))));
        // Here the mistake lies in how help was called, so the hint leads to its own usage: "help
        // hash sign" ends with the advice to try "help help".
        return usagehint(2, "help");
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Hands the status back unchanged, so that a caller can print the hint and leave in one statement,
// as clihelp does.
int usagehint(int status, const std::string& command)
{
    // Any other status passes through without a word, so a caller may hand over its result without
    // checking first whether it was a usage error. The line end is added outside the translated
    // texts.
    if (status == 2)
        clierrortext((command.empty() ? fill(tr(wxS("Try 'quorvel-cli --help'.")))
                                      : fill(tr(wxS("Try 'quorvel-cli help %s'.")), {command})) +
                     "\n");
    return status;
}
