// quorvel-cli with several files at once (-j), and its progress line on a
// terminal (--quiet): the same results in the same order as one by one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/bytes.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the program inside the scratch folder with empty standard input, so the tests can give bare
// file names and find the same names in the messages.
ProgramResult run(const ScratchFolder& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), cli);
    return runprogram(args, "", dir.path());
}

// Runs the program with standard output and error on a new terminal; all it
// showed there.
ProgramResult runonterminal(const ScratchFolder& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), cli);
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // holds the other end in master. What the program writes to output and error therefore arrives
    // mixed in one stream.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {};
    if (pid == 0) {
        // Changing folder in the child leaves the test process where it was. The child must leave
        // through _exit: returning would let a second copy of the test program carry on with the
        // tests, and a plain exit would flush buffers copied from the parent.
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        // The pointers lead into the strings of args, which must stay untouched until execv. That
        // call also needs the closing null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramResult result;
    // Bounds the reading loop, so a program that hangs cannot hold the tests in it for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        // Waits one second at most, so the deadline is looked at again even when the program
        // prints nothing.
        pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 1000) < 0)
            break;
        // No event means that the second ran out, not that the program ended.
        if (p.revents == 0)
            continue;
        char buf[1024];
        // Also reached when poll reports only a hangup. On Linux, reading after the child's side
        // has closed fails with an error instead of giving 0, so a result of 0 or less is the
        // normal end here.
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        // Output and error both end up in out, so tests print shown.out when something fails. A
        // terminal usually turns a line end into carriage return and line feed, so expected text
        // should stop before the line end.
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    // Must come before waitpid: after the deadline the child may still be running, and closing
    // this end hangs up its terminal, which by default ends it. Waiting first could block.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status; -1 cannot be confused with a real one, which
    // lies between 0 and 255.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(CliJobs, TheCountMustBeAPositiveWholeNumber)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "pass", "pw");
    ScratchFolder::writeall(dir / "data", "x");
    // Taken after the input files are written, and compared after all the refused commands to show
    // that none of them created or changed anything.
    const auto before = dir.fullsnapshot();
    for (const char* command : {"encipher", "decipher", "hash", "check"}) {
        // No data.sig exists at this point. The error must still be about the count, so the count
        // has to be refused before the file is missed.
        const std::string file = std::string(command) == "check" ? "data.sig" : "data";
        for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
                 {"-j"}, {"-j", "0"}, {"-j", "-2"}, {"-j", "two"}, {"--jobs=1.5"}, {"--jobs="}, {"-jx"},
                 {"--jobs", "99999999999999999999"}}) {
            std::vector<std::string> words = {command, "--passphrase-file", "pass"};
            // hash and check run without a passphrase here, so only the command word is kept and
            // the bad count is the one thing wrong.
            if (words[0] == "hash" || words[0] == "check")
                words.resize(1);
            words.insert(words.end(), bad.begin(), bad.end());
            // A lone -j must stay the last word. With a file after it, "data" would be taken as
            // the count, and the case of a missing count would go untested.
            if (bad.size() > 1 || bad[0] != "-j")
                words.push_back(file);
            const ProgramResult r = run(dir, words);
            EXPECT_EQ(r.status, 2) << command << " " << bad.back();
            EXPECT_TRUE(contains(r.err, "count of threads")) << command << " " << bad.back() << ": " << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
    EXPECT_EQ(dir.fullsnapshot(), before);

    // Every spelling of a good count.
    for (const std::vector<std::string>& good :
         std::vector<std::vector<std::string>>{{"-j", "3"}, {"-j3"}, {"--jobs", "1"}, {"--jobs=16"}, {"-q", "-j2"}}) {
        std::vector<std::string> words = {"hash"};
        words.insert(words.end(), good.begin(), good.end());
        words.push_back("data");
        // data.sig exists from the second round on, which is no obstacle, as hash replaces it.
        const ProgramResult r = run(dir, words);
        EXPECT_EQ(r.status, 0) << good.back() << ": " << r.err;
    }
}

