// quorvel-cli's outputs under other names than the usual ones (-o PATH), on
// standard output (-o -) and from standard input ('-'), and what -q and -v
// change in what the commands say.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string randombytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        write("pass", "pw\n");
        write("wrong", "not pw\n");
        write("data", data);
    }

    void write(const std::string& name, const std::string& content) { ScratchFolder::writeall(dir / name, content); }
    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }

    // Detached from any terminal, so that nothing can wait for a passphrase.
    ProgramResult run(std::vector<std::string> args, const std::string& input = {})
    {
        args.insert(args.begin(), cli);
        if (access("/usr/bin/setsid", X_OK) == 0) {
            args.insert(args.begin(), "-w");
            args.insert(args.begin(), "/usr/bin/setsid");
        }
        return runprogram(args, input, dir.path());
    }

    std::vector<std::string> names() const { return dir.names(); }

    const std::string data = randombytes(3000, 1); // a few blocks, with zero bytes among them
    ScratchFolder dir;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(CliOutput, DashOWritesTheOutputUnderTheNameGiven)
{
    ProgramResult r = run({"encipher", "--passphrase-file", "pass", "-o", "sealed", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enciphered: data -> sealed\n");
    EXPECT_EQ(names(), (Names{"data", "pass", "sealed", "wrong"}));
    // A name without "_c3" deciphers when the output is named.
    r = run({"decipher", "--passphrase-file", "pass", "--output=back", "sealed"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deciphered: sealed -> back\n");
    EXPECT_EQ(read("back"), data);

    r = run({"hash", "--output", "fingerprint", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "fingerprint written\n");
    ASSERT_EQ(run({"hash", "data"}).status, 0);
    EXPECT_EQ(read("fingerprint"), read("data.sig"));
}

TEST_F(CliOutput, DashOKeepsTheRefusalsOfEveryOutput)
{
    write("taken", "keep me");
    ASSERT_EQ(symlink("nowhere", (dir / "link").c_str()), 0);
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    const auto before = dir.fullsnapshot();
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"encipher", "-o", "taken", "data"}, 1, "data: the output 'taken' exists; nothing is written (--force"},
        {{"decipher", "-o", "taken", "data_c3"}, 1, "the output 'taken' exists"},
        {{"hash", "-o", "taken", "data"}, 1, "the output 'taken' exists"},
        {{"encipher", "-f", "-o", "link", "data"}, 1, "the output 'link' is a symbolic link"},
        {{"encipher", "-f", "-o", "data", "data"}, 1, "leads to the file itself"},
        {{"encipher", "-o", "x", "data", "taken"}, 2, "-o/--output takes exactly one FILE, not 2"},
        {{"decipher", "-o", "x", "--remove", "data_c3"}, 2, "-o/--output and --remove exclude each other"},
        {{"encipher", "-", "data"}, 2, "'-' (standard input) must be the only FILE"},
        {{"digest", "-", "-"}, 2, "'-' (standard input) can be read only once"},
        {{"encipher", "--passphrase-fd", "0", "-"}, 2, "standard input cannot give both the passphrase and the data"},
        {{"encipher", "-o"}, 2, "option '-o' needs a file name"},
        {{"digest", "-o", "x", "data"}, 2, "unknown option '-o'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        if ((words[0] == "encipher" || words[0] == "decipher") && words[1] != "--passphrase-fd")
            words.insert(words.begin() + 1, {"--passphrase-file", "pass"});
        const ProgramResult r = run(words);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_TRUE(r.out.empty()) << c.says << ": " << r.out;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.says;
    }
    // With --force the existing file is replaced.
    const ProgramResult forced = run({"encipher", "--passphrase-file", "pass", "-f", "-o", "taken", "data"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read("taken").size(), read("data_c3").size());
    EXPECT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "-", "taken"}).out, data);
}

TEST_F(CliOutput, StandardInputAndOutputRoundTripsByteForByte)
{
    // encipher to standard output, decipher from standard input.
    const ProgramResult sealed = run({"encipher", "--passphrase-file", "pass", "-o", "-", "data"});
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_TRUE(sealed.err.empty()) << sealed.err;
    EXPECT_EQ(sealed.out.size() % 130, 0u);
    EXPECT_EQ(names(), (Names{"data", "pass", "wrong"})); // nothing under any name
    const ProgramResult opened = run({"decipher", "--passphrase-file", "pass", "-"}, sealed.out);
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, data);
    EXPECT_EQ(names(), (Names{"data", "pass", "wrong"}));

    // And the other way: enciphering standard input, deciphering a file.
    const ProgramResult piped = run({"encipher", "--passphrase-file", "pass", "-"}, data);
    ASSERT_EQ(piped.status, 0) << piped.err;
    write("piped_c3", piped.out);
    EXPECT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "-", "piped_c3"}).out, data);
    // Standard input to a named file.
    ASSERT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "again", "-"}, piped.out).status, 0);
    EXPECT_EQ(read("again"), data);

    // hash: the signature text exactly as the signature file holds it.
    ASSERT_EQ(run({"hash", "data"}).status, 0);
    EXPECT_EQ(run({"hash", "-o", "-", "data"}).out, read("data.sig"));
    const ProgramResult fromstdin = run({"hash", "-"}, data);
    EXPECT_EQ(fromstdin.status, 0) << fromstdin.err;
    EXPECT_EQ(fromstdin.out, read("data.sig"));

    // digest: standard input among the files, named "-".
    const ProgramResult digests = run({"digest", "data", "-"}, data);
    ASSERT_EQ(digests.status, 0) << digests.err;
    const std::string digits = digests.out.substr(0, digests.out.find(' '));
    EXPECT_EQ(digests.out, digits + "  data\n" + digits + "  -\n");
}

