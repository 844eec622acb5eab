// quorvel-cli selftest, run as the real program: every known answer right on
// this machine, and one answer broken on purpose named as it fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// Both tests compare the program's whole output with text rebuilt from this one list, so its order
// and spelling must match what is printed. report() gives the line for each item, and each test
// adds its own summary, where the total of 6 is written by hand.
const std::vector<std::string> items = {"cipher block", "cipher file", "digest", "integrity tag", "key set", "arithmetic"};

std::string report(const std::string& broken)
{
    std::string out;
    for (const std::string& item : items)
        out += "selftest: " + item + (item == broken ? " FAILED\n" : " ok\n");
    return out;
}

} // namespace

TEST(CliSelftest, EveryKnownAnswerIsRight)
{
    const ProgramResult r = runprogram({QUORVEL_CLI_PATH, "selftest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, report("") + "selftest: all 6 passed\n");
    EXPECT_EQ(r.err, "");
}

#ifdef QUORVEL_TEST_SEAMS
TEST(CliSelftest, ABrokenAnswerIsNamedAndFails)
{
    for (const std::string& broken : items) {
        // env sets the variable for this one run only, so the break does not carry over to the
        // next item.
        const ProgramResult r = runprogram({"/usr/bin/env", "QUORVEL_TEST_BREAK_SELFTEST=" + broken, QUORVEL_CLI_PATH,
                                            "selftest"});
        EXPECT_EQ(r.status, 1) << broken;
        // The other five items must still report ok: one failure does not end the run early.
        EXPECT_EQ(r.out, report(broken) + "selftest: 1 of 6 FAILED\n") << broken;
    }
}
#endif

TEST(CliSelftest, TakesNoWords)
{
    const ProgramResult r = runprogram({QUORVEL_CLI_PATH, "selftest", "file"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvel-cli: selftest: takes no words ('file')\nTry 'quorvel-cli help selftest'.\n");
}
