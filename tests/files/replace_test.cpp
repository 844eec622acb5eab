// Output files that appear whole or not at all, with every step made to fail.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/replace.h"
#include "support/scratch_folder.h"

namespace {

// Repeats the alphabet, so byte 26 is 'a' again. The content depends on the length alone.
std::string bigtext(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Drops the bits for the kind of file and keeps the permissions. It follows links, and as the
// struct starts zeroed, a failed stat() gives 0.
mode_t modeof(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(ReplaceFile, WritesANewFileAndLeavesNothingElse)
{
    ScratchFolder dir;
    const std::string target = dir / "out.bin";
    ReplaceFile out;
    ASSERT_TRUE(out.open(target));
    EXPECT_EQ(dir.names().size(), 1u); // the temporary file, beside the target
    // rfind() with position 0 looks at the start of the string only, so this tests for a prefix.
    // The temporary file has to be in the target's folder because rename() does not work across
    // file systems.
    EXPECT_EQ(out.temppath().rfind(dir.path() + "/.quorvel-", 0), 0u);
    EXPECT_NE(access(target.c_str(), F_OK), 0); // not there before commit
    ASSERT_TRUE(out.write("hello ", 6));
    ASSERT_TRUE(out.write("world", 5));
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(out.temppath().empty());
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"out.bin", ScratchFolder::fingerprint("hello world")}}));
    // The mask can be read only by setting it, so the second call puts the old one back. With a
    // mask of 022 the new file gets 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(modeof(target), 0666 & ~mask);
}

TEST(ReplaceFile, ReplacesAnExistingFileAndKeepsItsPermissions)
{
    ScratchFolder dir;
    const std::string target = dir / "secret";
    ScratchFolder::writeall(target, "old content that is longer");
    // A new file would get 0644 under the common mask of 022, so 0600 shows that the mode was
    // taken over from the old file. The new content is shorter too, so a rest of the old one would
    // show in the fingerprint.
    chmod(target.c_str(), 0600);
    ASSERT_TRUE(replacefile(target, "new", 3));
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"secret", ScratchFolder::fingerprint("new")}}));
    EXPECT_EQ(modeof(target), 0600u);
}

TEST(ReplaceFile, EveryFailingStepLeavesTheOldFileAndNoLeftovers)
{
    struct Case {
        ReplaceStep step;
        int count;
    };
    // The number says which occurrence of the step fails. {write, 3} strikes after two writes have
    // gone through, when the temporary file already holds data that must disappear.
    const Case cases[] = {{ReplaceStep::create, 1}, {ReplaceStep::write, 1}, {ReplaceStep::write, 3},
                          {ReplaceStep::sync, 1},   {ReplaceStep::close, 1}, {ReplaceStep::rename, 1}};
    for (const Case& c : cases) {
        ScratchFolder dir;
        const std::string target = dir / "data";
        ScratchFolder::writeall(target, "precious");
        const auto before = dir.snapshot();
        {
            ScopedReplaceFault fault([&](ReplaceStep step, int count) { return step == c.step && count == c.count; });
            // Declared after the fault and so destroyed before it: the cleanup runs with the fault
            // still in place, and the snapshot is compared after both are gone.
            ReplaceFile out;
            bool ok = out.open(target);
            const std::string chunk = bigtext(100000);
            for (int i = 0; ok && i < 4; ++i)
                ok = out.write(chunk.data(), chunk.size());
            // After a failed open or write the && skips commit(), which is why the write cases
            // call it once more below.
            ok = ok && out.commit();
            EXPECT_FALSE(ok) << static_cast<int>(c.step) << "/" << c.count;
            if (c.step == ReplaceStep::write) {
                EXPECT_FALSE(out.commit()); // a failed write poisons the file
            }
        }
        EXPECT_EQ(dir.snapshot(), before) << static_cast<int>(c.step) << "/" << c.count;
    }
}

TEST(ReplaceFile, WithoutCommitNothingRemains)
{
    ScratchFolder dir;
    {
        // Here the destructor alone has to remove the temporary file. The second half does the
        // same through abandon(), after which the object must refuse to write or commit.
        ReplaceFile out;
        ASSERT_TRUE(out.open(dir / "never"));
        ASSERT_TRUE(out.write("x", 1));
    }
    EXPECT_TRUE(dir.names().empty());
    ReplaceFile out;
    ASSERT_TRUE(out.open(dir / "never"));
    out.abandon();
    EXPECT_TRUE(dir.names().empty());
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_FALSE(out.commit());
}

TEST(ReplaceFile, RefusesNamesThatCannotBeFiles)
{
    ScratchFolder dir;
    ReplaceFile out;
    EXPECT_FALSE(out.open(""));
    EXPECT_FALSE(out.open(dir / "missing/folder/file"));
    EXPECT_FALSE(out.open(dir.path() + "/"));
    // A folder of that name cannot be replaced by a file.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    EXPECT_FALSE(replacefile(dir / "sub", "x", 1));
    // The failure comes after the name has been accepted as a path, so the temporary file is
    // looked for beside the folder and, in the next line, inside it.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(ScratchFolder::listnames(dir / "sub").empty());
}

TEST(ReplaceFile, ASymbolicLinkHasItsTargetReplaced)
{
    ScratchFolder dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    ScratchFolder::writeall(dir / "real/file", "old");
    // The link's text is relative to the folder that holds the link, not to the working folder,
    // and has to be resolved that way.
    ASSERT_EQ(symlink("real/file", (dir / "link").c_str()), 0);
    ASSERT_TRUE(replacefile(dir / "link", "new", 3));
    // readlink() writes no terminating zero. The zeroed buffer and the size less one make sure
    // that there is one for the comparison.
    char buf[64] = {};
    ASSERT_GT(readlink((dir / "link").c_str(), buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "real/file");
    EXPECT_EQ(ScratchFolder::readall(dir / "real/file"), "new");
    EXPECT_EQ(ScratchFolder::listnames(dir / "real"), std::vector<std::string>{"file"});
}

TEST(ReplaceFile, ANameWithoutFolderLandsInTheWorkingFolder)
{
    ScratchFolder dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The result is kept and checked only after the old working folder is back. A check that left
    // the test before that would strand later tests in a folder that is about to be deleted.
    const bool ok = replacefile("plain name \xC3\xA4.txt", "content", 7);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"plain name \xC3\xA4.txt", ScratchFolder::fingerprint("content")}}));
}
