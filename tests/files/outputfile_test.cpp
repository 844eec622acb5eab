// The one writer of every output: refusals of names that are not plain files,
// no replacing unless asked, nothing visible before the end, permissions from
// the source, and every failing step leaving the folder as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "files/outputfile.h"
#include "support/scratch_folder.h"

namespace {

// The alphabet over and over: 28 bytes end in "ab". The content depends on the length alone, so
// two calls with the same length give the same bytes.
std::string bigtext(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Keeps the setuid, setgid and sticky bits beside the nine permission bits, so an unexpected one
// of these fails a comparison too. Symbolic links are followed, as stat does.
mode_t modeof(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs the writer on the unnamed road and on the named one (a file system
// without O_TMPFILE).
struct Road {
    const char* name;
    // When true, the unnamed step is made to fail, which drives the writer onto the named road
    // even where the file system could do without.
    bool named;
};
// The order matters: TheNamedRoadUsesAPrivateTemporaryFile picks roads[1] by its index.
const Road roads[] = {{"unnamed", false}, {"named", true}};

// Builds a hook that answers for the unnamed step by itself and hands the other steps to more.
// True makes a step fail. Both arguments are captured by value, but whatever more itself captures
// by reference must outlive the hook.
OutputFaultHook roadhook(const Road& road, OutputFaultHook more = {})
{
    return [road, more](OutputStep step, int count) {
        if (step == OutputStep::unnamed)
            return road.named;
        // An empty more is not called, and then no further step fails.
        return more && more(step, count);
    };
}

} // namespace

TEST(OutputFile, NothingIsVisibleBeforeCommitOnTheUnnamedRoad)
{
    ScratchFolder dir;
    const std::string target = dir / "out.bin";
    OutputFile out;
    ASSERT_TRUE(out.open(target));
    // Holds only where the scratch folder's file system supports O_TMPFILE.
    EXPECT_FALSE(out.named());
    EXPECT_TRUE(dir.names().empty()); // not even a temporary name
    ASSERT_TRUE(out.write("hello ", 6));
    ASSERT_TRUE(out.write("world", 5));
    EXPECT_TRUE(dir.names().empty());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"out.bin", ScratchFolder::fingerprint("hello world")}}));
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file made by another thread between the two calls would get the
    // wrong permissions.
    const mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 this is 0666 & ~022 = 0644, the mode an ordinary new file gets.
    EXPECT_EQ(modeof(target), 0666 & ~mask);
}

TEST(OutputFile, TheNamedRoadUsesAPrivateTemporaryFile)
{
    ScratchFolder dir;
    ScopedOutputFault named(roadhook(roads[1]));
    OutputFile out;
    ASSERT_TRUE(out.open(dir / "out", {.mode = 0644}));
    EXPECT_TRUE(out.named());
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 1u);
    // It carries the writer's process number, so that a later run can tell it from a live one.
    const std::string own = ".quorvel-" + std::to_string(getpid()) + "-";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with own.
    EXPECT_EQ(names[0].rfind(own, 0), 0u) << names[0];
    // Eight changing characters and the four of ".tmp" follow. For process 1234 the beginning has
    // 14 characters and the whole name 26.
    EXPECT_EQ(names[0].size(), own.size() + 8 + 4) << names[0];
    EXPECT_TRUE(names[0].ends_with(".tmp")) << names[0];
    EXPECT_EQ(modeof(dir / names[0]), 0600u); // clear text is never readable by others on the way
    ASSERT_TRUE(out.write("x", 1));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
    // The mode asked for appears only with the final name; until then the file stayed at 0600.
    EXPECT_EQ(modeof(dir / "out"), 0644u);
}

