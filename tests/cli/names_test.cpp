// quorvel-cli hide and unhide, run as the real program on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <wx/init.h>

#include "longnumber/longnumber.h"
#include "publickey/filename.h"
#include "support/recording_sink.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// Strong enough that hide says nothing of it.
const std::string passphrase = "violin tundra gravel oxidize";

// The hidden name the library gives `name` under the passphrase.
std::string hiddenof(const std::string& name, const std::string& pass = passphrase)
{
    // The bytes of the passphrase, without a line end, are taken as one long number, and that is
    // the key for the name.
    LocalNum key;
    frombytes(key, reinterpret_cast<const std::uint8_t*>(pass.data()), static_cast<std::uint32_t>(pass.size()));
    RecordingSink quiet;
    wxString hidden;
    // EXPECT and not ASSERT, since ASSERT can only be used in functions that return nothing. After
    // a failure the comparison in the calling test fails too.
    EXPECT_TRUE(hidename(wxString::FromUTF8(name), key, hidden)) << name;
    return hidden.utf8_string();
}

// A new folder for each test, with the passphrase file and an empty "sub". cli() runs the program
// there, and the tests compare its messages and the folder with what hiddenof() and a snapshot
// say.
class CliNames : public ::testing::Test {
protected:
    // The setup is here and not in a constructor, because a failed ASSERT in SetUp() keeps the
    // test body from running.
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        ScratchFolder::writeall(folder / "pass", passphrase + "\n");
        ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
    }

    // The content repeats the name, so files that swapped names would show in a snapshot. A folder
    // in the name must exist already.
    void make(const std::string& name) { ScratchFolder::writeall(folder / name, "the file " + name); }

    // pass is the name of a file in the folder, not the passphrase itself. The files come last, so
    // a test can start them with "--" to end the options.
    ProgramResult cli(const std::string& command, std::vector<std::string> files,
                      const std::string& pass = "pass") const
    {
        std::vector<std::string> words = {QUORVEL_CLI_PATH, command, "--passphrase-file", pass};
        words.insert(words.end(), files.begin(), files.end());
        return runprogram(words, {}, folder.path());
    }

    // Starts wxWidgets for the library calls made in this process. It is declared before folder
    // and so is shut down after folder is gone.
    wxInitializer toolkit;
    ScratchFolder folder;
};

TEST_F(CliNames, HideThenUnhideGivesTheNamesBack)
{
    // Names without an extension too: the commonest on this system.
    const std::vector<std::string> names = {"report.txt", "archive.tar.gz", "with spaces in it.tar.gz",
                                            "caf\xc3\xa9 \xc3\x9c" "ber.txt", "sub/deep.dat", "README",
                                            "Makefile", "\xc3\x85lesund", ".profile", "sub/notes",
                                            "\xe2\x82\xac folder/only its name is hidden.txt"};
    // The euro sign is refused in a file's own name further down, but is allowed here, since the
    // folder part is not hidden.
    ASSERT_EQ(mkdir((folder / "\xe2\x82\xac folder").c_str(), 0755), 0);
    for (const std::string& name : names)
        make(name);
    const auto before = folder.fullsnapshot();

    const ProgramResult hidden = cli("hide", names);
    ASSERT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_EQ(hidden.err, "");
    std::string expected;
    std::vector<std::string> hiddennames;
    for (const std::string& name : names) {
        // The folder part is kept as it is: for "sub/deep.dat" the slash is at 3 and substr(0, 4)
        // gives "sub/". Without a slash the part is empty.
        const std::size_t slash = name.rfind('/');
        const std::string folderpart = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        hiddennames.push_back(folderpart + hiddenof(name));
        expected += name + " -> " + hiddennames.back() + "\n";
        // Shows that the file really is under the name that was printed, content included.
        EXPECT_FALSE(ScratchFolder::readall(folder / hiddennames.back()).empty()) << name;
    }
    EXPECT_EQ(hidden.out, expected);

    const ProgramResult back = cli("unhide", hiddennames);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, ""); // the clear names are the outcome, not extra news
    expected.clear();
    for (std::size_t i = 0; i < names.size(); ++i)
        expected += hiddennames[i] + " -> " + names[i] + "\n";
    EXPECT_EQ(back.out, expected);
    // Hiding and unhiding together must leave no trace, in the names or in the contents.
    EXPECT_EQ(folder.fullsnapshot(), before);
}

