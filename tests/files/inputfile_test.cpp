// Checked input: lengths of regular and other files, reads in pieces, and the
// read-failure seam.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/inputfile.h"
#include "support/scratch_folder.h"

// The same InputFile is opened again and again without a close in between, so each open has to
// start afresh from its own file.
TEST(InputFile, LengthsAndReads)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "f", "0123456789");
    InputFile in;
    ASSERT_TRUE(in.open(dir / "f"));
    EXPECT_EQ(in.regularsize(), 10);
    EXPECT_EQ(in.length(), 10);
    char buf[16] = {};
    EXPECT_EQ(in.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // length() must leave the reading position at the start. Of ten bytes four are taken, so
    // asking for 16 gives the remaining 6, then 0 at the end.
    EXPECT_EQ(in.read(buf, 16), 6);
    EXPECT_EQ(in.read(buf, 16), 0);

    // A device is counted by reading and set back to its start.
    ASSERT_TRUE(in.open("/dev/null"));
    EXPECT_EQ(in.regularsize(), -1);
    EXPECT_EQ(in.length(), 0);

    // A folder opens but cannot be read.
    ASSERT_TRUE(in.open(dir.path()));
    EXPECT_EQ(in.length(), -1);
    EXPECT_EQ(in.read(buf, 1), -1);

    EXPECT_FALSE(in.open(dir / "missing"));
    EXPECT_FALSE(in.open(""));
    EXPECT_EQ(in.read(buf, 1), -1);
}

TEST(InputFile, PipesCannotGoBack)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    // With the last write end closed, a reader meets the end after "abc" instead of waiting for
    // more.
    close(fds[1]);
    InputFile in;
    ASSERT_TRUE(in.open("/proc/self/fd/" + std::to_string(fds[0])));
    close(fds[0]);
    // Counting would use up the three bytes, and a pipe cannot seek back to them, so the answer is
    // -1 and not 3.
    EXPECT_EQ(in.length(), -1);
}

TEST(InputFile, TheChosenReadFails)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "f", "abcdef");
    InputFile in;
    ASSERT_TRUE(in.open(dir / "f"));
    // Reads are counted from 1, so only the second fails and the third works again.
    ScopedInputFault fault([](int count) { return count == 2; });
    char buf[4];
    EXPECT_EQ(in.read(buf, 2), 2);
    EXPECT_EQ(in.read(buf, 2), -1);
    EXPECT_EQ(in.read(buf, 2), 2);
}

TEST(InputFile, OnlyRegularFilesAndBlockDevicesHaveALength)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "f", "x");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    InputFile in;
    ASSERT_TRUE(in.open(dir / "f"));
    EXPECT_TRUE(in.countable());
    ASSERT_TRUE(in.open(dir / "pipe")); // does not wait for a writer
    EXPECT_FALSE(in.countable());
    char buf[4];
    EXPECT_EQ(in.read(buf, sizeof buf), 0);
    // This device never ends, so counting it by reading would never finish.
    ASSERT_TRUE(in.open("/dev/zero"));
    EXPECT_FALSE(in.countable());
    ASSERT_TRUE(in.open(dir.path()));
    EXPECT_FALSE(in.countable());
}