TEST_F(CliOutput, ARefusedDecipherToStandardOutputPrintsNothing)
{
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    std::string damaged = read("data_c3");
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 1);
    write("damaged_c3", damaged);
    const auto before = dir.fullsnapshot();
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string err;
    };
    const std::string hint = "Could not decipher file (wrong passphrase, or not an enciphered file)\n";
    const std::string tag = "the file is damaged (its integrity tag does not match the data); nothing is written\n";
    const Case cases[] = {
        {{"--passphrase-file", "wrong", "-o", "-", "data_c3"}, {}, "quorvel-cli: data_c3: " + hint},
        {{"--passphrase-file", "wrong", "-"}, read("data_c3"), "quorvel-cli: -: " + hint},
        {{"--passphrase-file", "pass", "-o", "-", "damaged_c3"}, {}, "quorvel-cli: damaged_c3: " + tag},
        {{"--passphrase-file", "pass", "-"}, damaged, "quorvel-cli: -: " + tag},
        {{"--passphrase-file", "pass", "-o", "named", "damaged_c3"}, {}, "quorvel-cli: damaged_c3: " + tag},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "decipher");
        const ProgramResult r = run(words, c.input);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(r.out.empty()) << c.err;
        EXPECT_EQ(r.err, c.err); // once, on one line
        EXPECT_EQ(dir.fullsnapshot(), before) << c.err;
    }
}

TEST_F(CliOutput, QuietLeavesErrorsAndFailedLinesOnly)
{
    ProgramResult r = run({"encipher", "-q", "--passphrase-file", "pass", "data"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    r = run({"decipher", "--quiet", "-f", "--passphrase-file", "pass", "data_c3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    write("other", "other data, long enough to need no padding at all, which is more than sixty-five bytes");
    r = run({"hash", "-q", "data", "other"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    write("other", "other data, long enough to need no padding at all, which is more than sixty-five bytes!");
    r = run({"check", "-q", "data.sig", "other.sig"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "other: FAILED\n");
    EXPECT_EQ(r.err, "quorvel-cli: WARNING: 1 computed checksum did NOT match\n");
    // Errors stay.
    r = run({"encipher", "-q", "--passphrase-file", "pass", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel-cli: missing: No such file or directory\n");
}

TEST_F(CliOutput, VerboseTellsSizesNamesAndTheTag)
{
    ProgramResult r = run({"encipher", "-v", "--passphrase-file", "pass", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string size = std::to_string(read("data_c3").size());
    EXPECT_TRUE(contains(r.err, "quorvel-cli: data: read 3000 bytes, wrote " + size +
                                    " bytes to data_c3, integrity tag written, "))
        << r.err;
    r = run({"decipher", "-v", "--passphrase-file", "pass", "-o", "-", "data_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, data);
    EXPECT_TRUE(contains(r.err, "quorvel-cli: data_c3: read " + size +
                                    " bytes, wrote 3000 bytes to standard output, integrity tag matched, "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(" s\n")) << r.err;
}

// Enciphered bytes are not meant for a terminal: with standard output on
// one, encipher -o - refuses and writes nothing anywhere.
TEST_F(CliOutput, EncipheredDataIsNotWrittenToATerminal)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto before = dir.fullsnapshot();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0)
            _exit(100);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        execl(cli.c_str(), cli.c_str(), "encipher", "--passphrase-file", "pass", "-o", "-", "data",
              static_cast<char*>(nullptr));
        _exit(101);
    }
    close(slave);
    std::string shown;
    char buf[256];
    for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<std::size_t>(got));
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Only the refusal reaches the terminal (on standard error, the same terminal).
    EXPECT_TRUE(contains(shown, "standard output is a terminal")) << shown;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line (the terminal ends it with CR LF): " << shown;
    EXPECT_EQ(dir.fullsnapshot(), before);
}

TEST_F(CliOutput, AClosedStandardInputOrOutputIsRefusedNotTakenForAnEmptyOne)
{
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    struct Case {
        std::string words; // the shell's words after the program
        std::string err;
    };
    const Case cases[] = {
        {"encipher --passphrase-file pass -o o_c3 - <&-",
         "quorvel-cli: encipher: standard input is closed; nothing is read, nothing is written\n"},
        {"decipher --passphrase-file pass - <&-",
         "quorvel-cli: decipher: standard input is closed; nothing is read, nothing is written\n"},
        {"decipher --passphrase-file pass -o - data_c3 >&-",
         "quorvel-cli: decipher: standard output is closed; nothing is written\n"},
        {"hash - <&- >&-", "quorvel-cli: hash: standard input is closed; nothing is read, nothing is written\n"},
    };
    for (const Case& c : cases) {
        const auto before = dir.fullsnapshot();
        const ProgramResult r = runprogram({"/bin/sh", "-c", "exec \"$0\" " + c.words, cli}, {}, dir.path());
        EXPECT_EQ(r.status, 1) << c.words;
        EXPECT_EQ(r.err, c.err) << c.words;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.words;
    }
}
