// quorvel-cli encipher and decipher, run as the real program on real files:
// the same files as the window's services, the passphrase from a file or the
// terminal, refusals and exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/cipherfile.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/run_program.h"
#include "support/bytes.h"
#include "support/scratch_folder.h"

namespace {

// Runs the built command-line program's encipher and decipher on files in a scratch folder and
// checks the files, messages and exit status they leave. windowservice calls ciphfile and
// deciphfile directly, so that each side can be made to read what the other wrote. Ordinary runs
// are cut off from the terminal where possible and take the passphrase from a file, while
// runonterminal gives the program a pseudo-terminal and types the answers to its prompts. Tests of
// refusals compare the folder before and after, since a refused run must leave it as it was.
const std::string cli = QUORVEL_CLI_PATH;
const std::string oddname = "mein Brief \xC3\xA4\xC3\xB6 \xE2\x98\x83.txt"; // spaces and non-ASCII letters

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The window's call of a service on `path` with `key`.
bool windowservice(bool encipher, const std::string& path, const std::string& key)
{
    // memcpy adds no terminator and checks no length: the zero fill ends the string, so the path
    // must be shorter than the buffer.
    char buf[pathbuffersize] = {};
    std::memcpy(buf, path.data(), path.size());
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
    // The length is in bytes, not letters: an a-umlaut in UTF-8 counts as two.
    const auto n = static_cast<std::int32_t>(key.size());
    return encipher ? ciphfile(buf, k, n, 4, 2, 65, 1) : deciphfile(buf, k, n, 4, 2, 65, 1);
}

// Runs the program on a new pseudo-terminal, answering each prompt in turn
// when it appears; gives back the exit status and all the terminal showed.
ProgramResult runonterminal(const std::vector<std::string>& argv, const std::string& dir,
                            const std::vector<std::pair<std::string, std::string>>& dialogue)
{
    int master = -1;
    // The child gets the new terminal as its controlling terminal and as its standard input,
    // output and error; the parent keeps the master end, where it reads what is shown and writes
    // what is typed.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {};
    if (pid == 0) {
        // The child leaves by _exit, so that it does not run the exit handlers or flush the
        // buffers copied from the test program.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramResult result;
    // step is the next prompt to answer, seen the place in the output just after the last one
    // answered. Without seen, a prompt asked twice would be answered twice on its first showing.
    std::size_t step = 0, seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (step < dialogue.size()) {
            // The search covers all the output so far, because a prompt may arrive split over
            // several reads. With "Passphrase: " at place 0, seen becomes 12 and the next search
            // starts there.
            const std::size_t at = result.out.find(dialogue[step].first, seen);
            if (at != std::string::npos) {
                seen = at + dialogue[step].first.size();
                const std::string& answer = dialogue[step].second;
                if (write(master, answer.data(), answer.size()) < 0)
                    break;
                ++step;
                // The next prompt may already be in the output, so look again before waiting for
                // more.
                continue;
            }
        }
        pollfd p{master, POLLIN, 0};
        // poll returns after a second at the latest, so the deadline is checked even when the
        // program stays silent.
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0)
            break;
        if (p.revents == 0)
            continue;
        char buf[1024];
        const ssize_t n = read(master, buf, sizeof buf);
        // Once the program's side is closed, Linux reports an error here rather than an end of
        // file, so both must end the loop.
        if (n <= 0)
            break; // the program has ended and closed the terminal
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    // Closing comes before waiting: it hangs up the terminal, which by default ends a program
    // still sitting at a prompt after the deadline. In the other order waitpid could wait for
    // ever.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1, which no exit status can equal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Gives each test a scratch folder of its own and short ways to fill it, read it and run the
// program in it. Inside the class, write and read hide the system calls of those names, which
// runonterminal, standing outside, still uses.
class CliCipher : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content)
    {
        ScratchFolder::writeall(dir / name, content);
        return dir / name;
    }

    // Detached from any terminal (when setsid is there), so that a run that
    // would ask for the passphrase fails at once instead of waiting for it.
    ProgramResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), cli);
        // Each insert goes to the front, so the words come out as setsid, -w, the program and its
        // arguments. With -w setsid waits for the program and passes on its exit status.
        if (access("/usr/bin/setsid", X_OK) == 0) {
            args.insert(args.begin(), "-w");
            args.insert(args.begin(), "/usr/bin/setsid");
        }
        return runprogram(args, "", dir.path());
    }

    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }

    ScratchFolder dir;
};

} // namespace

