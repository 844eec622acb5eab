// The passphrase prompt of quorvel-cli on a real pseudo-terminal, run as a
// job the way an interactive shell runs it: echo stays off while it asks,
// comes back while the program is stopped or when a signal ends it, and goes
// off again when it continues.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;

// What the stand-in shell saw of its job through waitpid.
struct JobEvent {
    enum Kind : char { started, stopped, continued, ended } kind;
    int value; // the job's pid when started, else the wait status
};

// The program as the foreground job of a new terminal. The session leader is
// a stand-in shell that only waits for the job and reports; without it the
// job's process group would be orphaned, and the kernel never stops such a
// group on SIGTSTP.
class TerminalJob {
public:
    TerminalJob(const std::vector<std::string>& argv, const std::string& dir)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int events[2];
        if (pipe2(events, O_CLOEXEC) != 0)
            return;
        shell_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (shell_ == 0)
            standinshell(events[1], args, dir);
        close(events[1]);
        events_ = events[0];
        if (shell_ < 0)
            return;
        JobEvent first{};
        if (nextevent(first) && first.kind == JobEvent::started)
            job_ = first.value;
    }

    ~TerminalJob()
    {
        if (job_ > 0 && !ended_)
            kill(job_, SIGKILL);
        if (shell_ > 0)
            waitpid(shell_, nullptr, 0);
        if (master_ >= 0)
            close(master_);
        if (events_ >= 0)
            close(events_);
    }

    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    pid_t pid() const { return job_; }

    // All the terminal has shown so far.
    const std::string& shown() const { return shown_; }

    // Waits for `text` to appear after what an earlier call found.
    bool waitfor(const std::string& text)
    {
        return pumpuntil([&] {
            const std::size_t at = shown_.find(text, seen_);
            if (at == std::string::npos)
                return false;
            seen_ = at + text.size();
            return true;
        });
    }

    // The next state change of the job, passing over any other kind.
    bool waitforevent(JobEvent::Kind kind, int* status = nullptr)
    {
        JobEvent e{};
        while (nextevent(e)) {
            if (e.kind == JobEvent::ended)
                ended_ = true;
            if (e.kind == kind) {
                if (status)
                    *status = e.value;
                return true;
            }
        }
        return false;
    }

    // Whether the terminal echoes: the master shows the pair's settings.
    bool echoing() const
    {
        termios t{};
        return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
    }

    bool waitforecho(bool on)
    {
        return pumpuntil([&] { return echoing() == on; });
    }

    // What a shell does when its job stops: it puts back settings of its own.
    void setecho(bool on)
    {
        termios t{};
        tcgetattr(master_, &t);
        t.c_lflag = on ? (t.c_lflag | ECHO) : (t.c_lflag & ~static_cast<tcflag_t>(ECHO));
        tcsetattr(master_, TCSANOW, &t);
    }

    void type(const std::string& text)
    {
        if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "could not type on the terminal";
    }

private:
    [[noreturn]] static void standinshell(int events, const std::vector<char*>& args, const std::string& dir)
    {
        const pid_t job = fork();
        if (job == 0) {
            close(events);
            // Its own process group in the foreground of the terminal, as a
            // shell with job control starts a job.
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            if (chdir(dir.c_str()) == 0)
                execv(args[0], args.data());
            _exit(127);
        }
        if (job < 0)
            _exit(1);
        setpgid(job, job);
        JobEvent e{JobEvent::started, job};
        if (write(events, &e, sizeof e) != sizeof e)
            _exit(1);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) {
                if (errno == EINTR)
                    continue;
                _exit(1);
            }
            const bool over = WIFEXITED(status) || WIFSIGNALED(status);
            e = {over ? JobEvent::ended : WIFSTOPPED(status) ? JobEvent::stopped : JobEvent::continued, status};
            if (write(events, &e, sizeof e) != sizeof e || over)
                _exit(0);
        }
    }

    // Reads what the terminal shows and what the shell reports until `done`
    // holds; false after a minute, which only keeps a broken run from hanging.
    template <class Done>
    bool pumpuntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p[2] = {{master_, POLLIN, 0}, {closedevents_ ? -1 : events_, POLLIN, 0}};
            if (poll(p, 2, 20) < 0 && errno != EINTR)
                return false;
            if (p[0].revents & POLLIN) {
                char buf[1024];
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0)
                    shown_.append(buf, static_cast<std::size_t>(n));
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                JobEvent e{};
                if (read(events_, &e, sizeof e) == sizeof e)
                    pending_.push_back(e);
                else
                    closedevents_ = true; // the shell has gone
            }
            if (closedevents_ && (p[0].revents & (POLLHUP | POLLERR)) && !(p[0].revents & POLLIN))
                return done(); // nothing more can come
        }
    }

    bool nextevent(JobEvent& e)
    {
        if (!pumpuntil([&] { return !pending_.empty() || closedevents_; }) || pending_.empty())
            return false;
        e = pending_.front();
        pending_.pop_front();
        return true;
    }

    int master_ = -1;
    int events_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    bool ended_ = false;
    bool closedevents_ = false;
    std::deque<JobEvent> pending_;
    std::string shown_;
    std::size_t seen_ = 0;
};

class CliPassphrase : public ::testing::Test {
protected:
    void SetUp() override { ScratchFolder::writeall(dir / "letter", "dear reader"); }