// One name that cannot be renamed as asked stops them all, before any rename.
TEST_F(CliNames, RefusalsComeBeforeAnyRename)
{
    make("good.txt");
    make("taken.txt");
    // Occupies the name that taken.txt would get, and serves as the hidden file whose clear name
    // is taken in the last case.
    make(hiddenof("taken.txt"));
    make("notes.");
    make("\xe2\x82\xac" "uro.txt");
    // 132 characters; a hidden name takes two hex digits for each, so 264, above the limit of 255.
    // The longest name that fits has 127 characters, which give 254.
    make(std::string(128, 'x') + ".txt");
    const std::string hidegood = hiddenof("good.txt");

    struct Case {
        std::string command;
        std::vector<std::string> files;
        std::string err;
    };
    // In most cases good.txt, which could be renamed by itself, stands beside the name that
    // cannot, before or after it; it must stay too. "./good.txt" is a second spelling of the same
    // file, so both would end up under one name.
    const std::vector<Case> cases = {
        {"hide", {"good.txt", "taken.txt"},
         "quorvel-cli: taken.txt: '" + hiddenof("taken.txt") + "' exists already; nothing is renamed\n"},
        {"hide", {"notes.", "good.txt"},
         "quorvel-cli: notes.: name ends in a dot, it would come back without it, not renamed: notes. "
         "(nothing is renamed)\n"},
        {"hide", {"good.txt", "\xe2\x82\xac" "uro.txt"},
         "quorvel-cli: \xe2\x82\xac" "uro.txt: name has characters above 255, it would not come back, "
         "not renamed: \xe2\x82\xac" "uro.txt (nothing is renamed)\n"},
        {"hide", {"good.txt", "missing.txt"}, "quorvel-cli: missing.txt: No such file or directory\n"},
        {"hide", {"good.txt", "./good.txt"},
         "quorvel-cli: ./good.txt: another file given would get the same name; nothing is renamed\n"},
        {"hide", {"good.txt", std::string(128, 'x') + ".txt"},
         "quorvel-cli: " + std::string(128, 'x') + ".txt: its hidden name would have 264 characters, more than "
         "a file name may (255); nothing is renamed\n"},
        {"hide", {"sub/"}, "quorvel-cli: sub/: no file name in; sub/ (nothing is renamed)\n"},
        {"unhide", {"good.txt"},
         "quorvel-cli: good.txt: not a hidden name (those are made of the digits 0-9 and a-f); nothing is renamed\n"},
        {"unhide", {hiddenof("taken.txt")},
         "quorvel-cli: " + hiddenof("taken.txt") + ": 'taken.txt' exists already; nothing is renamed\n"},
    };
    // The folder is compared after each case, so a rename is pinned to the command that did it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.files.back());
        const auto before = folder.fullsnapshot();
        const ProgramResult r = cli(c.command, c.files);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(folder.fullsnapshot(), before);
    }
}

// A hidden name that another passphrase deciphers to a name which would not
// hide back to it is refused with nothing renamed.
TEST_F(CliNames, UnhideUnderAnotherPassphraseIsRefused)
{
    make("letter.txt");
    ASSERT_EQ(cli("hide", {"letter.txt"}).status, 0);
    const std::string hidden = hiddenof("letter.txt");
    ScratchFolder::writeall(folder / "other", "another passphrase\n");
    const auto before = folder.fullsnapshot();
    // Deciphering a name with the wrong passphrase still yields some name. The program finds out
    // by hiding that name again and comparing the result with the one given.
    const ProgramResult wrong = cli("unhide", {hidden}, "other");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "quorvel-cli: " + hidden +
                             ": not hidden under this passphrase (its clear name would not hide to it again); "
                             "nothing is renamed\n");
    EXPECT_EQ(folder.fullsnapshot(), before);
}