TEST_F(CliCipher, EnciphersAndDeciphersTheWindowsFiles)
{
    const std::string content = randomtext(5000, 1);
    write(oddname, content);
    write("pass", "correct horse \xC3\xA4\n");
    const ProgramResult enc = run({"encipher", "--passphrase-file", "pass", oddname});
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.out, "enciphered: " + oddname + " -> " + oddname + "_c3\n");
    EXPECT_TRUE(enc.err.empty()) << enc.err;
    // The file is made of whole 130-byte blocks. 38 of them hold 4940 bytes, too few for the
    // content; 39 hold 5070, which leaves 70 for what the format adds.
    EXPECT_EQ(read(oddname + "_c3").size(), 130u * 39);
    EXPECT_EQ(read(oddname), content) << "the input stays";

    // The window's service reads what the program wrote...
    ASSERT_EQ(std::remove((dir / oddname).c_str()), 0);
    // The original was removed just before, so the content read next can only come from the
    // enciphered file. The key is given without the line end that the passphrase file has.
    ASSERT_TRUE(windowservice(false, dir / (oddname + "_c3"), "correct horse \xC3\xA4"));
    EXPECT_EQ(read(oddname), content);

    // ...and the program reads what the window's service wrote.
    write("other", "from the window");
    ASSERT_TRUE(windowservice(true, dir / "other", "correct horse \xC3\xA4"));
    ASSERT_EQ(std::remove((dir / "other").c_str()), 0);
    // The value is joined to the option by = here, while the run above gave it as a word of its
    // own.
    const ProgramResult dec = run({"decipher", "--passphrase-file=pass", "other_c3"});
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, "deciphered: other_c3 -> other\n");
    EXPECT_EQ(read("other"), "from the window");
}

TEST_F(CliCipher, ThePassphraseFileEndsAtItsFirstLineEnd)
{
    write("data", "some data");
    struct Case {
        std::string file;
        std::string key; // what the window would be given
    };
    // CR LF counts as one line end and neither byte joins the key, while spaces, tabs and
    // non-ASCII bytes are kept as they are. The 199 letters with their line end make a file of 200
    // bytes but a key of 199, the longest one accepted.
    const Case cases[] = {
        {"abc", "abc"},
        {"abc\n", "abc"},
        {"abc\r\n", "abc"},
        {"abc\r\nsecond line\n", "abc"},
        {"abc\nmore", "abc"},
        {"a b\tc \r", "a b\tc \r"}, // a lone CR is no line end
        {std::string(199, 'x') + "\n", std::string(199, 'x')},
        {"\xC3\xA4\xE2\x98\x83", "\xC3\xA4\xE2\x98\x83"},
    };
    for (const Case& c : cases) {
        write("pass", c.file);
        // data_c3 is still there from the round before, so --force lets this one replace it.
        const ProgramResult enc = run({"encipher", "--force", "--passphrase-file", "pass", "data"});
        ASSERT_EQ(enc.status, 0) << enc.err;
        // This check means something only while no key is empty, for an empty text is found in
        // every string.
        EXPECT_FALSE(contains(enc.out + enc.err, c.key)) << "the passphrase is never shown";
        ASSERT_EQ(std::remove((dir / "data").c_str()), 0);
        // This also puts data back, which the next round enciphers again.
        EXPECT_TRUE(windowservice(false, dir / "data_c3", c.key)) << c.file;
        EXPECT_EQ(read("data"), "some data");
    }
}

TEST_F(CliCipher, UnusablePassphrasesAreRefused)
{
    write("data", "x");
    // Nothing at all, two files whose first line is empty, one byte over the limit of 199, and a
    // zero byte in the middle. The last needs its length of 5, or the literal would end at the
    // zero.
    const std::string refused[] = {"", "\n", "\r\n", std::string(200, 'y'), std::string("ab\0cd", 5)};
    for (const std::string& pass : refused) {
        write("pass", pass);
        // decipher gets the same file although its name lacks _c3; the complaint must still be
        // about the passphrase.
        for (const char* command : {"encipher", "decipher"}) {
            // Taken after the passphrase file is written, so that only the run itself could change
            // the folder.
            const auto before = dir.snapshot();
            const ProgramResult r = run({command, "--passphrase-file", "pass", "data"});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_TRUE(contains(r.err, "passphrase")) << r.err;
            EXPECT_TRUE(r.out.empty());
            EXPECT_EQ(dir.snapshot(), before);
        }
    }
    const ProgramResult missing = run({"encipher", "--passphrase-file", "no such file", "data"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "'no such file'")) << missing.err;
    // No data_c3 appeared in any of the runs.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data", "pass"}));
}