TEST(OutputFile, NamesThatAreNotPlainFilesAreRefusedAndLeftAlone)
{
    struct Case {
        const char* what;
        OutputProblem problem;
        bool replace;
    };
    // Replacing is allowed in all cases but the last, which shows that the permission to replace
    // covers plain writable files and nothing else.
    const Case cases[] = {
        {"symlink to a file", OutputProblem::symlink, true},
        {"dangling symlink", OutputProblem::symlink, true},
        {"symlink to a folder", OutputProblem::symlink, true},
        {"folder", OutputProblem::folder, true},
        {"fifo", OutputProblem::fifo, true},
        {"device", OutputProblem::device, true},
        {"socket", OutputProblem::socket, true},
        {"write-protected file", OutputProblem::writeprotected, true},
        {"existing file", OutputProblem::exists, false},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ": " + c.what);
            ScratchFolder dir;
            // The target of one of the links; writing through that link would change it.
            ScratchFolder::writeall(dir / "data", "precious");
            ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
            const std::string out = dir / "out";
            const std::string what = c.what;
            // Stays 0 for the kinds that are made further down, so the check after the chain
            // passes for them.
            int made = 0;
            if (what == "symlink to a file")
                made = symlink("data", out.c_str());
            else if (what == "dangling symlink")
                made = symlink("nowhere", out.c_str());
            else if (what == "symlink to a folder")
                made = symlink("sub", out.c_str());
            else if (what == "folder")
                made = mkdir(out.c_str(), 0755);
            else if (what == "fifo")
                made = mkfifo(out.c_str(), 0644);
            ASSERT_EQ(made, 0);
            if (what == "device") {
                if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                    continue; // not allowed here (not root): nothing to show
            } else if (what == "socket") {
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                // The address holds a path of fixed size. Less than, not equal, leaves room for
                // the closing zero that strcpy adds.
                ASSERT_LT(out.size(), sizeof addr.sun_path);
                std::strcpy(addr.sun_path, out.c_str());
                // Binding creates the socket's name in the folder, and closing the descriptor does
                // not take it away again.
                ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                close(fd);
            } else if (what.find("file") != std::string::npos && what.find("symlink") == std::string::npos) {
                // Reached by "write-protected file" and "existing file". The link cases also
                // contain the word file, which is why the condition shuts them out.
                ScratchFolder::writeall(out, "old output");
                if (what == "write-protected file") {
                    // A rename over this file would succeed, as it needs write permission on the
                    // folder only, and root could even open it. The refusal therefore has to come
                    // from a look at the mode.
                    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
                }
            }
            const auto before = dir.fullsnapshot();
            // The question asked in advance and the attempt to open must give the same answer; the
            // check after open compares the second with the same value.
            EXPECT_EQ(outputproblem(out, c.replace), c.problem);
            EXPECT_FALSE(outputproblemtext(c.problem).empty());
            ScopedOutputFault hook(roadhook(road));
            OutputFile file;
            EXPECT_FALSE(file.open(out, {.replace = c.replace}));
            EXPECT_EQ(file.problem(), c.problem);
            // After a refused open, write and commit must fail quietly, without a file behind
            // them.
            EXPECT_FALSE(file.write("x", 1));
            EXPECT_FALSE(file.commit());
            // The call that does everything at once has to refuse in the same way.
            EXPECT_FALSE(writeoutput(out, "x", 1, {.replace = c.replace}));
            EXPECT_EQ(dir.fullsnapshot(), before);
            EXPECT_EQ(ScratchFolder::readall(dir / "data"), "precious");
        }
    }
}