TEST(CliJobs, SeveralFilesAtOnceSayWhatOneByOneSaysInTheSameOrder)
{
    // Files of different sizes (the small ones end first when run at once),
    // with a missing one, a folder and one refused output among them.
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "pass", "pw");
    ScratchFolder::writeall(dir / "wrong", "not pw");
    // The position gives the name: f0 has 60000 bytes, f1 has 10, f2 is empty, and so on up to f6
    // with a single byte.
    const std::vector<std::size_t> sizes = {60000, 10, 0, 3000, 130, 20000, 1};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        names.push_back("f" + std::to_string(i));
        ScratchFolder::writeall(dir / names.back(), randomtext(sizes[i], static_cast<unsigned>(i)));
    }
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    // Occupies the output name of f3, so enciphering f3 is refused. The file stays for the whole
    // test and later serves as an input that cannot be deciphered.
    ScratchFolder::writeall(dir / "f3_c3", "in the way");
    std::vector<std::string> inputs = names;
    // The second position counts the word just inserted. The list becomes f0, f1, missing, f2, f3,
    // folder, f4, f5, f6.
    inputs.insert(inputs.begin() + 2, "missing");
    inputs.insert(inputs.begin() + 5, "folder");

    // Runs `words` + `files` with -j 1 and -j 4 and expects the same from both.
    const auto same = [&](std::vector<std::string> words, const std::vector<std::string>& files,
                          const std::function<void()>& reset) {
        words.insert(words.end(), files.begin(), files.end());
        std::vector<std::string> one = {words[0], "-j", "1"}, four = {words[0], "-j", "4"};
        one.insert(one.end(), words.begin() + 1, words.end());
        four.insert(four.end(), words.begin() + 1, words.end());
        // Both runs must start from the same files. Without a reset before the second, it would
        // meet the outputs of the first and, when enciphering, refuse them. Nothing is reset
        // afterwards, so the outputs of the second run remain for the steps that follow.
        reset();
        const ProgramResult a = run(dir, one);
        reset();
        const ProgramResult b = run(dir, four);
        EXPECT_EQ(a.status, b.status) << words[0];
        EXPECT_EQ(a.out, b.out) << words[0];
        EXPECT_EQ(a.err, b.err) << words[0];
        // Returns the -j 1 result; a difference from the -j 4 run has already been recorded as a
        // failure.
        return a;
    };
    // Builds the reset step for one suffix: "_c3" removes f0_c3, f1_c3 and so on but spares the
    // planted f3_c3, while "" removes the plain files f0 to f6 themselves. The suffix is copied
    // because the returned function outlives this call. A file that is not there yet is simply
    // passed over.
    const auto removeoutputs = [&](const std::string& suffix) {
        return [&dir, &names, suffix] {
            for (const std::string& n : names)
                if (n != "f3" || suffix != "_c3")
                    std::remove((dir / (n + suffix)).c_str());
        };
    };

    const ProgramResult enc = same({"encipher", "--passphrase-file", "pass"}, inputs, removeoutputs("_c3"));
    EXPECT_EQ(enc.status, 1);
    // The four lines are adjacent although missing, f3 and folder stood among these files:
    // failures go to the error output and leave no gap here.
    EXPECT_TRUE(contains(enc.out, "enciphered: f0 -> f0_c3\nenciphered: f1 -> f1_c3\nenciphered: f2 -> f2_c3\n"
                                  "enciphered: f4 -> f4_c3\n"))
        << enc.out;
    EXPECT_TRUE(contains(enc.err, "missing: ")) << enc.err;
    EXPECT_LT(enc.err.find("missing: "), enc.err.find("f3: the output 'f3_c3' exists")) << enc.err;
    EXPECT_LT(enc.err.find("f3: the output 'f3_c3' exists"), enc.err.find("folder: is a folder")) << enc.err;

    // Deciphering them back, f3 (not ours) and one under a wrong passphrase
    // failing in their places.
    std::vector<std::string> c3;
    for (const std::string& n : names)
        c3.push_back(n + "_c3");
    // Moves the originals aside before deciphering. This frees the names for the deciphered files,
    // keeps something to compare them with, and protects the originals from the reset with "",
    // which deletes f0 to f6.
    for (const std::string& n : names)
        std::rename((dir / n).c_str(), (dir / (n + ".orig")).c_str());
    const ProgramResult dec = same({"decipher", "--passphrase-file", "pass"}, c3, removeoutputs(""));
    EXPECT_EQ(dec.status, 1);
    EXPECT_TRUE(contains(dec.err, "quorvel-cli: f3_c3: Could not decipher file (")) << dec.err;
    for (const std::string& n : names) {
        // f3 was never enciphered, so there is no deciphered copy to compare.
        if (n != "f3") {
            EXPECT_EQ(ScratchFolder::readall(dir / n), ScratchFolder::readall(dir / (n + ".orig"))) << n;
        }
    }

    // The words are not in the order of the names, and the 10-byte f1 comes after files of 60000
    // and 20000 bytes. Its message must still come last, however early its work is done.
    const ProgramResult wrong = same({"decipher", "--passphrase-file", "wrong"}, {"f0_c3", "f5_c3", "f1_c3"},
                                     removeoutputs(""));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("f0_c3: Could not decipher"), std::string::npos) << wrong.err;
    EXPECT_LT(wrong.err.find("f0_c3: Could not decipher"), wrong.err.find("f5_c3: Could not decipher"));
    EXPECT_LT(wrong.err.find("f5_c3: Could not decipher"), wrong.err.find("f1_c3: Could not decipher"));

    // Puts the originals back for hashing. The last reset deleted the deciphered copies, and the
    // wrong passphrase made no new ones.
    for (const std::string& n : names)
        std::rename((dir / (n + ".orig")).c_str(), (dir / n).c_str());

    // Hash and check, with the messages of small files in their places (the
    // padding of a small one is no fault and said only with -v).
    const ProgramResult hash = same({"hash"}, inputs, removeoutputs(".sig"));
    EXPECT_EQ(hash.status, 1);
    EXPECT_TRUE(contains(hash.err, "quorvel-cli: f2: warning!!; File is empty")) << hash.err;
    EXPECT_FALSE(contains(hash.err, "File is too small")) << hash.err;
    std::vector<std::string> sigs;
    // Lists only the signature files that exist: the empty f2 has none, and naming it would add an
    // error of another kind to the check.
    for (const std::string& n : names)
        if (access((dir / (n + ".sig")).c_str(), F_OK) == 0)
            sigs.push_back(n + ".sig");
    // Changed after hashing, so f5 alone has to fail, in its place before f6.
    ScratchFolder::writeall(dir / "f5", "changed");
    // The reset does nothing here, because the files with the .sig suffix are now the inputs.
    const ProgramResult check = same({"check"}, sigs, [] {});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(contains(check.out, "f0: OK\nf1: OK\n")) << check.out;
    EXPECT_TRUE(contains(check.out, "f5: FAILED\nf6: OK\n")) << check.out;
}

