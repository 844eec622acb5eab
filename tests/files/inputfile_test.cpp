// Checked input: lengths of regular and other files, reads in pieces, the
// read-failure seam, the system's reason for a failure, and the identity of
// the file that was opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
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

TEST(InputFile, AFailureKeepsTheSystemsReason)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "f", "abcdef");
    InputFile in;
    char buf[4];
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"a missing file", dir / "missing", ENOENT},
        {"an empty name", "", ENOENT},
        {"a folder read", dir.path(), EISDIR},
    };
    for (const Case& c : cases) {
        if (in.open(c.path)) {
            EXPECT_EQ(in.read(buf, sizeof buf), -1) << c.what;
        }
        EXPECT_EQ(in.error(), c.error) << c.what;
    }
    // Open again: no failure so far; a read failing through the seam is EIO.
    ASSERT_TRUE(in.open(dir / "f"));
    EXPECT_EQ(in.error(), 0);
    ScopedInputFault fault([](int count) { return count == 1; });
    EXPECT_EQ(in.read(buf, 2), -1);
    EXPECT_EQ(in.error(), EIO);
    // A file of the wrong kind is refused, but the system did not fail.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(in.openfile(dir / "pipe", true));
    EXPECT_EQ(in.error(), 0);
}

TEST(InputFile, TheIdentityIsThatOfTheFileOpenedNotOfTheName)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "f", "the first file");
    InputFile in;
    EXPECT_FALSE(in.identity().known);
    ASSERT_TRUE(in.open(dir / "f"));
    const FileIdentity first = in.identity();
    EXPECT_TRUE(first.known);
    EXPECT_TRUE(first.regular);
    EXPECT_EQ(first.size, 14);
    struct stat st;
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(FileIdentity::of(st), first);

    // Another file under the name: the descriptor still has the first one.
    ASSERT_EQ(std::rename((dir / "f").c_str(), (dir / "g").c_str()), 0);
    ScratchFolder::writeall(dir / "f", "the first file");
    ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
    EXPECT_NE(FileIdentity::of(st), first);
    EXPECT_EQ(in.identity(), first);

    // Written to: the same inode, another size.
    ScratchFolder::writeall(dir / "g", "the first file, longer");
    EXPECT_NE(in.identity(), first);
    EXPECT_EQ(in.identity().inode, first.inode);
}
