// quorvel-cli as a careful writer, run as the real program: it refuses every
// output name it must not write through, leaves nothing behind when it is
// killed, hands its sources' permissions on, copes with closed standard
// descriptors, never waits on a named pipe, reports write errors on standard
// output, escapes names in check lines and refuses damaged enciphered files.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/bytes.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string cli = QUORVEL_CLI_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The mode is set by a chmod after the write, so the umask cannot narrow it, and a 0444 file can
// still be filled before it becomes write-protected.
void put(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    ScratchFolder::writeall(path, content);
    chmod(path.c_str(), mode);
}

// Uses lstat, so a symbolic link is judged by itself and not by its target. A name that is not
// there gives 0, which the comparisons with 0600, 0640 or 0644 then report as a mismatch.
mode_t permissions(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Turns a mode into four octal digits, so a failed comparison prints "0600" and "0644" instead of
// the decimal 384 and 420.
std::string octal(mode_t mode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode));
    return buf;
}

// Where a standard descriptor of the program goes.
enum class Stream { pipe, closed, null, full };

// The defaults suit a plain run with both outputs captured. A test names just the member it
// changes, as in {.out = Stream::full}, and the rest keep these values.
struct Streams {
    Stream in = Stream::null; // never a terminal, so nothing can wait for typing
    Stream out = Stream::pipe;
    Stream err = Stream::pipe;
    std::vector<std::string> env = {}; // NAME=VALUE added to the environment
};

// At most one of status and signal is set, because a process either exits or is ended by a signal.
// A run killed at the limit normally shows hung together with signal SIGKILL and status -1, so a
// check for an expected exit status fails on it too.
struct Outcome {
    int status = -1;   // exit status, -1 when it did not exit
    int signal = 0;    // the signal that ended it
    bool hung = false; // still running at the limit, and killed then
    std::string out, err;
};

// The program started in `dir` in a session of its own (no controlling
// terminal, so a prompt fails instead of waiting), with the usual handling
// of every signal whatever the test runner ignores or blocks.
class Child {
public:
    // Starts the program at once; wait() collects the result. When a pipe or the fork fails, pid_
    // stays -1, which the tests catch with ASSERT_GT or through the status -1 that wait() then
    // gives.
    Child(std::vector<std::string> words, const std::string& dir, Streams streams = {})
    {
        words.insert(words.begin(), cli);
        // The pointers are taken after cli has been inserted, since the insertion can move the
        // strings. They point into this constructor's own copy of the words, which the forked
        // child still has when it calls execv.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        // -1 stands for "no pipe" from here on: the closing loops skip it, and so does poll in
        // wait().
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((streams.out == Stream::pipe && pipe(out) != 0) || (streams.err == Stream::pipe && pipe(err) != 0))
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            // An ignored signal stays ignored across execv, so a runner started with SIGINT or
            // SIGHUP ignored would pass that on, and the tests that kill by signal would see a
            // program that does not die.
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
                std::signal(sig, SIG_DFL);
            // The mask of blocked signals also survives execv, apart from what is ignored, so it
            // is emptied separately.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            // putenv keeps the pointer itself and makes no copy. The strings belong to this
            // process's copy of streams, which lives until execv has taken the environment over.
            for (std::string& setting : streams.env)
                putenv(setting.data());
            // The three arrays run by descriptor number: 0 is input, 1 output, 2 error. Input has
            // no pipe end, so Stream::pipe there would leave the source at -1 and the runner's own
            // input in place.
            const Stream kinds[3] = {streams.in, streams.out, streams.err};
            const int pipeends[3] = {-1, out[1], err[1]};
            for (int fd = 0; fd < 3; ++fd) {
                int source = pipeends[fd];
                if (kinds[fd] == Stream::null)
                    source = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
                else if (kinds[fd] == Stream::full)
                    source = open("/dev/full", O_WRONLY);
                // If the runner itself had a standard descriptor closed, open() may have returned
                // just the number wanted; then there is nothing to move, and closing the source
                // would undo the redirection. Otherwise the source is copied to fd and an opened
                // device is closed, while pipe ends wait for the loop further down.
                if (source >= 0 && source != fd) {
                    dup2(source, fd);
                    if (source != pipeends[fd])
                        close(source);
                }
            }
            // Closing gets a pass of its own after every source is open. open() takes the lowest
            // free number, so closing 0 in the loop above would let the next device opened there
            // land on 0.
            for (int fd = 0; fd < 3; ++fd)
                if (kinds[fd] == Stream::closed)
                    close(fd);
            // The program should start with no descriptors from these pipes but 0, 1 and 2. The
            // test for fd > 2 passes over the -1 of a missing pipe and spares a pipe end that
            // already has a standard number.
            for (int fd : {out[0], out[1], err[0], err[1]})
                if (fd > 2)
                    close(fd);
            // argv[0] is the full path in cli. If the exec fails, status 127 reaches the test as
            // an ordinary exit status that none of the tests expects.
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent must give up its copies of the write ends. While one is open the pipe has a
        // writer, so wait() would never read an end of file and would run into its limit.
        for (int fd : {out[1], err[1]})
            if (fd >= 0)
                close(fd);
        out_ = out[0];
        err_ = err[0];
    }

