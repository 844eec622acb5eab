// quorvel-cli's own words: help, version and usage errors.
#include <gtest/gtest.h>

#include "support/run_program.h"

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
    EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
    EXPECT_EQ(runprogram({QUORVEL_CLI_PATH}).status, 2);
}