TEST_F(CliCipher, UsageErrors)
{
    write("data", "x");
    // No file, an option without its value (also when it comes after the file), an empty value
    // after =, and options that do not exist. Such mistakes give status 2, apart from the 1 for a
    // file or passphrase that fails.
    const std::vector<std::vector<std::string>> cases = {
        {"encipher"},
        {"decipher", "--passphrase-file", "pass"},
        {"encipher", "--passphrase-file"},
        {"encipher", "data", "--passphrase-file"},
        {"encipher", "--passphrase-file=", "data"},
        {"encipher", "--key", "secret", "data"},
        {"decipher", "-p", "data"},
    };
    for (const auto& args : cases) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(contains(r.err, "secret")) << "a key on the command line is not echoed back";
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"data"});
}

TEST_F(CliCipher, EveryFileIsTriedAndEachFailureNamed)
{
    write("pass", "pw");
    write("one", "first");
    write("two", "second");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    // The two failing names stand between the good ones, so two is enciphered only if the run goes
    // on after a failure.
    const ProgramResult r = run({"encipher", "--passphrase-file", "pass", "one", "missing file", "folder", "two"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "enciphered: one -> one_c3\nenciphered: two -> two_c3\n");
    EXPECT_TRUE(contains(r.err, "missing file: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "folder: is a folder")) << r.err;

    // A wrong passphrase: the service's own message under the file's name,
    // once, with the likely causes on the same line.
    write("wrong", "not pw");
    const auto before = dir.snapshot();
    // one and two still exist, so -f takes the run past them to the deciphering itself. The
    // snapshot then shows that a failed run leaves even a file it was allowed to replace
    // untouched.
    const ProgramResult d = run({"decipher", "-f", "--passphrase-file", "wrong", "one_c3", "two_c3"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "quorvel-cli: one_c3: Could not decipher file (wrong passphrase, or not an enciphered file)\n"
                     "quorvel-cli: two_c3: Could not decipher file (wrong passphrase, or not an enciphered file)\n");
    EXPECT_EQ(dir.snapshot(), before);

    // All of them right: 0.
    ASSERT_EQ(std::remove((dir / "one").c_str()), 0);
    // With both originals gone, the contents checked below must come from this run, which also
    // needs no -f.
    ASSERT_EQ(std::remove((dir / "two").c_str()), 0);
    const ProgramResult ok = run({"decipher", "--passphrase-file", "pass", "one_c3", "two_c3"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read("one"), "first");
    EXPECT_EQ(read("two"), "second");
}

TEST_F(CliCipher, AFullDiskIsNamedAndNothingIsWritten)
{
    // The outputs go to a small file system of their own: a tmpfs mounted in
    // a mount namespace of the run, gone with it. The shell mounts it, runs
    // the program, and lists what is left there.
    if (access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "unshare is not installed";
    write("pass", "violin tundra gravel oxidize"); // strong: no warning beside the one message
    write("data", randomtext(300000, 3));
    // Done on the ordinary disk, to have a proper data_c3 as input for the decipher case.
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    ASSERT_EQ(mkdir((dir / "full").c_str(), 0755), 0);
    // If the mount fails, the shell stops with 125 before it prints "left:", and the test takes
    // the missing word as a reason to skip. The program's status is saved at once because echo and
    // ls would overwrite it. ls -A also shows names that start with a dot, so a forgotten
    // temporary file would be seen.
    const std::string script = "mount -t tmpfs -o size=64k quorvel-test full || exit 125; \"$@\"; status=$?; "
                               "echo left:; ls -A full; exit $status";
    struct Case {
        std::vector<std::string> words;
        std::string says;
    };
    const Case cases[] = {
        {{"encipher", "--passphrase-file", "pass", "-o", "full/data_c3", "data"},
         "quorvel-cli: data: could not encipher: No space left on device; nothing is written\n"},
        {{"decipher", "--passphrase-file", "pass", "-o", "full/data", "data_c3"},
         "quorvel-cli: data_c3: could not decipher: No space left on device; nothing is written\n"},
    };
    for (const Case& c : cases) {
        // -r makes the caller root in a user namespace of its own and -m adds a mount namespace,
        // so mounting needs no real root rights. The word sh after the script becomes $0; the
        // program and its arguments follow as "$@".
        std::vector<std::string> argv = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", cli};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // Both outputs come from about 300000 bytes of data and cannot fit into the 64k of the
        // mounted file system.
        const ProgramResult r = runprogram(argv, "", dir.path());
        if (!contains(r.out, "left:"))
            GTEST_SKIP() << "no file system of its own for a run here: " << r.err;
        EXPECT_EQ(r.status, 1) << c.words[0];
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "left:\n") << "nothing written";
    }
    // The mount was visible only inside the run, so out here full is still the plain empty folder.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data", "data_c3", "full", "pass"}));
}

TEST_F(CliCipher, NamesAfterDoubleDashAndOnesStartingWithADash)
{
    write("pass", "pw");
    write("-data", "dashed");
    const ProgramResult r = run({"encipher", "--passphrase-file", "pass", "--", "-data"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("-data_c3").size(), 130u);
    // After -- even --passphrase-file is taken as a file name, so the run has neither a passphrase
    // file nor a terminal to ask on. It fails with 1, not with the 2 of a usage error.
    const ProgramResult d = run({"decipher", "--", "-data_c3", "--passphrase-file", "pass"});
    EXPECT_EQ(d.status, 1) << "after -- every word is a file name";
}

TEST_F(CliCipher, PathsMustFitTheWindowsBuffer)
{
    write("pass", "pw");
    // Enciphering adds the three bytes of _c3, so 196 is the longest input whose output name stays
    // within 199. The path counts as it was typed, without the scratch folder in front.
    const std::string fits(196, 'f'), toolong(197, 'g');
    write(fits, "fits");
    write(toolong, "too long");
    const ProgramResult r = run({"encipher", "--passphrase-file", "pass", fits, toolong});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "-> " + fits + "_c3")) << r.out;
    EXPECT_TRUE(contains(r.err, toolong + ": the path is too long (197 bytes, at most 196)")) << r.err;
    // The refused file must not leave an output behind.
    EXPECT_NE(access((dir / (toolong + "_c3")).c_str(), F_OK), 0);

    ASSERT_EQ(std::remove((dir / fits).c_str()), 0);
    // The first name has 196 + 3 = 199 bytes and just fits, the second is one byte over, and ab is
    // shorter than the ending _c3 itself. The good one must be deciphered although the other two
    // are refused.
    const ProgramResult d = run({"decipher", "--passphrase-file", "pass", fits + "_c3", std::string(200, 'h'), "ab"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(read(fits), "fits");
    EXPECT_TRUE(contains(d.err, "(200 bytes, at most 199)")) << d.err;
    EXPECT_TRUE(contains(d.err, "ab: not an enciphered file name (FILE_c3 expected)")) << d.err;
}

TEST_F(CliCipher, AsksOnTheTerminalWithoutEcho)
{
    write("letter", "dear reader");
    // Enciphering asks twice, so that a slip in typing is noticed before a file is locked under
    // it.
    const ProgramResult enc = runonterminal({cli, "encipher", "letter"}, dir.path(),
                                            {{"Passphrase: ", "tty secret\n"}, {"Passphrase again: ", "tty secret\n"}});
    EXPECT_EQ(enc.status, 0) << enc.out;
    // The terminal's output would also hold the typed answers if the program had left echo on.
    EXPECT_FALSE(contains(enc.out, "tty secret")) << "echo is off: " << enc.out;
    ASSERT_EQ(std::remove((dir / "letter").c_str()), 0);
    // The service opens the file with exactly the typed text, so the line end that sent the answer
    // is not part of the key.
    ASSERT_TRUE(windowservice(false, dir / "letter_c3", "tty secret"));
    EXPECT_EQ(read("letter"), "dear reader");

    // Deciphering asks once.
    ASSERT_EQ(std::remove((dir / "letter").c_str()), 0);
    const ProgramResult dec = runonterminal({cli, "decipher", "letter_c3"}, dir.path(), {{"Passphrase: ", "tty secret\n"}});
    EXPECT_EQ(dec.status, 0) << dec.out;
    EXPECT_EQ(read("letter"), "dear reader");

    // Two different answers: nothing is written.
    const auto before = dir.snapshot();
    const ProgramResult mismatch = runonterminal({cli, "encipher", "letter"}, dir.path(),
                                                 {{"Passphrase: ", "one\n"}, {"Passphrase again: ", "two\n"}});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_TRUE(contains(mismatch.out, "the passphrases do not match")) << mismatch.out;
    // letter_c3 from the first part is still there, so this also shows that it was not replaced.
    EXPECT_EQ(dir.snapshot(), before);

    // An empty answer is refused at once.
    const ProgramResult empty = runonterminal({cli, "encipher", "letter"}, dir.path(), {{"Passphrase: ", "\n"}});
    // Only one answer was prepared: a program that went on to the second prompt would wait there
    // until the deadline and not end with 1.
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(contains(empty.out, "the passphrase is empty")) << empty.out;
    EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(CliCipher, WithoutATerminalOrFileThereIsNoPassphrase)
{
    write("data", "x");
    // setsid leaves the program without a controlling terminal, whatever ran the tests.
    if (access("/usr/bin/setsid", X_OK) != 0)
        GTEST_SKIP() << "setsid is not installed";
    const ProgramResult r = run({"encipher", "data"});
    EXPECT_EQ(r.status, 1);
    // The message has to name the option that helps where there is no terminal.
    EXPECT_TRUE(contains(r.err, "--passphrase-file")) << r.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"data"});
}

TEST_F(CliCipher, RefusedFilesAreNamedWithTheReason)
{
    write("pass", "pw");
    write("doc", "the only copy");
    // Writing to doc_c3 would go through the link into doc and destroy the input while it is being
    // read.
    ASSERT_EQ(symlink("doc", (dir / "doc_c3").c_str()), 0);
    const auto before = dir.snapshot();
    const ProgramResult r = run({"encipher", "--passphrase-file", "pass", "doc", "/dev/null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, "doc: its output name 'doc_c3' leads to the file itself")) << r.err;
    EXPECT_TRUE(contains(r.err, "/dev/null: is not a regular file")) << r.err;
    // Neither doc nor the link may have changed.
    EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(CliCipher, VerboseSaysWhenAFileCarriesNoIntegrityTag)
{
    // One file as the format has it, with random filler and no tag, and one
    // written by the program itself.
    const std::string content = "written by another program";
    // The header gives the content's length in decimal, here "si3:26 ".
    const std::string header = "si3:" + std::to_string(content.size()) + " ";
    Bytes stream = craftstream(header, 1, content);
    // A fixed seed, so the filler is the same in every run. The loop below overwrites only what
    // lies between the header and the content, which takes up the last 26 bytes of the stream.
    std::mt19937 gen(9);
    for (std::size_t i = header.size(); i < stream.size() - content.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(gen());
    write("foreign_c3", Format("pw").enciphered(stream, true));
    write("own", "written here");
    write("pass", "pw");
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "own"}).status, 0);
    ASSERT_EQ(std::remove((dir / "own").c_str()), 0);

    // Without -v a missing tag is no reason for a message, and the file is deciphered with status
    // 0.
    const ProgramResult quiet = run({"decipher", "--passphrase-file", "pass", "foreign_c3"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    EXPECT_EQ(read("foreign"), content);
    ASSERT_EQ(std::remove((dir / "foreign").c_str()), 0);

    // Both kinds of file go through one run, so the remark on the missing tag must be tied to the
    // right name.
    const ProgramResult verbose = run({"decipher", "-v", "--passphrase-file", "pass", "foreign_c3", "own_c3"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_TRUE(contains(verbose.err, "quorvel-cli: foreign_c3: carries no integrity tag (written before tags or by "
                                      "another program), so damage to it could not be detected\n"))
        << verbose.err;
    // The expected text stops after the comma, which leaves the rest of the line open.
    EXPECT_TRUE(contains(verbose.err, "foreign_c3: read 130 bytes, wrote 26 bytes to foreign, no integrity tag, "))
        << verbose.err;
    EXPECT_TRUE(contains(verbose.err, "own_c3: read 130 bytes, wrote 12 bytes to own, integrity tag matched, "))
        << verbose.err;
    EXPECT_EQ(read("foreign"), content);
    EXPECT_EQ(read("own"), "written here");

    // Bytes after its last block are ignored in a file without a tag, and
    // -v names them.
    write("appended_c3", read("foreign_c3") + "12345");
    for (const bool named : {false, true}) {
        std::vector<std::string> words = {"decipher", "--passphrase-file", "pass", "appended_c3"};
        // The option goes in right after the command word.
        if (named)
            words.insert(words.begin() + 1, "-v");
        const ProgramResult r = run(words);
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares with named, so the message must be there with -v and must be absent without it.
        EXPECT_EQ(contains(r.err, "quorvel-cli: appended_c3: 5 bytes after the last block are ignored\n"), named)
            << r.err;
        EXPECT_EQ(read("appended"), content);
        // Removed so that the second round writes its own output.
        ASSERT_EQ(std::remove((dir / "appended").c_str()), 0);
    }
}
