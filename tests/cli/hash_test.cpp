// quorvel-cli hash and check, run as the real program on real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// The signature files compared in these tests hold this label followed at once by the decimal
// digits, with no line end after them.
const std::string label = "hashing_zorls_65: ";
// The signature digits of the ten bytes 00 01 ... 09 and of the hundred bytes 00 ... 63 hex.
const std::string decimal10 =
    "8538578886786070423832207699908776078182433572768111834860946396106874755062683839244144731579"
    "77142770989609561776464814581265580042875201325375104747097559";
// The last digit is 7, which matters where a test swaps the final digit of a signature for another
// one.
const std::string decimal100 =
    "2143626662595464143513506281897118848801232450613541714116599067876942270184259969661346660113"
    "626150204569106801774198803988524100705785634835713464004145967";

// Each test makes its inputs with writefile(), runs the real program through cli(), then compares
// status, output and the files left behind. googletest builds a new fixture object for each test,
// so each one has its own folder_ and must create the files it needs.
class CliHash : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to build
    // file names from an empty folder path.
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    // Gives the full name of a file in the scratch folder. The test process needs it for its own
    // file access, while the program, which runs inside that folder, also takes bare names.
    std::string path(const std::string& name) const { return folder_ / name; }

    static void writefile(const std::string& p, const std::string& content) { ScratchFolder::writeall(p, content); }
    // Byte i has the value i, so counting(10) is 00 to 09 and counting(100) is 00 to 63 hex, the
    // inputs of the two digit strings above. The cast would wrap from 256 on. The first byte is a
    // zero, so the content must travel as a std::string with its length and not as a C string.
    static std::string counting(std::size_t n)
    {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>(i);
        return s;
    }
    static std::string readfile(const std::string& p) { return ScratchFolder::readall(p); }
    // True for a folder as well as a file. A stat failure of whatever kind counts as absent.
    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    // Takes the words by value because the program's path is put in front of them as the first
    // word. Standard input is empty here; a test that needs input calls runprogram itself.
    ProgramResult cli(std::vector<std::string> words) const
    {
        words.insert(words.begin(), QUORVEL_CLI_PATH);
        return runprogram(words, {}, folder_.path());
    }
    static bool has(const std::string& text, const std::string& piece)
    {
        return text.find(piece) != std::string::npos;
    }

    ScratchFolder folder_;
};