TEST(CliJobs, AProgressLineOnATerminalOnlyAndErasedBeforeTheResults)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "pass", "pw");
    ScratchFolder::writeall(dir / "big", randomtext(400000, 5));
    ASSERT_EQ(run(dir, {"encipher", "--passphrase-file", "pass", "big", "-q"}).status, 0);
    // Frees the name that deciphering big_c3 writes to; the same is done again before the quiet
    // run.
    ASSERT_EQ(std::remove((dir / "big").c_str()), 0);

    const ProgramResult shown = runonterminal(dir, {"decipher", "--passphrase-file", "pass", "big_c3", "-j", "2"});
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_TRUE(contains(shown.out, "\rquorvel-cli: big_c3: ")) << shown.out;
    // How far it got when the line was drawn depends on the machine's speed;
    // that a percentage is shown does not.
    EXPECT_TRUE(contains(shown.out, "big_c3: 0%") || contains(shown.out, "% ")) << shown.out;
    // The carriage return goes to the start of the line and the escape sequence clears it to the
    // end, so the result line does not run into remains of the progress text.
    EXPECT_TRUE(contains(shown.out, "\r\033[Kdeciphered: big_c3 -> big")) << shown.out;

    ASSERT_EQ(std::remove((dir / "big").c_str()), 0);
    const ProgramResult quiet = runonterminal(dir, {"decipher", "--quiet", "--passphrase-file", "pass", "big_c3"});
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    // Output and error share this terminal, so an empty text means that neither the progress line
    // nor the result line was printed.
    EXPECT_EQ(quiet.out, ""); // errors only
}
