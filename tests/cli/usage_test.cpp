// quorvel-cli's own words: help, version and usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"

// Checks how the program answers when it is asked for help or given words it cannot use. Help that
// was asked for goes to standard output with status 0; a usage error goes to standard error with
// status 2 and a hint where to look. Failed work, such as hashing a file that is not there, gives
// status 1, and the last test relies on that difference. The tests share no state and need no
// fixture; the command table and widest() serve the comparison of the help texts.
TEST(CliUsage, HelpAndVersionExitZero)
{
    for (const char* flag : {"--help", "-h", "--version", "-V"}) {
        const ProgramResult r = runprogram({QUORVEL_CLI_PATH, flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_FALSE(r.out.empty()) << flag;
    }
    EXPECT_NE(runprogram({QUORVEL_CLI_PATH, "--help"}).out.find("encipher"), std::string::npos);
}

TEST(CliUsage, UnknownCommandAndNoCommandAreUsageErrors)
{
    const ProgramResult unknown = runprogram({QUORVEL_CLI_PATH, "frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    // With no known command to point to, the hint names the general help.
    EXPECT_EQ(unknown.err, "quorvel-cli: unknown command 'frobnicate'\nTry 'quorvel-cli --help'.\n");
    EXPECT_EQ(runprogram({QUORVEL_CLI_PATH}).status, 2);
}

TEST(CliUsage, AUsageErrorEndsWithWhereTheCommandsUsageIs)
{
    // The first word of each case has to be a command, as the expected message and hint are built
    // from it. The rest is too little, an unknown option or a refused value, such as 0 for -j or 7
    // for --bits.
    const std::vector<std::vector<std::string>> cases = {
        {"encipher", "--frob", "a"}, {"hash"},          {"check", "-j", "0", "a.sig"},
        {"keygen"},                  {"sign", "a"},     {"verify", "a.rsg"},
        {"rsa-encipher", "a"},       {"rsa-decipher", "a"}, {"keygen", "--id", "k", "--bits", "7"},
    };
    for (const std::vector<std::string>& words : cases) {
        std::vector<std::string> argv = {QUORVEL_CLI_PATH};
        argv.insert(argv.end(), words.begin(), words.end());
        const ProgramResult r = runprogram(argv);
        EXPECT_EQ(r.status, 2) << words.front();
        // Starts with the newline that closes the error, so ends_with also proves that the hint
        // has a line of its own.
        const std::string hint = "\nTry 'quorvel-cli help " + words.front() + "'.\n";
        EXPECT_TRUE(r.err.starts_with("quorvel-cli: " + words.front() + ": ")) << r.err;
        EXPECT_TRUE(r.err.ends_with(hint)) << r.err;
        // The hint is the one line after the error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

namespace {

// A new command has its help checked only once it is added here.
const char* const commands[] = {"encipher", "decipher", "hash",   "check",        "hide",        "unhide", "digest",
                                "keygen",   "sign",     "verify", "rsa-encipher", "rsa-decipher", "selftest", "help"};

// The longest line of `text`, in characters (UTF-8 continuation bytes not counted).
std::size_t widest(const std::string& text)
{
    std::size_t most = 0, now = 0;
    for (const char c : text) {
        if (c == '\n') {
            most = std::max(most, now);
            now = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // Counts the first byte of a character only: for é, bytes C3 A9, C3 & C0 is C0 and
            // counts, A9 & C0 is 80 and does not.
            ++now;
        }
    }
    // Text that does not end in a newline leaves its last line in `now`, so that is compared too.
    return std::max(most, now);
}

} // namespace

TEST(CliUsage, EachCommandHasItsOwnUsageThreeWaysWithin80Columns)
{
    const ProgramResult overview = runprogram({QUORVEL_CLI_PATH, "--help"});
    EXPECT_LE(widest(overview.out), 80u);
    EXPECT_EQ(runprogram({QUORVEL_CLI_PATH, "help"}).out, overview.out);
    // Made a std::string because the table holds plain pointers, which + cannot join to a literal.
    for (const std::string command : commands) {
        const ProgramResult help = runprogram({QUORVEL_CLI_PATH, command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(help.err.empty()) << command << ": " << help.err;
        // A space or line end must follow the name, so a longer word that merely begins with it
        // does not pass.
        EXPECT_TRUE(help.out.starts_with("Usage: quorvel-cli " + command + " ") ||
                    help.out.starts_with("Usage: quorvel-cli " + command + "\n"))
            << help.out;
        // Catches a command that answers with the general help instead of its own.
        EXPECT_NE(help.out, overview.out);
        EXPECT_LE(widest(help.out), 80u) << help.out;
        // The other spellings give the same text, also after other options.
        EXPECT_EQ(runprogram({QUORVEL_CLI_PATH, command, "-q", "-h"}).out, help.out) << command;
        const ProgramResult named = runprogram({QUORVEL_CLI_PATH, "help", command});
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(named.out, help.out) << command;
        // Its own options include the help.
        EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << command;
    }
    // The options that the commands with an output share.
    for (const std::string command : {"encipher", "decipher", "hash", "sign", "rsa-encipher", "rsa-decipher"})
        EXPECT_NE(runprogram({QUORVEL_CLI_PATH, command, "--help"}).out.find("-o, --output PATH"), std::string::npos)
            << command;
}

TEST(CliUsage, HelpForNoSuchCommandIsAUsageErrorAndAHelpWordAsAFileIsNoHelp)
{
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"help", "nosuch"}, {"help", "hash", "check"}}) {
        std::vector<std::string> argv = {QUORVEL_CLI_PATH};
        argv.insert(argv.end(), words.begin(), words.end());
        const ProgramResult r = runprogram(argv);
        EXPECT_EQ(r.status, 2) << words.back();
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
    // The hints differ: an unknown name leads to the general help, too many words to the usage of
    // help itself.
    const ProgramResult nosuch = runprogram({QUORVEL_CLI_PATH, "help", "nosuch"});
    EXPECT_EQ(nosuch.err, "quorvel-cli: help: no command 'nosuch'\nTry 'quorvel-cli --help'.\n");
    EXPECT_EQ(runprogram({QUORVEL_CLI_PATH, "help", "hash", "check"}).err,
              "quorvel-cli: help: takes one command at most\nTry 'quorvel-cli help help'.\n");

    // After "--", or as the value of an option, "-h" is a name.
    const ProgramResult file = runprogram({QUORVEL_CLI_PATH, "hash", "--", "-h"});
    // Status 1 tells this from both other outcomes: help would give 0 and a usage error 2. The
    // words were accepted, and hashing the file named -h failed.
    EXPECT_EQ(file.status, 1);
    EXPECT_TRUE(file.out.empty()) << file.out;
    // Here -h is the output's name, and the input that does not exist makes the run fail, so that
    // it cannot end in 0 as help does.
    const ProgramResult value = runprogram({QUORVEL_CLI_PATH, "hash", "-o", "-h", "/nonexistent/x"});
    EXPECT_EQ(value.status, 1);
    EXPECT_TRUE(value.out.empty()) << value.out;
}