TEST(OutputFile, AReplacementIsNeverWiderThanTheSourceOrTheOldFile)
{
    struct Case {
        int existing; // -1: no old file
        int source;   // the rules' mode; -1: none given
        mode_t expected;
    };
    // Where both modes are known, only the bits set in both remain: 0640 and 0604 share just 0600.
    // With no old file the source's mode stands alone, and with no source the old file's mode
    // does.
    const Case cases[] = {
        {-1, 0600, 0600}, {-1, 0640, 0640}, {0644, 0600, 0600}, {0600, 0644, 0600},
        {0640, 0604, 0600}, {0600, -1, 0600},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + " " + std::to_string(c.existing) + "/" + std::to_string(c.source));
            ScratchFolder dir;
            const std::string target = dir / "f";
            if (c.existing >= 0) {
                ScratchFolder::writeall(target, "old");
                // Set explicitly, because the mode of a freshly written file depends on the umask.
                ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.existing)), 0);
            }
            ScopedOutputFault hook(roadhook(road));
            ASSERT_TRUE(writeoutput(target, "new", 3, {.replace = true, .mode = c.source}));
            EXPECT_EQ(ScratchFolder::readall(target), "new");
            EXPECT_EQ(modeof(target), c.expected);
            EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
        }
    }
}

TEST(OutputFile, ACompleteFileUnderATemporaryNameIsOnlyItsOwners)
{
    // Just before the final name is given, a kill would leave the finished
    // file under its temporary name: it must not be readable by others then.
    for (const Road& road : roads) {
        for (bool replace : {true, false}) {
            SCOPED_TRACE(std::string(road.name) + (replace ? " replacing" : " new"));
            ScratchFolder dir;
            const std::string target = dir / "f";
            if (replace)
                ScratchFolder::writeall(target, "old");
            // Declared before the hook that fills it by reference, so it outlives the hook.
            std::vector<mode_t> seen;
            ScopedOutputFault hook(roadhook(road, [&](OutputStep step, int) {
                if (step == OutputStep::name)
                    for (const std::string& name : dir.names())
                        if (name != "f")
                            seen.push_back(modeof(dir / name));
                // The hook only looks; returning false lets the step go ahead.
                return false;
            }));
            ASSERT_TRUE(writeoutput(target, "new", 3, {.replace = replace, .mode = 0644}));
            // The count is 1 if the road is named or a file is replaced, otherwise 0. On the
            // unnamed road a new file can be linked straight to its final name. A link cannot
            // overwrite, though, so a replacement first needs a temporary name that is then
            // renamed over the old file.
            EXPECT_EQ(seen, std::vector<mode_t>(road.named || replace ? 1 : 0, 0600));
            EXPECT_EQ(modeof(target), 0644u);
        }
    }
}

TEST(OutputFile, AReplacedFileKeepsItsOwnerWhereThatIsAllowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to someone else";
    for (const Road& road : roads) {
        ScratchFolder dir;
        const std::string target = dir / "f";
        ScratchFolder::writeall(target, "old");
        // Done after the writing, since the file belongs to root when it is made.
        ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
        ScopedOutputFault hook(roadhook(road));
        ASSERT_TRUE(writeoutput(target, "new", 3, {.replace = true, .mode = 0644}));
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The replacement is a new file and would belong to root, which made it, unless the writer
        // hands it over.
        EXPECT_EQ(st.st_uid, 1234u) << road.name;
        EXPECT_EQ(st.st_gid, 5678u) << road.name;
    }
}

