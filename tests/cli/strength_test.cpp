// quorvel-cli's passphrase checks and generated passphrases, run as the real
// program on real files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <wx/init.h>

#include "passphrase/generate.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// Runs commands in a scratch folder that starts with one file, `data`, and checks exit status,
// both output streams and what is left on disk. The fixture's passphrase() writes the file `pass`,
// which later run() calls name with --passphrase-file, so it has to come before them. Snapshots of
// the folder around a command show whether a refusal left everything as it was. The later tests
// turn to passphrases that the program draws itself, held against the word list and alphabet of
// the library.
const std::string strong = "violin tundra gravel oxidize";
// Begins with a colon because the tests put the program and the command in front of it. It stops
// before the time, which depends on the passphrase.
const std::string warning = ": warning: the passphrase could be guessed in about ";

class CliStrength : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command runs without
        // its folder.
        ASSERT_FALSE(dir.path().empty());
        ScratchFolder::writeall(dir / "data", "the meeting is at nine\n");
    }

    // Starts the program in the scratch folder, so tests can use bare names such as `data`. The
    // words are taken by value: putting the path in front leaves the caller's list as it was,
    // ready to be run again.
    ProgramResult run(std::vector<std::string> words) const
    {
        words.insert(words.begin(), QUORVEL_CLI_PATH);
        return runprogram(words, {}, dir.path());
    }

    // The newline ends the line and is not part of the passphrase: the --generate test enciphers
    // under the bare text and deciphers with a file written here.
    void passphrase(const std::string& text) const { ScratchFolder::writeall(dir / "pass", text + "\n"); }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Members are built in this order and destroyed in reverse, so wxWidgets is up before the
    // folder is made and until it is gone.
    wxInitializer toolkit;
    ScratchFolder dir;
};

// Weak passphrases of the usual kinds: warned, refused with --require-strong
// (nothing written), quiet with -q; strong ones pass without a word.
TEST_F(CliStrength, EncipherWarnsOfAWeakPassphraseAndRefusesItWhenAsked)
{
    struct Case {
        const char* passphrase;
        bool weak;
    };
    const Case cases[] = {
        {"a", true},          {"anna1990", true},         {"password123", true},
        {"19900304", true},   {"qwertyuiop", true},       {"ilovemydog", true},
        {"violin tundra gravel oxidize", false},
        {"cornhusk gear emote driveway numbing estranged", false},
    };
    for (const Case& c : cases) {
        passphrase(c.passphrase);
        // Taken after `pass` is written, so that the new passphrase does not count as a change
        // made by the program.
        const auto before = dir.fullsnapshot();
        const ProgramResult refused = run({"encipher", "--require-strong", "--passphrase-file", "pass", "data"});
        if (c.weak) {
            EXPECT_EQ(refused.status, 1) << c.passphrase;
            EXPECT_EQ(refused.out, "") << c.passphrase;
            EXPECT_TRUE(refused.err.starts_with("quorvel-cli: encipher: refused (--require-strong): the passphrase "
                                                "could be guessed in about "))
                << refused.err;
            EXPECT_TRUE(has(refused.err, " on one machine; nothing is written\n")) << refused.err;
            EXPECT_EQ(dir.fullsnapshot(), before) << c.passphrase << ": nothing written";
        } else {
            EXPECT_EQ(refused.status, 0) << c.passphrase << refused.err;
            EXPECT_EQ(refused.err, "") << c.passphrase;
        }
        // All three encipher runs of a round write data_c3, so it is removed to start the next run
        // from the same folder. After a refusal there is nothing to remove, and the result is
        // ignored.
        std::remove((dir / "data_c3").c_str());

        const ProgramResult warned = run({"encipher", "--passphrase-file", "pass", "data"});
        // Without --require-strong a weak passphrase still enciphers: the warning changes neither
        // the status nor the output line.
        EXPECT_EQ(warned.status, 0) << c.passphrase << warned.err;
        EXPECT_EQ(warned.out, "enciphered: data -> data_c3\n");
        // Comparing the two truth values checks both directions at once: a weak passphrase must
        // warn and a strong one must not.
        EXPECT_EQ(has(warned.err, "quorvel-cli: encipher" + warning), c.weak) << c.passphrase << warned.err;
        std::remove((dir / "data_c3").c_str());

        // The data_c3 made here is kept, because the decipher run below reads it.
        const ProgramResult quiet = run({"encipher", "-q", "--passphrase-file", "pass", "data"});
        EXPECT_EQ(quiet.status, 0) << c.passphrase;
        EXPECT_EQ(quiet.err, "") << c.passphrase;

        // Deciphering never warns: the passphrase is the one the file has.
        const ProgramResult back = run({"decipher", "-o", "back", "--passphrase-file", "pass", "data_c3"});
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.err, "") << c.passphrase;
        std::remove((dir / "data_c3").c_str());
        std::remove((dir / "back").c_str());
    }
}