    // Gives the passphrase on both prompts and expects the program to encipher
    // with exactly that passphrase, which it never showed.
    void answerandfinish(TerminalJob& job, const std::string& passphrase)
    {
        job.type(passphrase + "\n");
        ASSERT_TRUE(job.waitfor("Passphrase again: ")) << job.shown();
        ASSERT_TRUE(job.waitforecho(false));
        job.type(passphrase + "\n");
        int status = 0;
        ASSERT_TRUE(job.waitforevent(JobEvent::ended, &status)) << job.shown();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << job.shown();
        EXPECT_EQ(job.shown().find(passphrase), std::string::npos) << job.shown();
        EXPECT_TRUE(job.echoing()) << "echo is back after the prompt";

        ScratchFolder::writeall(dir / "pass", passphrase);
        ASSERT_EQ(std::remove((dir / "letter").c_str()), 0);
        const ProgramResult dec = runprogram({cli, "decipher", "--passphrase-file", "pass", "letter_c3"}, "", dir.path());
        EXPECT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(ScratchFolder::readall(dir / "letter"), "dear reader");
    }

    ScratchFolder dir;
};

} // namespace

TEST_F(CliPassphrase, EchoIsOnWhileStoppedAndOffAgainOnContinuing)
{
    struct Case {
        const char* what;
        int stop;
        bool echowhilestopped; // the program could put the settings back itself
        int rounds;            // more than one: the handler is there again after a stop
    };
    const Case cases[] = {
        {"Ctrl-Z and fg", SIGTSTP, true, 2},
        {"SIGSTOP from outside", SIGSTOP, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalJob job({cli, "encipher", "letter"}, dir.path());
        ASSERT_GT(job.pid(), 0);
        ASSERT_TRUE(job.waitfor("Passphrase: ")) << job.shown();
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(job.waitforecho(false));
            ASSERT_EQ(kill(job.pid(), c.stop), 0);
            ASSERT_TRUE(job.waitforevent(JobEvent::stopped));
            EXPECT_EQ(job.echoing(), c.echowhilestopped);
            job.setecho(true); // the shell's own settings, with echo, while it has the terminal
            ASSERT_EQ(kill(job.pid(), SIGCONT), 0);
            ASSERT_TRUE(job.waitforevent(JobEvent::continued));
        }
        ASSERT_TRUE(job.waitforecho(false)) << "echo stays on after continuing";
        answerandfinish(job, "stopped secret " + std::to_string(c.stop));
        std::remove((dir / "letter_c3").c_str());
        ScratchFolder::writeall(dir / "letter", "dear reader");
    }
}

TEST_F(CliPassphrase, ASignalThatEndsTheProgramGivesEchoBack)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        const auto before = dir.snapshot();
        TerminalJob job({cli, "encipher", "letter"}, dir.path());
        ASSERT_GT(job.pid(), 0);
        ASSERT_TRUE(job.waitfor("Passphrase: ")) << job.shown();
        ASSERT_TRUE(job.waitforecho(false));
        ASSERT_EQ(kill(job.pid(), sig), 0);
        int status = 0;
        ASSERT_TRUE(job.waitforevent(JobEvent::ended, &status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(job.echoing());
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(CliPassphraseFd, APipeGivesThePassphraseAndExcludesTheFile)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "data", "given through a pipe");
    ScratchFolder::writeall(dir / "pass", "pw\n");
    // The passphrase's line in a pipe that the program inherits, more behind it.
    const auto viapipe = [&](const std::vector<std::string>& words, const std::string& text) {
        int p[2];
        if (pipe(p) != 0 || write(p[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return ProgramResult{};
        close(p[1]);
        std::vector<std::string> argv = {cli};
        argv.insert(argv.end(), words.begin(), words.end());
        for (std::string& a : argv)
            if (a.ends_with("FD"))
                a = a.substr(0, a.size() - 2) + std::to_string(p[0]);
        ProgramResult r = runprogram(argv, "", dir.path());
        close(p[0]);
        return r;
    };
    ProgramResult r = viapipe({"encipher", "--passphrase-fd", "FD", "data"}, "pw\r\nnot this line\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::remove((dir / "data").c_str()), 0);
    // The same passphrase from a file opens it.
    r = runprogram({cli, "decipher", "--passphrase-file", "pass", "data_c3"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ScratchFolder::readall(dir / "data"), "given through a pipe");
    // And from a pipe without a line end.
    r = viapipe({"decipher", "-f", "-o", "-", "--passphrase-fd=FD", "data_c3"}, "pw");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "given through a pipe");

    const auto before = dir.fullsnapshot();
    r = viapipe({"decipher", "--passphrase-fd", "FD", "--passphrase-file", "pass", "data_c3"}, "pw\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quorvel-cli: decipher: '--passphrase-file' and '--passphrase-fd' exclude each other\n"
                     "Try 'quorvel-cli help decipher'.\n");
    for (const std::string bad : {"x", "-1", ""}) {
        r = runprogram({cli, "decipher", "--passphrase-fd=" + bad, "data_c3"}, "", dir.path());
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(r.err.find("needs the number of an open file descriptor") != std::string::npos) << r.err;
    }
    // A descriptor that is not open: no passphrase, nothing written.
    r = runprogram({cli, "decipher", "-f", "--passphrase-fd", "977", "data_c3"}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel-cli: cannot read the passphrase from file descriptor 977: Bad file descriptor\n");
    EXPECT_EQ(dir.fullsnapshot(), before);
}