TEST(OutputFile, EveryFailingStepLeavesTheOldFileAndNoLeftovers)
{
    struct Case {
        OutputStep step;
        // Which occurrence of the step is to fail, counted from 1.
        int count;
    };
    // The write step fails once at the very first piece and once at the third, when two have
    // already gone through and there is something to clean up.
    const Case cases[] = {{OutputStep::create, 1}, {OutputStep::write, 1}, {OutputStep::write, 3},
                          {OutputStep::sync, 1},   {OutputStep::close, 1}, {OutputStep::name, 1}};
    for (const Road& road : roads) {
        for (bool replace : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(road.name) + (replace ? " replacing " : " new ") +
                             std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(c.count));
                ScratchFolder dir;
                const std::string target = dir / "data";
                if (replace)
                    ScratchFolder::writeall(target, "precious");
                // For a new file this is an empty folder, so the comparison at the end also
                // demands that no partial output appears.
                const auto before = dir.fullsnapshot();
                {
                    ScopedOutputFault fault(roadhook(road, [&](OutputStep step, int count) {
                        return step == c.step && count == c.count;
                    }));
                    // Declared inside the block, so the writer is gone before the folder is
                    // compared; whatever it has to tidy up must be done by then.
                    OutputFile out;
                    bool ok = out.open(target, {.replace = replace});
                    const std::string chunk = bigtext(100000);
                    // Four pieces of 100000 bytes each, so that the third write is reached. The
                    // loop ends at the first failure.
                    for (int i = 0; ok && i < 4; ++i)
                        ok = out.write(chunk.data(), chunk.size());
                    // A commit is tried only if opening and all writes succeeded. Which call fails
                    // depends on the step, so only the joint result is checked.
                    ok = ok && out.commit();
                    EXPECT_FALSE(ok);
                    if (c.step == OutputStep::write) {
                        EXPECT_FALSE(out.commit()); // a failed write poisons the file
                    }
                }
                EXPECT_EQ(dir.fullsnapshot(), before);
            }
        }
    }
}

TEST(OutputFile, ANameThatAppearsMeanwhileIsNotReplaced)
{
    for (const Road& road : roads) {
        ScratchFolder dir;
        ScopedOutputFault hook(roadhook(road));
        OutputFile out;
        ASSERT_TRUE(out.open(dir / "f"));
        ASSERT_TRUE(out.write("mine", 4));
        // Someone else takes the name after open has found it free. The check at opening is
        // therefore not enough, and commit must give the name in a way that cannot overwrite.
        ScratchFolder::writeall(dir / "f", "someone else's");
        EXPECT_FALSE(out.commit()) << road.name;
        EXPECT_EQ(out.problem(), OutputProblem::exists);
        EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"f", ScratchFolder::fingerprint("someone else's")}}));

        // A name that became a link before a replacement is left alone too.
        ScratchFolder::writeall(dir / "g", "old");
        OutputFile again;
        ASSERT_TRUE(again.open(dir / "g", {.replace = true}));
        ASSERT_TRUE(again.write("new", 3));
        // The plain file that open accepted is swapped for a link before the commit, so commit has
        // to look at the name again.
        ASSERT_EQ(unlink((dir / "g").c_str()), 0);
        ASSERT_EQ(symlink("f", (dir / "g").c_str()), 0);
        EXPECT_FALSE(again.commit()) << road.name;
        EXPECT_EQ(again.problem(), OutputProblem::symlink);
        EXPECT_EQ(ScratchFolder::readall(dir / "f"), "someone else's");
        // Both writers still exist at this point, so the failed commits themselves must have
        // removed any temporary file, not the end of the objects.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"f", "g"}));
    }
}

TEST(OutputFile, RefusesNamesThatCannotBeFiles)
{
    ScratchFolder dir;
    OutputFile out;
    EXPECT_FALSE(out.open(""));
    // Missing folders are not created on the way.
    EXPECT_FALSE(out.open(dir / "missing/folder/file"));
    // Nothing follows the last slash, so there is no file name; the next one, "..", names a
    // folder.
    EXPECT_FALSE(out.open(dir.path() + "/"));
    EXPECT_FALSE(out.open(dir.path() + "/.."));
    EXPECT_TRUE(dir.names().empty());
}

TEST(OutputFile, ANameWithoutFolderLandsInTheWorkingFolder)
{
    ScratchFolder dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The result is kept and checked only after the way back. The working folder belongs to the
    // whole process, and the scratch folder must not still be it when later tests run.
    const bool ok = writeoutput("plain name \xC3\xA4.txt", "content", 7);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir.snapshot(), (std::map<std::string, std::string>{{"plain name \xC3\xA4.txt", ScratchFolder::fingerprint("content")}}));
}