TEST_F(CliStrength, WarningNamesTheTime)
{
    passphrase("a");
    const ProgramResult r = run({"encipher", "--passphrase-file", "pass", "data"});
    // Compares all of standard error, so a second line or a changed hint fails too.
    EXPECT_EQ(r.err, "quorvel-cli: encipher" + warning +
                         "1 second on one machine ('quorvel-cli passphrase' makes one that holds; -q hides this "
                         "warning)\n");
}

TEST_F(CliStrength, KeygenAndHideAreCheckedToo)
{
    passphrase("anna1990");
    // One snapshot serves both refusals and, at the end, the hide and unhide round trip.
    const auto before = dir.fullsnapshot();
    const ProgramResult keygen =
        run({"keygen", "--id", "me", "--bits", "1024", "--require-strong", "--passphrase-file", "pass"});
    EXPECT_EQ(keygen.status, 1);
    EXPECT_TRUE(keygen.err.starts_with("quorvel-cli: keygen: refused (--require-strong)")) << keygen.err;
    const ProgramResult hide = run({"hide", "--require-strong", "--passphrase-file", "pass", "data"});
    EXPECT_EQ(hide.status, 1);
    EXPECT_TRUE(hide.err.starts_with("quorvel-cli: hide: refused (--require-strong)")) << hide.err;
    EXPECT_EQ(dir.fullsnapshot(), before) << "no key made, nothing renamed";

    const ProgramResult warned = run({"hide", "--passphrase-file", "pass", "data"});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_TRUE(warned.err.starts_with("quorvel-cli: hide" + warning)) << warned.err;
    // Giving the name back needs no new passphrase: no warning.
    const std::string hidden = warned.out.substr(warned.out.find(" -> ") + 4, std::string::npos);
    // `hidden` starts 4 characters after the start of " -> ", just past the arrow, and runs to the
    // end of the output. Its last character is the newline, cut off here to leave the bare name.
    const ProgramResult unhide =
        run({"unhide", "--passphrase-file", "pass", hidden.substr(0, hidden.size() - 1)});
    EXPECT_EQ(unhide.status, 0) << unhide.err;
    EXPECT_EQ(unhide.err, "");
    EXPECT_EQ(dir.fullsnapshot(), before);
}