TEST_F(CliHash, HashWritesTheSameSignatureFilesAsTheWindow)
{
    writefile(path("ten.bin"), counting(10));
    writefile(path("hundred.bin"), counting(100));
    // One file is given by full path and one by bare name. The output must repeat each name as it
    // was typed, with .sig added, and each signature file must land beside its data file.
    const ProgramResult r = cli({"hash", path("ten.bin"), "hundred.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path("ten.bin") + ".sig written\nhundred.bin.sig written\n");
    EXPECT_EQ(readfile(path("ten.bin.sig")), label + decimal10);
    EXPECT_EQ(readfile(path("hundred.bin.sig")), label + decimal100);
    // The small file's padding is no fault: it is said only with -v, then
    // naming the file; the larger one says nothing.
    EXPECT_EQ(r.err, "");
    const ProgramResult verbose = cli({"hash", "-v", path("ten.bin"), "hundred.bin"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    // Only the start is compared, so further lines may follow the warning with -v.
    EXPECT_TRUE(verbose.err.starts_with("quorvel-cli: " + path("ten.bin") +
                                        ": warning!!; File is too small!!; patching necessary\n"))
        << verbose.err;
    EXPECT_FALSE(has(verbose.err, "hundred.bin: warning")) << verbose.err;
    // Check says it likewise only with -v.
    EXPECT_EQ(cli({"check", "ten.bin.sig"}).err, "");
    // The message names the data file ten.bin, although the word given was ten.bin.sig.
    EXPECT_EQ(cli({"check", "-v", "ten.bin.sig"}).err,
              "quorvel-cli: ten.bin: warning!!; File is too small!!; patching necessary\n");

    // A second run replaces the file with the same bytes.
    EXPECT_EQ(cli({"hash", "ten.bin"}).status, 0);
    // Comparing the whole content shows that the file was rewritten: appending would leave the
    // label and digits there twice.
    EXPECT_EQ(readfile(path("ten.bin.sig")), label + decimal10);
}

TEST_F(CliHash, CheckSaysOkAndFailedLikeSha256sum)
{
    writefile(path("a.txt"), "the quick brown fox jumps over the lazy dog, twice: the quick brown fox");
    writefile(path("b.txt"), counting(100));
    ASSERT_EQ(cli({"hash", "a.txt", "b.txt"}).status, 0);

    ProgramResult r = cli({"check", "a.txt.sig", "b.txt.sig"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a.txt: OK\nb.txt: OK\n");

    // One byte changed in the data file.
    std::string tampered = counting(100);
    // Flips one bit and keeps the length: byte 57 is 39 hex, and with 10 hex flipped it becomes 29
    // hex, which is 41.
    tampered[57] = static_cast<char>(tampered[57] ^ 0x10);
    writefile(path("b.txt"), tampered);
    // The signature files are still those of the first hash run, so a.txt has to pass while b.txt
    // no longer fits. The status is 1 as soon as one of them fails.
    r = cli({"check", "a.txt.sig", "b.txt.sig"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.txt: OK\nb.txt: FAILED\n");
    EXPECT_EQ(r.err, "quorvel-cli: WARNING: 1 computed checksum did NOT match\n");

    // A changed digit in the signature file is caught the same way.
    writefile(path("b.txt"), counting(100));
    // The data file was put back first, so the signature is the only thing that differs now.
    std::string sig = readfile(path("b.txt.sig"));
    // Picks a digit that surely differs: the 7 at the end of decimal100 becomes 8, and another
    // ending would become 7. The file stays well formed, so the result is FAILED and not the error
    // for something that is no signature file.
    sig.back() = sig.back() == '7' ? '8' : '7';
    writefile(path("b.txt.sig"), sig);
    r = cli({"check", "b.txt.sig"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "b.txt: FAILED\n");

    // A line end added by an editor is forgiven.
    writefile(path("b.txt.sig"), label + decimal100 + "\n");
    r = cli({"check", path("b.txt.sig")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The result line keeps the folder part of the word given and drops only .sig.
    EXPECT_EQ(r.out, path("b.txt") + ": OK\n");
}

TEST_F(CliHash, NamesWithSpacesAndNonAsciiLetters)
{
    // The name has spaces and multibyte letters, and must come back unchanged both in the name of
    // the signature file and in the output of check.
    const std::string name = "Bericht März – Übersicht ß 報告.txt";
    writefile(path(name), counting(10));
    ProgramResult r = cli({"hash", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(path(name + ".sig")), label + decimal10);
    r = cli({"check", name + ".sig"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, name + ": OK\n");

    // And a name that looks like an option, after "--".
    writefile(path("-v"), counting(100));
    // Without "--" the word -v would be read as the verbose option and no file would be left to
    // hash. The helpers are not affected, since path() puts the folder in front.
    r = cli({"hash", "--", "-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readfile(path("-v.sig")), label + decimal100);
}

TEST_F(CliHash, HashFailuresGiveStatusOneAndTheOthersAreStillHashed)
{
    writefile(path("good.bin"), counting(10));
    writefile(path("empty.bin"), "");
    // The two failing files come before the good one, so good.bin.sig can only appear if the run
    // goes on after a failure.
    const ProgramResult r = cli({"hash", "missing.bin", "empty.bin", "good.bin"});
    EXPECT_EQ(r.status, 1);
    // Each message of the library names the file it is about.
    EXPECT_TRUE(has(r.err, "quorvel-cli: missing.bin: plaintext; not opened error (no signature file written)\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "quorvel-cli: empty.bin: warning!!; File is empty!!; no hashing possible (no signature "
                           "file written)\n"))
        << r.err;
    // A failed file must not leave an empty or partial signature file behind.
    EXPECT_FALSE(exists(path("missing.bin.sig")));
    EXPECT_FALSE(exists(path("empty.bin.sig")));
    EXPECT_EQ(readfile(path("good.bin.sig")), label + decimal10);
}

TEST_F(CliHash, CheckErrorsGiveStatusOne)
{
    writefile(path("data.bin"), counting(100));
    writefile(path("data.bin.sig"), label + decimal100);
    writefile(path("orphan.bin.sig"), label + decimal10);
    // A folder stands where the data file of folder.sig should be. That signature file is itself
    // well formed, so the error comes from the data side.
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    writefile(path("folder.sig"), label + decimal10);
    writefile(path("junk.bin"), counting(10));
    // The label is right but a letter stands among the digits; nolabel.bin.sig below is the
    // reverse, good digits without the label.
    writefile(path("junk.bin.sig"), "hashing_zorls_65: 12x45");
    writefile(path("nolabel.bin"), counting(10));
    writefile(path("nolabel.bin.sig"), decimal10);
    writefile(path("huge.bin"), counting(10));
    // Label and digits are both in order here, so the length is the only ground for refusing the
    // file.
    writefile(path("huge.bin.sig"), label + std::string(5000, '1'));

    // A data file that cannot be read is FAILED and counted, as sha256sum -c
    // does; a signature file that is no such file is an error of its own.
    struct Case {
        std::string word;
        std::string error;
        // Left empty when the signature file itself is refused: such a word gets an error but no
        // result line. When set, it is the line expected on standard output for a data file that
        // could not be read.
        std::string failed = {};
    };
    // The first two rows have a usable signature file but no readable data file. The others fail
    // earlier, at the signature file or, for data.bin, at a name that does not end in .sig.
    const Case cases[] = {
        {"orphan.bin.sig", "orphan.bin: no such data file", "orphan.bin: FAILED open or read\n"},
        {"folder.sig", "folder: is a folder\n", "folder: FAILED open or read\n"},
        {"absent.bin.sig", "absent.bin.sig: cannot open the signature file"},
        {"junk.bin.sig", "junk.bin.sig: not a signature file"},
        {"nolabel.bin.sig", "nolabel.bin.sig: not a signature file"},
        {"huge.bin.sig", "huge.bin.sig: not a signature file (too long)"},
        {"data.bin", "data.bin: not a signature file name"},
    };
    for (const Case& c : cases) {
        // A good signature file goes first in each run, so its OK line must appear whatever
        // happens to the second word.
        const ProgramResult r = cli({"check", "data.bin.sig", c.word});
        EXPECT_EQ(r.status, 1) << c.word;
        EXPECT_EQ(r.out, "data.bin: OK\n" + c.failed) << c.word;
        EXPECT_TRUE(has(r.err, c.error)) << c.word << ": " << r.err;
        // Compares two truth values: the warning must be there when a FAILED line is expected and
        // must be missing when it is not.
        EXPECT_EQ(has(r.err, "WARNING: 1 listed file could not be read"), !c.failed.empty()) << c.word << r.err;
    }
}

TEST_F(CliHash, UsageErrorsGiveStatusTwo)
{
    // Covers a command without files, "--" with nothing after it, an unknown long option, and -f
    // given to check. Status 2 sets these apart from the status 1 of files that fail.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"hash"}, {"check"}, {"hash", "--"}, {"hash", "--frob", "x"}, {"check", "-f", "x.sig"}}) {
        const ProgramResult r = cli(words);
        EXPECT_EQ(r.status, 2) << words.size();
        EXPECT_FALSE(r.err.empty());
    }
}

} // namespace

TEST_F(CliHash, CheckCountsUnreadableDataFilesAsSha256sumDoes)
{
    writefile(path("good"), counting(100));
    writefile(path("bad"), counting(100));
    writefile(path("gone1"), counting(100));
    writefile(path("gone2"), counting(100));
    // All four files must exist while they are hashed; only afterwards is one changed and two
    // removed.
    ASSERT_EQ(cli({"hash", "good", "bad", "gone1", "gone2"}).status, 0);
    // One byte shorter than what was hashed, so the file can be read but does not match.
    writefile(path("bad"), counting(99));
    ASSERT_EQ(::unlink(path("gone1").c_str()), 0);
    ASSERT_EQ(::unlink(path("gone2").c_str()), 0);
    ProgramResult r = cli({"check", "good.sig", "gone1.sig", "bad.sig", "gone2.sig"});
    EXPECT_EQ(r.status, 1);
    // Results stand in the order of the words, with the unreadable files in their places and not
    // gathered at the end.
    EXPECT_EQ(r.out, "good: OK\ngone1: FAILED open or read\nbad: FAILED\ngone2: FAILED open or read\n");
    // Compares the whole error output: messages about single files first, then the totals,
    // unreadable files before mismatches. The wording follows the number, "2 listed files" here
    // and "1 listed file" below.
    EXPECT_EQ(r.err, "quorvel-cli: gone1: no such data file\n"
                     "quorvel-cli: gone2: no such data file\n"
                     "quorvel-cli: WARNING: 2 listed files could not be read\n"
                     "quorvel-cli: WARNING: 1 computed checksum did NOT match\n");
    // -q keeps the FAILED lines; one missing file alone fails too.
    r = cli({"check", "-q", "good.sig", "gone1.sig"});
    EXPECT_EQ(r.status, 1);
    // good.sig passes, but -q drops its OK line.
    EXPECT_EQ(r.out, "gone1: FAILED open or read\n");
    EXPECT_TRUE(has(r.err, "WARNING: 1 listed file could not be read")) << r.err;

    // check -: the names of the signature files on standard input.
    const ProgramResult listed = runprogram({QUORVEL_CLI_PATH, "check", "-"}, "good.sig\r\n\nbad.sig\n", folder_.path());
    EXPECT_EQ(listed.status, 1);
    // The list had a carriage return after good.sig and an empty line after that. Neither may
    // become part of a name or a result of its own. bad still has 99 bytes, hence the FAILED line
    // and status 1.
    EXPECT_EQ(listed.out, "good: OK\nbad: FAILED\n");
}