TEST(OutputFile, ANamedTemporaryFileGoesWithTheSignalsThatEndAProgram)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ScratchFolder dir;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A signal that the parent ignores stays ignored in the child. Without this reset, a
            // run started with SIGHUP ignored would not end at that signal.
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                std::signal(s, SIG_DFL);
            // Must come after the reset above, which would otherwise undo the handling of the
            // signals that this sets up.
            installoutputcleanup();
            // Set for good and not for a scope, as the child ends by a signal and has nothing to
            // restore.
            setoutputfaulthook([](OutputStep step, int) { return step == OutputStep::unnamed; });
            OutputFile out;
            // Leaving by _exit runs no destructors or exit handlers, so the child does not remove
            // the scratch folder that the parent still has to inspect.
            if (!out.open(dir / "f") || !out.write("clear text", 10) || !out.named())
                _exit(3);
            std::raise(sig);
            _exit(4); // not reached: the signal ends the program
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Tells death by a signal from the exits with 3 and 4, which would mean a failed setup or
        // a signal that did not end the child.
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
        // The cleanup must not hide the cause: whoever waits for the program sees the signal that
        // was sent.
        EXPECT_EQ(WTERMSIG(status), sig);
        // The child's destructors never ran, so only the cleanup can have removed the file.
        EXPECT_TRUE(dir.names().empty()) << sig;
    }
}

TEST(OutputFile, OnlyTheTemporaryFilesOfDeadWritersAreRemoved)
{
    // A process number that no longer runs: a child that has ended and been reaped.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child still counts
    // as existing until it is waited for, hence the order.
    ASSERT_EQ(kill(child, 0), -1);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());

    ScratchFolder dir;
    const std::string stale = ".quorvel-" + dead + "-aB3dE5gH.tmp";
    ScratchFolder::writeall(dir / stale, "clear text left by a killed writer");
    ScratchFolder::writeall(dir / "target", "not a temporary file");
    // Each name misses the rule in one way: a living process, a surplus "~", seven characters for
    // eight, an underscore among them, a number with a leading zero, a missing dash or dot.
    // Process 1 runs as root, so for another user the question fails for want of permission, which
    // must not be taken for a dead process.
    const std::vector<std::string> kept = {
        ".quorvel-" + alive + "-aB3dE5gH.tmp",    // a writer that still runs
        ".quorvel-1-aB3dE5gH.tmp",                // another process that runs
        ".quorvel-" + dead + "-aB3dE5gH.tmp~",    // not exactly the pattern
        ".quorvel-" + dead + "-aB3dE5g.tmp",
        ".quorvel-" + dead + "-aB3dE5g_.tmp",
        ".quorvel-0" + dead + "-aB3dE5gH.tmp",
        ".quorvel-" + dead + "aB3dE5gH.tmp",
        ".quorvel-aB3dE5gH12.tmp",                // no process number
        "quorvel-" + dead + "-aB3dE5gH.tmp",
    };
    for (const std::string& name : kept)
        ScratchFolder::writeall(dir / name, "kept");
    // Of the pattern but no plain file: a link (to a file, which stays too) and a folder.
    const std::string link = ".quorvel-" + dead + "-LinkLink.tmp", folder = ".quorvel-" + dead + "-Folder00.tmp";
    ASSERT_EQ(symlink("target", (dir / link).c_str()), 0);
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    // Another user's file: only root can make one here.
    const std::string others = ".quorvel-" + dead + "-Others00.tmp";
    // For other users this file is not made; it is then missing from both snapshots, and the
    // comparison still holds.
    if (geteuid() == 0) {
        ScratchFolder::writeall(dir / others, "someone else's");
        ASSERT_EQ(chown((dir / others).c_str(), 1234, 1234), 0);
    }

    const auto before = dir.fullsnapshot();
    const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Just the stale file counts. The link, the folder and another user's file bear a dead
    // writer's number but are passed over.
    EXPECT_EQ(removestaletemporaries(fd), 1);
    auto expected = before;
    // Starting from the full snapshot makes the check work both ways: the stale file is gone, and
    // nothing else was touched or added.
    expected.erase(stale);
    EXPECT_EQ(dir.fullsnapshot(), expected);
    // A second sweep of the same descriptor reads the folder from its start again.
    ScratchFolder::writeall(dir / (".quorvel-" + dead + "-Second00.tmp"), "left later");
    // The descriptor remains the caller's and is used again here, so the first sweep must not have
    // closed it.
    EXPECT_EQ(removestaletemporaries(fd), 1);
    close(fd);
    EXPECT_EQ(dir.fullsnapshot(), expected);
}