TEST_F(CliStrength, PassphraseDrawsWhatIsAsked)
{
    const std::vector<std::string>* list = nullptr;
    wxString problem;
    // The list is loaded in the test process itself. ASSERT ends the test on failure, since the
    // next line dereferences `list`, which starts out null.
    ASSERT_TRUE(shippedwordlist(list, problem)) << problem;
    const std::set<std::string> known(list->begin(), list->end());
    struct Case {
        std::vector<std::string> words;
        std::size_t count;
        bool characters;
        const char* strength;
    };
    // Bits are the count times log2 of the choices: 6 x 12.92 gives 77.5 for words, 20 x 5.807
    // gives 116.1 for characters. `strength` is only the start of the message, so the time is left
    // open except in the last row, which spells it out. The first row names no count and so fixes
    // the default of six words.
    const Case cases[] = {
        {{"passphrase"}, 6, false, "6 words, each one of 7776: 77.5 bits; one machine would need "},
        {{"passphrase", "--words", "4"}, 4, false, "4 words, each one of 7776: 51.7 bits; one machine would need "},
        {{"passphrase", "--words=16"}, 16, false, "16 words, each one of 7776: 206.8 bits"},
        {{"passphrase", "--chars", "20"}, 20, true, "20 characters, each one of 56: 116.1 bits"},
        {{"passphrase", "--chars", "3"}, 3, true, "3 characters, each one of 56: 17.4 bits; one machine would need "
                                                   "1 second to try them all (weak: under a year)\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run(c.words);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(r.out.ends_with("\n"));
        const std::string pass = r.out.substr(0, r.out.size() - 1);
        if (c.characters) {
            EXPECT_EQ(pass.size(), c.count);
            EXPECT_EQ(pass.find_first_not_of(passphrasealphabet), std::string::npos) << pass;
        } else {
            std::size_t n = 0;
            // For the last word find() gives npos and min() cuts it to the length, which ends the
            // loop. With "ab cd" the words start at 0 and 3, then start is 6, past the size of 5,
            // and n is 2. Because of <=, a trailing space counts as one more, empty word.
            for (std::size_t start = 0, end; start <= pass.size(); start = end + 1, ++n) {
                end = std::min(pass.find(' ', start), pass.size());
                EXPECT_TRUE(known.contains(pass.substr(start, end - start))) << pass;
            }
            EXPECT_EQ(n, c.count) << pass;
        }
        EXPECT_TRUE(r.err.starts_with(std::string("quorvel-cli: passphrase: ") + c.strength)) << r.err;
        // Even the shortest case, 3 characters out of 56, has 175616 outcomes, so two equal draws
        // are rare.
        EXPECT_EQ(run({c.words.begin(), c.words.end()}).out == r.out, false) << "drawn anew each time";
    }
    EXPECT_EQ(run({"passphrase", "-q"}).err, "");
}

TEST_F(CliStrength, PassphraseRefusesWhatItCannotDraw)
{
    // 17 words is one more than the 16 drawn in the test above. --words and --chars exclude each
    // other, even when each value would do alone.
    const std::vector<std::vector<std::string>> cases = {
        {"passphrase", "--words", "0"},  {"passphrase", "--words", "17"}, {"passphrase", "--words", "four"},
        {"passphrase", "--chars", "200"}, {"passphrase", "--chars", "-1"}, {"passphrase", "--words", "4", "--chars", "9"},
        {"passphrase", "extra"},
    };
    for (const auto& words : cases) {
        const ProgramResult r = run(words);
        EXPECT_EQ(r.status, 2) << words.back() << r.err;
        EXPECT_EQ(r.out, "") << words.back();
    }
}

TEST_F(CliStrength, EncipherGenerateShowsThePassphraseOnceAndUsesIt)
{
    const ProgramResult r = run({"encipher", "--generate", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lead = "quorvel-cli: encipher: the passphrase, shown only this once (keep it; without it "
                             "nothing deciphers): ";
    ASSERT_TRUE(r.err.starts_with(lead)) << r.err;
    // The passphrase is what stands between the lead and the first newline. Putting the message
    // together again from these parts shows that nothing follows it.
    const std::string pass = r.err.substr(lead.size(), r.err.find('\n') - lead.size());
    EXPECT_EQ(r.err, lead + pass + "\n") << "said once, and no warning";
    // Five spaces make six words, the same default as the passphrase command.
    EXPECT_EQ(std::count(pass.begin(), pass.end(), ' '), 5) << pass;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data", "data_c3"})) << "the passphrase is in no file";

    // Written only after the folder's names were checked, as `pass` would otherwise be among them.
    passphrase(pass);
    const ProgramResult back = run({"decipher", "-o", "back", "--passphrase-file", "pass", "data_c3"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ScratchFolder::readall(dir / "back"), "the meeting is at nine\n");

    const ProgramResult both = run({"encipher", "--generate", "--passphrase-file", "pass", "-f", "data"});
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(both.err.starts_with("quorvel-cli: encipher: '--generate' makes the passphrase")) << both.err;
}

TEST_F(CliStrength, AGeneratedPassphraseNobodySawEnciphersNothing)
{
    // Standard error closed or full: the passphrase cannot be shown, so nothing may
    // be enciphered under it.
    for (const char* redirect : {"2>&-", "2>/dev/full"}) {
        // sh -c takes the word after the script as $0, so the program's path needs no quoting
        // inside the script. exec replaces the shell, which makes the status the program's own.
        // 2>&- closes standard error, while /dev/full accepts the open but fails each write for
        // lack of space.
        const ProgramResult r = runprogram(
            {"/bin/sh", "-c", std::string("exec \"$0\" encipher --generate data ") + redirect, QUORVEL_CLI_PATH}, {},
            dir.path());
        EXPECT_EQ(r.status, 1) << redirect;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"data"})) << redirect;
    }
}

} // namespace