    // Ends a program that nobody waited for, for example after a failed ASSERT. The guard matters
    // because kill(-1, ...) would signal every process the user may signal; wait() sets pid_ to -1
    // once it has reaped the child.
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0)
                close(fd);
    }

    // A copy would kill the same process and close the same descriptors a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The process number, or -1 when the start failed or wait() has already reaped the program.
    // Callers that read /proc or send a signal therefore have to do so before wait().
    pid_t pid() const { return pid_; }

    // True once the program has ended (it is not reaped here).
    bool ended() const
    {
        // With WNOHANG, waitid also returns 0 when the child is still running and then leaves
        // si_pid at 0, hence the zeroed structure and the comparison with pid_. WNOWAIT leaves the
        // exit status in place for wait() to collect.
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

    // Everything it writes until it ends; killed when it runs past `limit`,
    // so that a program that waits forever fails the test instead of hanging it.
    Outcome wait(Clock::duration limit = 20s)
    {
        Outcome o;
        // Nothing was started: the default Outcome goes back, whose status -1 and signal 0 match
        // no expected ending.
        if (pid_ <= 0)
            return o;
        const auto deadline = Clock::now() + limit;
        // poll passes over entries with a negative descriptor, so a stream without a pipe needs no
        // case of its own.
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int status = 0;
        for (;;) {
            // Works in two phases. While a pipe is open it is read, because a program that fills
            // an unread pipe would block and never exit. Once both are at their end, waitpid is
            // asked without blocking until it returns something other than 0, which means the
            // child is no longer running.
            const bool reading = fds[0].fd >= 0 || fds[1].fd >= 0;
            if (!reading && waitpid(pid_, &status, WNOHANG) != 0)
                break;
            // The limit covers both phases. The waitpid here may block, because SIGKILL can be
            // neither caught nor ignored; it also fills in the status that is decoded below.
            if (Clock::now() > deadline) {
                o.hung = true;
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            // No pipe is left to poll, so a short sleep keeps the loop from spinning until the
            // program has exited.
            if (!reading) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            // The 50 ms bound brings the loop back to its deadline check even when the program
            // writes nothing. A timeout and an interrupted poll are treated alike: try again.
            if (poll(fds, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // POLLHUP has to count as readable. When the last writer has closed an empty pipe,
                // poll can report it without POLLIN, and the read that finds the end of file would
                // never be made.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
                } else {
                    // An end of file or a read error finishes this stream. The -1 takes it out of
                    // poll and, when both streams have it, moves the loop on to waiting for the
                    // exit.
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
        // The child has been reaped and its number may be given to another process, so the
        // destructor must not send a signal to it.
        pid_ = -1;
        // Descriptors are still open here just when the loop stopped at its limit. Clearing out_
        // and err_ afterwards keeps the destructor from closing the same numbers again.
        for (pollfd& p : fds)
            if (p.fd >= 0)
                close(p.fd);
        out_ = err_ = -1;
        if (WIFEXITED(status))
            o.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            o.signal = WTERMSIG(status);
        return o;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Runs the program to its end with the default limit of 20 seconds. The temporary Child lives
// until wait() has returned, so its descriptors stay valid throughout.
Outcome quorvel(const std::vector<std::string>& words, const std::string& dir, Streams streams = {})
{
    return Child(words, dir, streams).wait();
}

// The enciphered form of `content` under the passphrase "pw", as the program writes it.
std::string enciphered(const std::string& content)
{
    // A folder of its own keeps the passphrase and the plaintext out of the folder under test,
    // where they would show up in its snapshots.
    ScratchFolder work;
    put(work / "pass", "pw\n");
    put(work / "data", content);
    const Outcome o = quorvel({"encipher", "--passphrase-file", "pass", "data"}, work.path());
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a string.
    EXPECT_EQ(o.status, 0) << o.err;
    return ScratchFolder::readall(work / "data_c3");
}

// The kernel shows the targets of /proc descriptors with symbolic links resolved.
// outputbeingwritten compares by prefix, so a temporary folder reached through a link would never
// match unless it is resolved first. realpath allocates its result, which is freed here; on
// failure the path is used as it is.
std::string folderof(const ScratchFolder& folder)
{
    char* real = realpath(folder.path().c_str(), nullptr);
    const std::string out = real ? real : folder.path();
    std::free(real);
    return out;
}

// What the process writes in `folder` once it holds `bytes`: the target of
// its descriptor ("FOLDER/#12 (deleted)" for an unnamed file), empty while
// there is none. "<blind>" where its descriptors are closed to us (it makes
// itself undumpable, and we are not root).
std::string outputbeingwritten(pid_t pid, const std::string& folder, off_t bytes)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    // A refused folder listing is told apart from a process that has gone: the first gives
    // "<blind>", so that waitwriting can fall back on CPU time, the second gives an empty string.
    if (!d)
        return errno == EACCES ? "<blind>" : "";
    std::string found;
    while (dirent* e = readdir(d)) {
        const std::string link = fds + "/" + e->d_name;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        // readlink does not end its result with a null byte, so the string is built from the
        // length. Descriptors that close between readdir and here give an empty target and are
        // passed over.
        const std::string t = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
        struct stat fd, file;
        // The slash keeps a neighbour out: "/tmp/ab/x" does not match folder "/tmp/a". lstat looks
        // at the /proc link itself, whose owner-write bit tells that the descriptor is open for
        // writing, which excludes the input file. stat follows the link, which works even for a
        // file without a name, and gives its present size.
        if (t.starts_with(folder + "/") && lstat(link.c_str(), &fd) == 0 && (fd.st_mode & S_IWUSR) &&
            stat(link.c_str(), &file) == 0 && file.st_size >= bytes)
            found = t;
    }
    closedir(d);
    return found;
}

// User and system time the process has used so far, from /proc; 0 when its entry cannot be parsed.
// For example, 30 and 20 ticks at 100 ticks a second give 0.5.
double cpuseconds(pid_t pid)
{
    std::string stat = ScratchFolder::readall("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program's name in parentheses and may itself contain spaces or a
    // ')', so counting starts behind the last one.
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(paren + 1));
    std::string field;
    long long utime = 0, stime = 0;
    // The first word behind the parenthesis is field 3 of the line, so i carries the field numbers
    // of the proc format: 14 is user time, 15 system time, both in clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the child is well into writing its output and gives back what
// it writes to, as outputbeingwritten; empty when it ended first or never got
// there. Unseen, some CPU time stands in for the output.
std::string waitwriting(const Child& child, const std::string& folder)
{
    // ended() does not reap, so a child that finishes early still has its status for the caller's
    // wait(). The 20 seconds limit the search for a running child whose output never appears.
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && !child.ended()) {
        // One full piece of output (the writer's pieces are 256 KiB).
        const std::string out = outputbeingwritten(child.pid(), folder, 256 * 1024);
        // With a view of the descriptors, any target found is enough, since its size was already
        // checked. Without one, half a second of CPU time has to pass, and "<blind>" itself is
        // returned so that the caller knows the name was not seen.
        if ((out == "<blind>" && cpuseconds(child.pid()) >= 0.5) || (!out.empty() && out != "<blind>"))
            return out;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

// "soft hard" of the core file size of a running process.
std::string corelimit(pid_t pid)
{
    // The line reads like "Max core file size  0  0  bytes". The first two words behind the label
    // are the soft and the hard limit, so this one gives "0 0".
    std::istringstream lines(ScratchFolder::readall("/proc/" + std::to_string(pid) + "/limits"));
    const std::string label = "Max core file size";
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(label)) {
            std::istringstream values(line.substr(label.size()));
            std::string soft, hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "<not shown>";
}

} // namespace

// Crosses each command with each kind of obstacle at its output name, then runs the replacing
// commands over a plain file. A refusal must give status 1, name the output, print nothing on
// standard output and leave the folder exactly as it was.
TEST(CliSafety, RefusesEveryOutputNameItMustNotWriteThrough)
{
    const std::string content = randomtext(1000, 3);
    const std::string c3 = enciphered(content);

    struct Bad {
        const char* what;
        const char* says;                             // the refusal, after the quoted output name
        std::function<bool(const std::string&)> make; // false when it cannot be made here
        bool replaceable = false;                     // a plain file that may be replaced when asked
    };
    const Bad bads[] = {
        {"link to a file", "is a symbolic link", [](const std::string& p) { return symlink("target", p.c_str()) == 0; }},
        {"dangling link", "is a symbolic link", [](const std::string& p) { return symlink("nowhere", p.c_str()) == 0; }},
        {"link to a folder", "is a symbolic link", [](const std::string& p) { return symlink("sub", p.c_str()) == 0; }},
        {"folder", "is a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
        {"named pipe", "is a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"device", "is a device",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"socket", "is a socket", [](const std::string& p) { return mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0; }},
        {"write-protected file", "is write-protected",
         [](const std::string& p) {
             // put sets the mode after writing, so the file has its old content and is then
             // read-only.
             put(p, "the old output", 0444);
             return true;
         }},
        {"existing file", "exists; nothing is written (--force replaces it)",
         [](const std::string& p) {
             put(p, "the old output");
             return true;
         },
         true},
    };
    struct Command {
        std::string name;
        std::vector<std::string> words;
        std::string input, output;
        bool replaces; // an existing plain output
    };
    // The two forms of encipher and decipher differ in one flag, and with it in whether a plain
    // existing output may go. The other obstacles are expected to stop the forced forms and hash
    // as well.
    const Command commands[] = {
        {"encipher", {"encipher", "--passphrase-file", "pass", "data"}, "data", "data_c3", false},
        {"encipher --force", {"encipher", "--force", "--passphrase-file", "pass", "data"}, "data", "data_c3", true},
        {"decipher", {"decipher", "--passphrase-file", "pass", "data_c3"}, "data_c3", "data", false},
        {"decipher -f", {"decipher", "-f", "--passphrase-file", "pass", "data_c3"}, "data_c3", "data", true},
        {"hash", {"hash", "data"}, "data", "data.sig", true}, // the signature file is replaced as a matter of course
    };

    // Remembers which kinds could not be made, so each is reported once and not again for all five
    // commands. Making a device node, for one, usually needs root.
    std::set<std::string> unmade;
    for (const Command& command : commands) {
        for (const Bad& bad : bads) {
            if (command.replaces && bad.replaceable)
                continue; // below
            const std::string label = command.name + ", " + bad.what;
            ScratchFolder dir;
            put(dir / "pass", "pw\n");
            put(dir / "target", "the link's target");
            ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
            put(dir / "sub/inner", "inside the folder");
            put(dir / command.input, command.input == "data" ? content : c3);
            if (!bad.make(dir / command.output)) {
                if (unmade.insert(bad.what).second)
                    std::printf("[ SKIPPED  ] %s: cannot be made here (%s)\n", bad.what, std::strerror(errno));
                continue;
            }
            // Taken after the obstacle is in place. The folder also holds the link's target and a
            // file inside "sub", so writing through a link or into the folder would show in the
            // comparison.
            const auto before = dir.fullsnapshot();
            const Outcome o = quorvel(command.words, dir.path());
            EXPECT_FALSE(o.hung) << label;
            EXPECT_EQ(o.status, 1) << label << ": " << o.err;
            EXPECT_TRUE(contains(o.err, "'" + command.output + "' " + bad.says)) << label << ": " << o.err;
            EXPECT_TRUE(contains(o.err, "nothing is written")) << label << ": " << o.err;
            EXPECT_EQ(o.out, "") << label;
            EXPECT_EQ(dir.fullsnapshot(), before) << label;
        }
    }

    // An existing signature file, and with --force an existing output, is replaced.
    for (const Command& command : commands) {
        if (!command.replaces)
            continue;
        ScratchFolder dir;
        put(dir / "pass", "pw\n");
        put(dir / command.input, command.input == "data" ? content : c3);
        put(dir / command.output, "the old output");
        const Outcome o = quorvel(command.words, dir.path());
        EXPECT_EQ(o.status, 0) << command.name << ": " << o.err;
        // The exact list of three names also shows that no temporary file is left. With input data
        // the output, data_c3 or data.sig, sorts between "data" and "pass"; with input data_c3 the
        // three are data, data_c3 and pass.
        EXPECT_EQ(ScratchFolder::listnames(dir.path()),
                  (std::vector<std::string>{"data", command.input == "data" ? command.output : "data_c3", "pass"}));
        if (command.output == "data") {
            EXPECT_EQ(ScratchFolder::readall(dir / "data"), content);
        } else if (command.output == "data_c3") {
            // Comparing the size shows that the old output was replaced, without requiring two
            // runs of encipher to give the same bytes.
            EXPECT_EQ(ScratchFolder::readall(dir / "data_c3").size(), c3.size());
        } else {
            const Outcome check = quorvel({"check", "data.sig"}, dir.path());
            EXPECT_EQ(check.status, 0) << check.err;
            EXPECT_EQ(check.out, "data: OK\n");
        }
    }
}

TEST(CliSafety, AKilledRunLeavesTheFolderAsItWas)
{
    // Large enough that, with the sanitizers, no run ends before it is killed.
    ScratchFolder dir;
    ASSERT_FALSE(dir.path().empty());
    // Resolved once here, because waitwriting compares it with the paths the kernel reports.
    const std::string folder = folderof(dir);
    put(dir / "pass", "pw\n");
    // 6 MiB is 24 pieces of 256 KiB, and waitwriting returns once a single piece is out, so much
    // of the work is still ahead when the signal is sent.
    put(dir / "big", randomtext(6 << 20, 11));
    const std::vector<std::string> pass = {"--passphrase-file", "pass"};

    struct Case {
        std::string what;
        std::vector<std::string> words;
        std::function<void()> prepare;
    };
    // The order of these cases matters, as they share one folder. The second prepares big_c3, the
    // third deciphers it over the existing big, and the fourth moves big away so that its output
    // name is free. The first needs a folder without big_c3.
    const Case cases[] = {
        {"encipher, new output", {"encipher", pass[0], pass[1], "big"}, [] {}},
        {"encipher --force over big_c3",
         {"encipher", "--force", pass[0], pass[1], "big"},
         [&] {
             // The enciphered file is made once, whole, for the replacing and deciphering runs.
             const Outcome o = Child({"encipher", pass[0], pass[1], "big"}, dir.path()).wait(300s);
             ASSERT_EQ(o.status, 0) << o.err;
         }},
        {"decipher --force over big", {"decipher", "--force", pass[0], pass[1], "big_c3"}, [] {}},
        {"decipher, new output",
         {"decipher", pass[0], pass[1], "big_c3"},
         [&] { ASSERT_EQ(rename((dir / "big").c_str(), (dir / "big.orig").c_str()), 0); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        // A failed ASSERT inside prepare returns from the lambda alone, so the test has to look
        // for it here; the later cases would otherwise run without their input.
        if (::testing::Test::HasFatalFailure())
            return;
        // Taken after prepare, so the files made there count as part of the folder. The three
        // signals share this snapshot, since each killed run has to leave the folder ready for the
        // next one.
        const auto before = dir.fullsnapshot();
        for (const int sig : {SIGKILL, SIGTERM, SIGINT}) {
            const std::string label = c.what + ", " + sigabbrev_np(sig);
            Child child(c.words, dir.path(), {.out = Stream::null});
            ASSERT_GT(child.pid(), 0);
            const std::string output = waitwriting(child, folder);
            // The passphrase is in its memory: no core file may take it to disk.
            const std::string core = output.empty() ? "" : corelimit(child.pid());
            kill(child.pid(), sig);
            const Outcome o = child.wait();
            // A signal sent before any output was under way would prove nothing about cleaning up,
            // so that run counts as a failure even if the folder is unchanged.
            if (output.empty()) {
                ADD_FAILURE() << label << ": never seen writing its output: " << o.err;
            } else {
                // Linux adds " (deleted)" to the target of a descriptor whose file has no name.
                // Such a file vanishes with the process, which is what lets even SIGKILL leave
                // nothing behind.
                EXPECT_TRUE(output == "<blind>" || output.ends_with(" (deleted)"))
                    << label << ": writes into " << output << ", not an unnamed file";
                EXPECT_EQ(core, "0 0") << label;
            }
            // Asks for death by the signal itself, so a program that catches SIGTERM or SIGINT and
            // then exits with a status of its own does not pass.
            EXPECT_EQ(o.signal, sig) << label << ": it ended on its own (status " << o.status << "): " << o.err;
            EXPECT_EQ(dir.fullsnapshot(), before) << label;
        }
    }
}

TEST(CliSafety, AKillInTheMomentOfAReplacementLeavesNothingForTheNextRun)
{
#ifndef QUORVEL_TEST_SEAMS
    // GTEST_SKIP returns from the test, so the statements below are compiled in either build but
    // run just where the seams exist.
    GTEST_SKIP() << "needs the test seams of quorvel-cli (a build with QUORVEL_TEST_SEAMS)";
#endif
    // The moment between the temporary name and the rename, held open by the
    // test builds' seam: a SIGKILL there leaves the whole output under a
    // temporary name, which the next writer into the folder removes.
    const std::string secret = randomtext(200000, 23);
    const std::string c3 = enciphered(secret);
    struct Case {
        std::string what;
        std::vector<std::string> words;
        std::string replaced;
    };
    // Both cases replace an existing file, since the name under "replaced" is filled with the old
    // output before the run. It must still hold that text after the kill, because the rename was
    // never reached.
    const Case cases[] = {
        {"decipher --force", {"decipher", "--force", "--passphrase-file", "pass", "data_c3"}, "data"},
        {"encipher --force", {"encipher", "--force", "--passphrase-file", "pass", "old"}, "old_c3"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        put(dir / "pass", "pw\n");
        put(dir / "data_c3", c3);
        put(dir / "old", "an old text");
        put(dir / c.replaced, "the old output");
        Child child(c.words, dir.path(),
                    {.out = Stream::null, .env = {"QUORVEL_TEST_PAUSE_BEFORE_RENAME=1"}});
        ASSERT_GT(child.pid(), 0);
        // The temporary name contains the writer's process number, so a matching name belongs to
        // this child and to no other run.
        const std::string prefix = ".quorvel-" + std::to_string(child.pid()) + "-";
        std::string temporary;
        // Polls the folder every 5 ms until the name appears, the child ends or a minute has
        // passed. The ASSERT below then separates the first outcome from the other two.
        for (const auto deadline = Clock::now() + 60s; temporary.empty() && Clock::now() < deadline && !child.ended();
             std::this_thread::sleep_for(5ms))
            for (const std::string& name : dir.names())
                if (name.starts_with(prefix))
                    temporary = name;
        ASSERT_FALSE(temporary.empty()) << c.what << ": no temporary name seen";
        kill(child.pid(), SIGKILL);
        const Outcome o = child.wait();
        EXPECT_EQ(o.signal, SIGKILL) << c.what << ": " << o.err;
        // What the kill left: the complete output, readable by its owner only.
        EXPECT_EQ(permissions(dir / temporary), 0600u) << c.what;
        // The deciphered text is known in advance, so the temporary file can be compared whole;
        // for encipher the mode alone is checked.
        if (c.what.starts_with("decipher")) {
            EXPECT_EQ(ScratchFolder::readall(dir / temporary), secret) << c.what;
        }

        // hash has nothing to do with the killed command. That shows the clean-up belongs to
        // writing into the folder and not to repeating the same output.
        put(dir / "other", "another file");
        const Outcome next = quorvel({"hash", "other"}, dir.path());
        EXPECT_EQ(next.status, 0) << c.what << ": " << next.err;
        // The list must be in sorted order. "data" goes before "data_c3", and "old_c3" goes to
        // index 2, right behind "old". The temporary name is absent, which is the point of the
        // comparison.
        std::vector<std::string> expected = {"data_c3", "old", "other", "other.sig", "pass"};
        if (c.replaced == "data")
            expected.insert(expected.begin(), "data");
        else
            expected.insert(expected.begin() + 2, "old_c3");
        EXPECT_EQ(dir.names(), expected) << c.what;
        EXPECT_EQ(ScratchFolder::readall(dir / c.replaced), "the old output") << c.what;
        // Looks in every remaining file for 64 characters out of the middle of the secret, so a
        // plaintext copy under some other name would be found too.
        for (const std::string& name : dir.names())
            EXPECT_FALSE(contains(ScratchFolder::readall(dir / name), secret.substr(1000, 64)))
                << c.what << ": " << name;
    }
}

TEST(CliSafety, OutputsTakeTheirSourcesPermissions)
{
    // Neither mode is the 0644 that a new file gets under the common umask 022, so a match has to
    // come from the source.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}}) {
        ScratchFolder dir;
        put(dir / "pass", "pw\n");
        put(dir / "doc", "private words", mode);
        const Outcome enc = quorvel({"encipher", "--passphrase-file", "pass", "doc"}, dir.path());
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(octal(permissions(dir / "doc_c3")), octal(mode));
        const Outcome hash = quorvel({"hash", "doc"}, dir.path());
        ASSERT_EQ(hash.status, 0) << hash.err;
        EXPECT_EQ(octal(permissions(dir / "doc.sig")), octal(mode));

        // The original is removed so that decipher creates a new file. Over an existing one it
        // would need --force, and the old file's mode would count as well.
        ASSERT_EQ(std::remove((dir / "doc").c_str()), 0);
        const Outcome dec = quorvel({"decipher", "--passphrase-file", "pass", "doc_c3"}, dir.path());
        ASSERT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(octal(permissions(dir / "doc")), octal(mode));
        EXPECT_EQ(ScratchFolder::readall(dir / "doc"), "private words");
    }

    // A replaced output is never wider than its source, nor than it was.
    struct Replace {
        std::vector<std::string> words;
        std::string source, output;
        mode_t sourcemode, oldmode, expected;
    };
    // The expected mode holds the bits that source and old output have in common: 0600 with 0644
    // gives 0600, and so does 0644 with 0600. The first guards a private source, the second a
    // private output.
    const Replace replaces[] = {
        {{"encipher", "--force", "--passphrase-file", "pass", "doc"}, "doc", "doc_c3", 0600, 0644, 0600},
        {{"encipher", "--force", "--passphrase-file", "pass", "doc"}, "doc", "doc_c3", 0644, 0600, 0600},
        {{"decipher", "--force", "--passphrase-file", "pass", "doc_c3"}, "doc_c3", "doc", 0600, 0644, 0600},
        {{"hash", "doc"}, "doc", "doc.sig", 0600, 0644, 0600},
    };
    const std::string c3 = enciphered("private words");
    for (const Replace& r : replaces) {
        ScratchFolder dir;
        put(dir / "pass", "pw\n");
        put(dir / r.source, r.source == "doc" ? std::string("private words") : c3, r.sourcemode);
        put(dir / r.output, "the old output", r.oldmode);
        const Outcome o = quorvel(r.words, dir.path());
        ASSERT_EQ(o.status, 0) << r.words[0] << ": " << o.err;
        // Without this check the second case would pass on an untouched file, since its old mode
        // is already the expected 0600.
        EXPECT_NE(ScratchFolder::readall(dir / r.output), "the old output") << r.words[0];
        EXPECT_EQ(octal(permissions(dir / r.output)), octal(r.expected))
            << r.words[0] << " from " << octal(r.sourcemode) << " over " << octal(r.oldmode);
    }
}

TEST(CliSafety, ClosedStandardDescriptorsLeaveTheSignatureFileAlone)
{
    // Ten bytes: the hash warns on standard error that the file is small, so
    // a signature file that landed on a closed descriptor 2 would take the warning.
    const std::string data = "0123456789";
    // The signature made with all descriptors in order serves as the measure for the runs below.
    ScratchFolder reference;
    put(reference / "f", data);
    ASSERT_EQ(quorvel({"hash", "f"}, reference.path()).status, 0);
    const std::string sig = ScratchFolder::readall(reference / "f.sig");
    ASSERT_TRUE(sig.starts_with("hashing_zorls_65: ")) << sig;

    struct Case {
        const char* what;
        Streams streams;
    };
    // open() hands out the lowest free number, so with descriptor 1 or 2 closed a file the program
    // opens could become its standard output or error and collect its messages.
    const Case cases[] = {
        {"0<&-", {.in = Stream::closed}},
        {">&-", {.out = Stream::closed}},
        {"2>&-", {.err = Stream::closed}},
        {"all three closed", {.in = Stream::closed, .out = Stream::closed, .err = Stream::closed}},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        put(dir / "f", data);
        // With all three closed there is no pipe to read, and wait() goes straight to asking for
        // the exit status.
        const Outcome o = quorvel({"hash", "f"}, dir.path(), c.streams);
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
        // Compared byte for byte, because a stray message in the signature file could still leave
        // its beginning intact.
        EXPECT_EQ(ScratchFolder::readall(dir / "f.sig"), sig) << c.what;
        EXPECT_EQ(ScratchFolder::readall(dir / "f"), data) << c.what;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"f", "f.sig"})) << c.what;
    }
}

TEST(CliSafety, NamedPipesAreRefusedWithoutWaiting)
{
    // No writer ever opens these pipes: a program that opened one to read
    // would wait for ever (and is killed by the time limit).
    ScratchFolder dir;
    put(dir / "pass", "pw\n");
    put(dir / "data", "some data for the signature");
    // Three pipes for three roles: "pipe" is an input or the data file of a check, "pipe_c3" is
    // the input of decipher, and "data.sig" is a signature file.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "pipe_c3").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "data.sig").c_str(), 0644), 0);
    // An ordinary signature file, so that check gets past reading it and comes to the data file
    // "pipe". The number in it need not match anything, for the refusal comes first.
    put(dir / "pipe.sig", "hashing_zorls_65: 12345");
    const auto before = dir.fullsnapshot();

    struct Case {
        std::vector<std::string> words;
        std::string says;
    };
    const Case cases[] = {
        {{"hash", "pipe"}, "pipe: plaintext; not opened error (no signature file written)"},
        {{"check", "data.sig"}, "data.sig: cannot open the signature file"}, // the signature file is the pipe
        {{"check", "pipe.sig"}, "pipe: is not a regular file"},                // the data file is the pipe
        {{"encipher", "--passphrase-file", "pass", "pipe"}, "pipe: is not a regular file"},
        {{"decipher", "--passphrase-file", "pass", "pipe_c3"}, "pipe_c3: is not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string label = c.words[0] + " " + c.words.back();
        const Outcome o = quorvel(c.words, dir.path());
        EXPECT_FALSE(o.hung) << label;
        EXPECT_EQ(o.status, 1) << label << ": " << o.err;
        EXPECT_TRUE(contains(o.err, c.says)) << label << ": " << o.err;
        // A refused pipe must also leave no output: neither pipe.sig may change nor may a pipe_c3
        // be replaced.
        EXPECT_EQ(dir.fullsnapshot(), before) << label;
    }
}

TEST(CliSafety, AFullStandardOutputIsAFailure)
{
    ScratchFolder dir;
    put(dir / "pass", "pw\n");
    put(dir / "x", "some data for the signature");
    // Made with a working standard output, so that check has a valid signature below and would
    // succeed but for the full device.
    ASSERT_EQ(quorvel({"hash", "x"}, dir.path()).status, 0);
    put(dir / "y_c3", enciphered("the data that goes to standard output as it is deciphered"));
    // The cases cover results, help texts, the closing message of a command that writes a file,
    // and deciphered data itself. Each would end with status 0 if its output could be written.
    const std::vector<std::vector<std::string>> cases = {
        {"check", "x.sig"},
        {"--help"},
        {"--version"},
        {"encipher", "--passphrase-file", "pass", "x"},
        {"decipher", "--passphrase-file", "pass", "-o", "-", "y_c3"},
    };
    for (const auto& words : cases) {
        // Writes to /dev/full fail with "no space left on device". Buffered output may meet that
        // error as late as the final flush, so the program has to check there as well.
        const Outcome o = quorvel(words, dir.path(), {.out = Stream::full});
        EXPECT_EQ(o.status, 1) << words[0] << ": " << o.err;
        EXPECT_TRUE(contains(o.err, "write error on standard output")) << words[0] << ": " << o.err;
    }
}

TEST(CliSafety, CheckEscapesNamesLikeSha256sum)
{
    ScratchFolder dir;
    // In the style of sha256sum, a backslash at the start of the line marks an escaped name;
    // within it a line end becomes \n and a backslash is doubled. "back\slash" is therefore shown
    // as "\back\\slash", and a plain name stays as it is.
    struct Case {
        std::string name;
        std::string shown; // as check names it
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\nb", "\\a\\nb"},
        {"back\\slash", "\\back\\\\slash"},
        {"both\\\n", "\\both\\\\\\n"},
    };
    // All names go through one run of hash and one of check, and the two expected outputs grow in
    // the same order. They differ in one line, that of the file which is changed later.
    std::vector<std::string> hash = {"hash"}, check = {"check"};
    std::string all, failed;
    for (const Case& c : cases) {
        put(dir / c.name, "the data of " + c.name + ", long enough for the digest");
        hash.push_back(c.name);
        check.push_back(c.name + ".sig");
        all += c.shown + ": OK\n";
        failed += c.shown + (c.name == "a\nb" ? ": FAILED\n" : ": OK\n");
    }
    const Outcome h = quorvel(hash, dir.path());
    ASSERT_EQ(h.status, 0) << h.err;
    Outcome o = quorvel(check, dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, all);

    // Just the data changes, not its signature. One mismatch has to turn the status to 1 while the
    // other three files are still checked and reported.
    put(dir / "a\nb", "changed");
    o = quorvel(check, dir.path());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, failed);
}

// A line end in a name never splits a message or a result line: every
// command names a file as check does.
TEST(CliSafety, EveryMessageNamesItsFileEscaped)
{
    ScratchFolder dir;
    put(dir / "pw", "violin tundra gravel oxidize\n"); // strong: no warning among the messages
    put(dir / "wrong", "not pw\n");
    put(dir / "a\nb", std::string(200, 'd')); // long enough for the digest to be quiet about it
    struct Case {
        std::vector<std::string> words;
        std::string out, err;
    };
    // The cases build on each other in one folder: the first creates a\nb_c3, the second is
    // refused because that file exists, and the third tries to open it with the wrong passphrase.
    // Changing the order would change the messages.
    const Case cases[] = {
        {{"encipher", "--passphrase-file", "pw", "a\nb"}, "enciphered: \\a\\nb -> \\a\\nb_c3\n", ""},
        {{"encipher", "--passphrase-file", "pw", "a\nb"}, "",
         "quorvel-cli: \\a\\nb: the output '\\a\\nb_c3' exists; nothing is written (--force replaces it)\n"},
        {{"decipher", "--passphrase-file", "wrong", "-o", "out", "a\nb_c3"}, "",
         "quorvel-cli: \\a\\nb_c3: Could not decipher file (wrong passphrase, or not an enciphered file)\n"},
        {{"hash", "a\nb"}, "\\a\\nb.sig written\n", ""},
        {{"hash", "gone\nfile"}, "", "quorvel-cli: \\gone\\nfile: plaintext; not opened error (no signature file written)\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = quorvel(c.words, dir.path());
        // Both streams are compared whole, so an extra warning or a name printed raw in any part
        // of a message makes the case fail.
        EXPECT_EQ(o.out, c.out) << c.words[0];
        EXPECT_EQ(o.err, c.err) << c.words[0];
    }
}

TEST(CliSafety, ADamagedFileIsNotDeciphered)
{
    const std::string content = randomtext(2000, 5);
    const std::string c3 = enciphered(content);
    // 2080 bytes are 16 blocks of 130. The offsets below rest on this: 130 is the first byte of
    // the second block, 1040 the middle and 2079 the last byte.
    ASSERT_EQ(c3.size(), 130u * 16);

    ScratchFolder dir;
    put(dir / "pass", "pw\n");
    put(dir / "data_c3", c3);
    // The undamaged file goes first as a control, so the refusals below can be put down to the
    // changed bytes and not to the passphrase or the setup.
    const Outcome good = quorvel({"decipher", "--verbose", "--passphrase-file", "pass", "data_c3"}, dir.path());
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(ScratchFolder::readall(dir / "data"), content);
    EXPECT_FALSE(contains(good.err, "carries no integrity tag")) << good.err;

    // One byte changed in the second block, in the middle, and in the last byte.
    for (const std::size_t at : {std::size_t{130}, c3.size() / 2, c3.size() - 1}) {
        std::string damaged = c3;
        // Flipping the lowest bit always gives a different byte, whatever value was there.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        put(dir / "data_c3", damaged);
        // Without --force there is no old output and none may appear; with it the old output has
        // to survive, so damage must be found before anything is replaced.
        for (const bool force : {false, true}) {
            if (force)
                put(dir / "data", "the old output");
            else
                std::remove((dir / "data").c_str());
            const auto before = dir.fullsnapshot();
            std::vector<std::string> words = {"decipher", "--passphrase-file", "pass", "data_c3"};
            // The flag goes in behind the command word, giving "decipher --force --passphrase-file
            // ...".
            if (force)
                words.insert(words.begin() + 1, "--force");
            const Outcome o = quorvel(words, dir.path());
            const std::string label = "byte " + std::to_string(at) + (force ? ", replacing" : "");
            EXPECT_EQ(o.status, 1) << label;
            EXPECT_TRUE(contains(o.err, "data_c3: the file is damaged (its integrity tag does not match the data); "
                                        "nothing is written"))
                << label << ": " << o.err;
            EXPECT_EQ(o.out, "") << label;
            EXPECT_EQ(dir.fullsnapshot(), before) << label;
        }
    }

    // Bytes after the last block: not the file that was written.
    const struct {
        std::size_t bytes;
        std::string says;
    } tails[] = {{1, "1 byte"}, {130, "130 bytes"}};
    for (const auto& tail : tails) {
        put(dir / "data_c3", c3 + std::string(tail.bytes, 'x'));
        std::remove((dir / "data").c_str());
        const auto before = dir.fullsnapshot();
        const Outcome o = quorvel({"decipher", "--passphrase-file", "pass", "data_c3"}, dir.path());
        EXPECT_EQ(o.status, 1) << tail.says;
        EXPECT_EQ(o.err, "quorvel-cli: data_c3: the file is damaged (" + tail.says +
                             " after its last block); nothing is written\n");
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

TEST(CliSafety, EveryCommandRefusesAFolderInTheSameWords)
{
    ScratchFolder dir;
    put(dir / "pass", "violin tundra gravel oxidize\n"); // strong: no warning before the refusal
    // Each command gets a folder with the ending it expects on its input, so the refusal is about
    // the folder and not about the name.
    for (const char* name : {"sub", "sub_c3", "sub.sig"})
        ASSERT_EQ(mkdir((dir / name).c_str(), 0755), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"encipher", "--passphrase-file", "pass", "sub"},
        {"decipher", "--passphrase-file", "pass", "sub_c3"},
        {"hash", "sub"},
        {"hash", "-o", "-", "sub"},
        {"check", "sub.sig"},
        {"digest", "sub"},
    };
    for (const std::vector<std::string>& words : cases) {
        std::vector<std::string> argv = {QUORVEL_CLI_PATH};
        argv.insert(argv.end(), words.begin(), words.end());
        const ProgramResult r = runprogram(argv, "", dir.path());
        EXPECT_EQ(r.status, 1) << words.front();
        EXPECT_EQ(r.out, "") << words.front();
        // The file name is the last word in each case. Just the beginning of the error text is
        // fixed, so further lines may follow the refusal.
        EXPECT_TRUE(r.err.starts_with("quorvel-cli: " + words.back() + ": is a folder\n")) << r.err;
    }
    // Nothing was written beside them.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The passphrase file and the three folders.
    EXPECT_EQ(entries, 4u);
}

TEST(CliSafety, ManyOutputsShareTheSyncsOfTheirFolder)
{
#ifndef QUORVEL_TEST_SEAMS
    GTEST_SKIP() << "needs the test seams of quorvel-cli (a build with QUORVEL_TEST_SEAMS)";
#endif
    // Forty signatures into one folder on one thread: their folder is synced
    // once for a run of them, not once for each (a run ends after 100 ms,
    // so a slow machine may see a few).
    ScratchFolder dir;
    // One thread writes the signatures one after the other, so the count does not depend on how
    // work is shared out.
    std::vector<std::string> words = {"hash", "-j", "1"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        put(dir / name, "data " + name);
        words.push_back(name);
    }
    const Outcome o = quorvel(words, dir.path(), {.env = {"QUORVEL_TEST_FOLDER_SYNCS=count"}});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string said = "quorvel-cli: folder syncs: ";
    const std::size_t at = o.err.find(said);
    // Has to stop the test here: without the text, the position passed to substr below would be
    // meaningless.
    ASSERT_NE(at, std::string::npos) << o.err;
    const int syncs = std::stoi(o.err.substr(at + said.size()));
    // At least one sync shows that the folder was not simply left out; the upper bound of 10 is
    // far below one for each of the 40 files and leaves room for slow runs.
    EXPECT_GE(syncs, 1);
    EXPECT_LE(syncs, 10) << o.err;
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(contains(o.out, "f" + std::to_string(i) + ".sig written\n")) << i;
}

TEST(CliSafety, AFolderThatCannotBeSyncedFailsItsFilesAndKeepsTheirSources)
{
#ifndef QUORVEL_TEST_SEAMS
    GTEST_SKIP() << "needs the test seams of quorvel-cli (a build with QUORVEL_TEST_SEAMS)";
#endif
    const std::string notsynced = "could not be synced to disk (Input/output error); the file may not survive a crash";
    struct Case {
        std::string what;
        std::vector<std::string> words;
        std::vector<std::string> outputs; // the file's output, in the order of the files
        std::string after;                // what each failure line ends with
    };
    // Two threads work on three files, yet the expected messages stand in the order of the command
    // line, so the order of finishing must not show. encipher --remove has an ending of its own
    // because it must also say that the sources were kept.
    const Case cases[] = {
        {"hash", {"hash", "-j", "2", "a", "b", "c"}, {"a.sig", "b.sig", "c.sig"}, notsynced + "\n"},
        {"encipher --remove", {"encipher", "--remove", "-j", "2", "--passphrase-file", "pass", "a", "b", "c"},
         {"a_c3", "b_c3", "c_c3"}, notsynced + "; nothing removed\n"},
        {"sign", {"sign", "-j", "2", "--key", "me.r_key_c3", "--passphrase-file", "pass", "a", "b", "c"},
         {"a.rsg", "b.rsg", "c.rsg"}, notsynced + "\n"},
        {"rsa-encipher", {"rsa-encipher", "-j", "2", "--to", "me.r_exp", "a", "b", "c"},
         {"a_rsa", "b_rsa", "c_rsa"}, notsynced + "\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        put(dir / "pass", "violin tundra gravel oxidize\n");
        // These two commands need a key pair. keygen runs without the failing seam, so the keys
        // are made normally and the failure is confined to the command under test.
        if (c.words.front() == "sign" || c.words.front() == "rsa-encipher") {
            const Outcome keys = quorvel({"keygen", "--id", "me", "--name", "Me", "--bits", "1024",
                                          "--passphrase-file", "pass"},
                                         dir.path());
            ASSERT_EQ(keys.status, 0) << keys.err;
        }
        for (const char* name : {"a", "b", "c"})
            put(dir / name, std::string("the text of ") + name);
        const Outcome o = quorvel(c.words, dir.path(), {.env = {"QUORVEL_TEST_FOLDER_SYNCS=fail"}});
        EXPECT_EQ(o.status, 1) << c.what << ": " << o.err;
        // The usual "written" or "enciphered" line may not appear for a file whose folder could
        // not be synced.
        EXPECT_EQ(o.out, "") << c.what << ": a file told as done";
        std::string expected;
        // Pairs each source with its output by position: i = 1 gives "quorvel-cli: b: the folder
        // of 'b.sig' could not be synced ..." in the hash case.
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            expected += "quorvel-cli: " + std::string(1, static_cast<char>('a' + i)) + ": the folder of '" +
                        c.outputs[i] + "' " + c.after;
        EXPECT_EQ(o.err, expected) << c.what;
        // The sources stay; the outputs stand whole, for a crash may take them.
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(ScratchFolder::readall(dir / name), std::string("the text of ") + name) << c.what;
        for (const std::string& output : c.outputs)
            EXPECT_TRUE(std::filesystem::exists(dir / output)) << c.what << " " << output;
    }
}