TEST(OutputFile, AStreamWritesThroughAndADiscardKeepsNothing)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    OutputFile stream;
    ASSERT_TRUE(stream.openstream(ends[1]));
    ASSERT_TRUE(stream.write("through ", 8));
    char got[16] = {};
    // Were the bytes still held in the writer, this read would wait and the test would hang.
    ASSERT_EQ(read(ends[0], got, 8), 8); // nothing is held back
    ASSERT_TRUE(stream.write("now", 3));
    EXPECT_TRUE(stream.commit());
    // 8 bytes of "through " and 3 of "now" make 11.
    EXPECT_EQ(stream.written(), 11u);
    EXPECT_EQ(write(ends[1], "!", 1), 1); // the descriptor stays the caller's, open
    // Fetches "now" and the "!" written past the writer. The 12 bytes in all leave the zeroed
    // array of 16 properly terminated.
    ASSERT_EQ(read(ends[0], got + 8, 4), 4);
    EXPECT_EQ(std::string(got), "through now!");
    close(ends[0]);
    close(ends[1]);

    // On Linux, each write to this device fails with ENOSPC, which gives a real error of the
    // system without the hook.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // The object is used again after its commit; opening starts it afresh.
    ASSERT_TRUE(stream.openstream(full));
    EXPECT_FALSE(stream.write("x", 1));
    EXPECT_EQ(stream.writeerror(), ENOSPC);
    EXPECT_FALSE(stream.commit());
    // Asking for the flags fails on a closed descriptor, so this shows that a failed stream leaves
    // it open as well.
    EXPECT_NE(fcntl(full, F_GETFD), -1);
    close(full);

    OutputFile discard;
    ASSERT_TRUE(discard.opendiscard());
    const std::string chunk = bigtext(100000);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(discard.write(chunk.data(), chunk.size()));
    EXPECT_EQ(discard.descriptor(), -1);
    EXPECT_TRUE(discard.commit());
    // The bytes are counted although none are kept: three pieces of 100000.
    EXPECT_EQ(discard.written(), 300000u);
    {
        ScopedOutputFault fault([](OutputStep step, int count) { return step == OutputStep::write && count == 2; });
        // Opening again after a commit works here too, and a discarding writer passes through the
        // write step of the hook like the others.
        ASSERT_TRUE(discard.opendiscard());
        EXPECT_TRUE(discard.write("a", 1));
        EXPECT_FALSE(discard.write("b", 1)); // a failed write poisons it as any other
        EXPECT_FALSE(discard.commit());
    }
}