// Wrong words end with status 2 and a hint at the help for that command, before a passphrase is
// asked for.
TEST_F(CliNames, UsageErrorsExitTwo)
{
    make("a.txt");
    const std::string cliprogram = QUORVEL_CLI_PATH;
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    // Each ends with where the command's usage is.
    const std::string hidehint = "Try 'quorvel-cli help hide'.\n", unhidehint = "Try 'quorvel-cli help unhide'.\n";
    // An empty value after "=" is treated like a missing one, with the same message.
    const std::vector<Case> cases = {
        {{"hide"}, "quorvel-cli: hide: no files given; usage: quorvel-cli hide [--passphrase-file P] FILE...\n" + hidehint},
        {{"unhide", "--passphrase-file", "pass"},
         "quorvel-cli: unhide: no files given; usage: quorvel-cli unhide [--passphrase-file P] FILE...\n" + unhidehint},
        {{"hide", "-f", "a.txt"}, "quorvel-cli: hide: unknown option '-f'\n" + hidehint},
        {{"unhide", "a.txt", "--passphrase-file"},
         "quorvel-cli: unhide: option '--passphrase-file' needs a file name\n" + unhidehint},
        {{"hide", "--passphrase-file=", "a.txt"},
         "quorvel-cli: hide: option '--passphrase-file' needs a file name\n" + hidehint},
    };
    // Calls runprogram() directly, because cli() would add the passphrase option and spoil the
    // cases about it.
    for (const Case& c : cases) {
        std::vector<std::string> words = {cliprogram};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ProgramResult r = runprogram(words, {}, folder.path());
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // After "--" a word that looks like an option is a file.
    make("-dash.txt");
    // cli() puts its own option before "--", so the passphrase file is still read as an option.
    const ProgramResult dashed = cli("hide", {"--", "-dash.txt"});
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_EQ(dashed.out, "-dash.txt -> " + hiddenof("-dash.txt") + "\n");
    // The refused runs above named a.txt, and it must still be there.
    EXPECT_EQ(folder.fullsnapshot().count("a.txt"), 1u);
}

// On a terminal hide asks twice (it makes something new to remember), unhide
// once.
std::string onterminal(const std::string& dir, const std::vector<std::string>& argv,
                       const std::vector<std::string>& answers, int& status)
{
    int master = -1;
    // forkpty() gives the child a terminal of its own as standard input, output and error, so the
    // program prompts as it would for a user. The parent reads and types through master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The pointers lead into argv, which stays alive until execv() replaces the process.
        // execv() needs the null pointer at the end and does not change the words.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (chdir(dir.c_str()) == 0)
            execv(args[0], args.data());
        // Reached when the folder or the program cannot be used. _exit() ends the child without
        // running the test program's own exit handlers or writing its buffers a second time.
        _exit(127);
    }
    std::string shown;
    std::size_t answered = 0;
    // Ends the loop if the program hangs or waits for an answer that is not in the list.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Answer each prompt once it has shown.
        std::size_t prompts = 0;
        // Counts afresh over the whole text each round, because a prompt can arrive in pieces: a
        // trailing "Passphrase aga" has no ": " after it yet and is not counted until the rest has
        // come.
        for (std::size_t at = shown.find("Passphrase"); at != std::string::npos; at = shown.find("Passphrase", at + 1))
            if (shown.find(": ", at) != std::string::npos)
                ++prompts;
        // One answer for each new prompt. The second condition keeps the index inside answers when
        // the program asks more often than expected.
        if (prompts > answered && answered < answers.size()) {
            const std::string line = answers[answered++] + "\n";
            if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                break;
        }
        // Waits 20 milliseconds at most, so the loop comes round to check the prompts and the
        // deadline even when nothing arrives.
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) < 0 || std::chrono::steady_clock::now() > deadline)
            break;
        // Looked at before the hang-up, so that the last output of a program that has already
        // ended is still read.
        if (p.revents & POLLIN) {
            char buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            shown.append(buf, static_cast<std::size_t>(n));
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    // Closing this side hangs up the terminal, so a program still waiting at a prompt does not
    // keep waitpid() waiting for an answer.
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // -1 stands for a program ended by a signal and cannot be mistaken for an exit status, which
    // is 0 to 255.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return shown;
}

TEST_F(CliNames, TerminalAsksTwiceToHideAndOnceToUnhide)
{
    make("memo.txt");
    const auto before = folder.fullsnapshot();
    const std::string cliprogram = QUORVEL_CLI_PATH;
    int status = -1;
    std::string shown = onterminal(folder.path(), {cliprogram, "hide", "memo.txt"}, {passphrase, passphrase}, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("Passphrase: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Passphrase again: "), std::string::npos) << shown;
    // shown would also hold what the terminal echoes, so this proves that echo is off while the
    // passphrase is typed.
    EXPECT_EQ(shown.find(passphrase), std::string::npos) << shown;
    const std::string hidden = hiddenof("memo.txt");

    // With one answer in the list, a second prompt would wait until the deadline.
    shown = onterminal(folder.path(), {cliprogram, "unhide", hidden}, {passphrase}, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(shown.find("again"), std::string::npos) << shown;
    EXPECT_EQ(folder.fullsnapshot(), before);

    // Two answers that differ rename nothing.
    shown = onterminal(folder.path(), {cliprogram, "hide", "memo.txt"}, {passphrase, "something else"}, status);
    // Differing answers count as a failed run, status 1, and not as a usage error.
    EXPECT_EQ(status, 1) << shown;
    EXPECT_NE(shown.find("the passphrases do not match"), std::string::npos) << shown;
    EXPECT_EQ(folder.fullsnapshot(), before);
}

} // namespace