TEST(OutputGroup, FoldersAreSyncedOncePerFlushAndAFailureNamesItsOwnersOnly)
{
    // Outputs of three files: file 0 and 2 into folder a, file 1 into b, file 2 into b as well.
    struct Case {
        const char* what;
        int failing;                          // the folder sync of the flush that fails (0: none)
        std::vector<std::size_t> failedowners; // in the order of their folders
    };
    // Folder a holds the outputs of owners 0 and 2, folder b those of 1 and 2. If the first sync
    // fails, 0 and 2 are named; if the second fails, 1 and 2. Owner 2 is hit either way, having an
    // output in both.
    const Case cases[] = {
        {"all synced", 0, {}},
        {"the first folder fails", 1, {0, 2}},
        {"the second folder fails", 2, {1, 2}},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
        int syncs = 0;
        ScopedOutputFault counting([&](OutputStep step, int count) {
            if (step != OutputStep::folder)
                return false;
            ++syncs;
            // Occurrences count from 1, so a failing value of 0 matches none.
            return count == c.failing;
        });
        // From here on the commits of this thread leave their folder's sync to the group.
        OutputGroup group;
        const std::pair<std::size_t, const char*> outputs[] = {{0, "a/x"}, {1, "b/x"}, {2, "a/y"}, {2, "b/y"}};
        for (const auto& [owner, name] : outputs) {
            // The label applies to the outputs that follow, so it must be set before each write.
            group.owner(owner);
            ASSERT_TRUE(writeoutput(dir / name, "data", 4)) << c.what;
        }
        group.owner(OutputGroup::nobody);
        EXPECT_EQ(syncs, 0) << c.what << ": a folder synced before the flush";
        EXPECT_TRUE(group.pending());
        const std::vector<OutputGroup::Failure> failures = group.flush();
        // Four files lie in two folders, so two syncs are enough. It stays at two when the first
        // one fails, so the flush carries on to the other folder.
        EXPECT_EQ(syncs, 2) << c.what;
        std::vector<std::size_t> owners;
        for (const OutputGroup::Failure& f : failures) {
            owners.push_back(f.owner);
            // EIO is the error that a step failed by the hook reports.
            EXPECT_EQ(f.error, EIO) << c.what;
        }
        EXPECT_EQ(owners, c.failedowners) << c.what;
        EXPECT_FALSE(group.pending());
        // A folder whose sync failed is forgotten as well, so a second flush neither tries it
        // again nor reports it twice.
        EXPECT_TRUE(group.flush().empty()) << c.what << ": a folder synced twice";
        EXPECT_EQ(syncs, 2) << c.what;
        // The outputs stand whole whatever the flush said.
        for (const auto& [owner, name] : outputs)
            EXPECT_EQ(ScratchFolder::readall(dir / name), "data") << c.what << " " << name;
    }
}

TEST(OutputGroup, WithoutAGroupEveryCommitSyncsItsOwnFolderAndAGroupIsOnlyItsThreads)
{
    ScratchFolder dir;
    // Atomic, because the hook also runs on the second thread below.
    std::atomic<int> syncs{0};
    ScopedOutputFault counting([&](OutputStep step, int) {
        syncs += step == OutputStep::folder;
        return false;
    });
    for (const char* name : {"x", "y", "z"})
        ASSERT_TRUE(writeoutput(dir / name, "data", 4));
    // All three files go into the same folder, yet without a group each commit syncs it again.
    EXPECT_EQ(syncs, 3);
    syncs = 0;
    {
        OutputGroup group;
        // This thread has no group of its own, so its commit syncs at once. It is joined before
        // the count is read.
        std::thread other([&] { ASSERT_TRUE(writeoutput(dir / "elsewhere", "data", 4)); });
        other.join();
        EXPECT_EQ(syncs, 1) << "another thread's output joined the group";
        {
            OutputGroup inner; // takes over for its lifetime
            ASSERT_TRUE(writeoutput(dir / "inner", "data", 4));
            // Still 1, from the other thread: the output is held by the inner group.
            EXPECT_EQ(syncs, 1);
        } // its end syncs what it held
        // Had the outer group received the inner output, the count would still be 1 here.
        EXPECT_EQ(syncs, 2);
        // The end of the inner group has to put the outer one back, or the next output would be
        // synced by itself.
        EXPECT_EQ(OutputGroup::current(), &group);
        ASSERT_TRUE(writeoutput(dir / "outer", "data", 4));
        EXPECT_EQ(syncs, 2);
    }
    // The outer group ends with one folder pending and syncs it in its destructor, without a call
    // to flush.
    EXPECT_EQ(syncs, 3);
    EXPECT_EQ(OutputGroup::current(), nullptr);
}
