// quorvel-cli's outputs under other names than the usual ones (-o PATH), on
// standard output (-o -) and from standard input ('-'), and what -q and -v
// change in what the commands say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;

// Must come from the build, and as an absolute path: the terminal test changes folder before it
// starts the program.
const std::string cli = QUORVEL_CLI_PATH;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string randombytes(std::size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes in each run, as the standard lays down the generator's
    // sequence. The cast keeps the low eight bits of each number.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        write("pass", "violin tundra gravel oxidize\n"); // strong: no warning among the messages
        write("wrong", "not pw\n");
        write("data", data);
    }

    // Inside the tests this member and read() hide the system calls of the same names, which then
    // have to be written with "::".
    void write(const std::string& name, const std::string& content) { ScratchFolder::writeall(dir / name, content); }
    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }

    // Detached from any terminal, so that nothing can wait for a passphrase.
    ProgramResult run(std::vector<std::string> args, const std::string& input = {})
    {
        args.insert(args.begin(), cli);
        // Both words are inserted at the front, so the later one comes first: setsid -w PROGRAM
        // ARGS. Without -w setsid may return before the program ends, and its status would be
        // lost. Where setsid is not installed the program is run directly.
        if (access("/usr/bin/setsid", X_OK) == 0) {
            args.insert(args.begin(), "-w");
            args.insert(args.begin(), "/usr/bin/setsid");
        }
        return runprogram(args, input, dir.path());
    }

    std::vector<std::string> names() const { return dir.names(); }

    const std::string data = randombytes(3000, 1); // a few blocks, with zero bytes among them
    ScratchFolder dir;
};

using Names = std::vector<std::string>;

using Clock = std::chrono::steady_clock;

// The program with pipes on its three standard descriptors and settings of
// its own in its environment, for a look at the files it holds open while
// it works.
class Watched {
public:
    Watched(std::vector<std::string> words, const std::string& dir, const std::vector<std::string>& env)
    {
        words.insert(words.begin(), cli);
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid(); // no terminal to ask a passphrase on
            std::signal(SIGPIPE, SIG_DFL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            for (const std::string& setting : env) {
                const std::size_t equals = setting.find('=');
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
            }
            std::vector<char*> argv;
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            if (chdir(dir.c_str()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Watched()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0)
                close(fd);
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    pid_t pid() const { return pid_; }

    // Writes to its standard input, as far as it reads (the test ignores SIGPIPE).
    void feed(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size() && in_ >= 0;) {
            const ssize_t n = ::write(in_, bytes.data() + at, bytes.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
    }

    void endinput()
    {
        if (in_ >= 0)
            close(in_);
        in_ = -1;
    }

    // Waits until it has filled its standard output and is held there; false
    // when it ended first.
    bool waitstuck()
    {
        const int capacity = fcntl(out_, F_GETPIPE_SZ);
        for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline && !ended();
             std::this_thread::sleep_for(5ms)) {
            int waiting = 0;
            if (ioctl(out_, FIONREAD, &waiting) == 0 && waiting >= capacity)
                return true;
        }
        return false;
    }

    // Closes its standard input, takes everything it writes and waits for its end.
    ProgramResult finish()
    {
        endinput();
        ProgramResult result;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        for (int open = 2; open > 0;) {
            if (poll(fds, 2, -1) < 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[65536];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        out_ = err_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    bool ended() const
    {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

struct HeldFile {
    std::string target; // where /proc shows it: a path, "/memfd:NAME (deleted)", ...
    std::string content;
};

// The regular files that process `pid` holds open, with their contents;
// nothing when its descriptors are closed to us (it makes itself
// undumpable, and we are not root).
std::optional<std::vector<HeldFile>> heldfiles(pid_t pid)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (!d)
        return std::nullopt;
    std::vector<HeldFile> held;
    while (const dirent* e = readdir(d)) {
        const std::string link = fds + "/" + e->d_name;
        struct stat st;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n <= 0 || stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        held.push_back({std::string(target, static_cast<std::size_t>(n)), ScratchFolder::readall(link)});
    }
    closedir(d);
    return held;
}

} // namespace

TEST_F(CliOutput, DashOWritesTheOutputUnderTheNameGiven)
{
    ProgramResult r = run({"encipher", "--passphrase-file", "pass", "-o", "sealed", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enciphered: data -> sealed\n");
    // No data_c3 in the listing: the name given replaces the usual one and is not an extra copy.
    EXPECT_EQ(names(), (Names{"data", "pass", "sealed", "wrong"}));
    // A name without "_c3" deciphers when the output is named.
    r = run({"decipher", "--passphrase-file", "pass", "--output=back", "sealed"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deciphered: sealed -> back\n");
    EXPECT_EQ(read("back"), data);

    r = run({"hash", "--output", "fingerprint", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "fingerprint written\n");
    ASSERT_EQ(run({"hash", "data"}).status, 0);
    // Without -o the same text goes to data.sig, which serves as the model.
    EXPECT_EQ(read("fingerprint"), read("data.sig"));
}

TEST_F(CliOutput, DashOKeepsTheRefusalsOfEveryOutput)
{
    write("taken", "keep me");
    // symlink does not check its target, so this link leads to a file that does not exist. A
    // program that followed it would create "nowhere", and the snapshot would show it.
    ASSERT_EQ(symlink("nowhere", (dir / "link").c_str()), 0);
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    const auto before = dir.fullsnapshot();
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string says;
    };
    // Status 1 is for files that stand in the way, 2 for words that do not go together. --force
    // permits replacing an ordinary file, but neither a symbolic link nor the input itself.
    const Case cases[] = {
        {{"encipher", "-o", "taken", "data"}, 1, "data: the output 'taken' exists; nothing is written (--force"},
        {{"decipher", "-o", "taken", "data_c3"}, 1, "the output 'taken' exists"},
        {{"hash", "-o", "taken", "data"}, 1, "the output 'taken' exists"},
        {{"encipher", "-f", "-o", "link", "data"}, 1, "the output 'link' is a symbolic link"},
        {{"encipher", "-f", "-o", "data", "data"}, 1, "leads to the file itself"},
        {{"encipher", "-o", "x", "data", "taken"}, 2, "-o/--output takes exactly one FILE, not 2"},
        {{"decipher", "-o", "x", "--remove", "data_c3"}, 2, "-o/--output and --remove exclude each other"},
        {{"encipher", "-", "data"}, 2, "'-' (standard input) must be the only FILE"},
        {{"digest", "-", "-"}, 2, "'-' (standard input) can be read only once"},
        {{"encipher", "--passphrase-fd", "0", "-"}, 2, "standard input cannot give both the passphrase and the data"},
        {{"encipher", "-o"}, 2, "option '-o' needs a file name"},
        {{"digest", "-o", "x", "data"}, 2, "unknown option '-o'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        // A passphrase is put in right after the command, giving for instance encipher
        // --passphrase-file pass -o taken data. Otherwise its absence could be what is refused.
        // The case with --passphrase-fd brings its own, which is the very conflict it tests. Each
        // case has at least two words, so words[1] exists.
        if ((words[0] == "encipher" || words[0] == "decipher") && words[1] != "--passphrase-fd")
            words.insert(words.begin() + 1, {"--passphrase-file", "pass"});
        const ProgramResult r = run(words);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_TRUE(r.out.empty()) << c.says << ": " << r.out;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.says;
    }
    // With --force the existing file is replaced.
    const ProgramResult forced = run({"encipher", "--passphrase-file", "pass", "-f", "-o", "taken", "data"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Sizes are only a first sign that "keep me" has gone; deciphering it on the next line proves
    // the content.
    EXPECT_EQ(read("taken").size(), read("data_c3").size());
    EXPECT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "-", "taken"}).out, data);
}

TEST_F(CliOutput, StandardInputAndOutputRoundTripsByteForByte)
{
    // encipher to standard output, decipher from standard input.
    const ProgramResult sealed = run({"encipher", "--passphrase-file", "pass", "-o", "-", "data"});
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_TRUE(sealed.err.empty()) << sealed.err;
    // The output is a whole number of 130-byte units, so a report mixed into it would leave a
    // remainder, unless its own length were a multiple of 130.
    EXPECT_EQ(sealed.out.size() % 130, 0u);
    EXPECT_EQ(names(), (Names{"data", "pass", "wrong"})); // nothing under any name
    // With "-" as the input and no -o, the result goes to standard output.
    const ProgramResult opened = run({"decipher", "--passphrase-file", "pass", "-"}, sealed.out);
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, data);
    EXPECT_EQ(names(), (Names{"data", "pass", "wrong"}));

    // And the other way: enciphering standard input, deciphering a file.
    const ProgramResult piped = run({"encipher", "--passphrase-file", "pass", "-"}, data);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Written from the test, so that the piped bytes can be deciphered like an ordinary file.
    write("piped_c3", piped.out);
    EXPECT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "-", "piped_c3"}).out, data);
    // Standard input to a named file.
    ASSERT_EQ(run({"decipher", "--passphrase-file", "pass", "-o", "again", "-"}, piped.out).status, 0);
    EXPECT_EQ(read("again"), data);

    // hash: the signature text exactly as the signature file holds it.
    ASSERT_EQ(run({"hash", "data"}).status, 0);
    EXPECT_EQ(run({"hash", "-o", "-", "data"}).out, read("data.sig"));
    const ProgramResult fromstdin = run({"hash", "-"}, data);
    EXPECT_EQ(fromstdin.status, 0) << fromstdin.err;
    EXPECT_EQ(fromstdin.out, read("data.sig"));

    // digest: standard input among the files, named "-".
    const ProgramResult digests = run({"digest", "data", "-"}, data);
    ASSERT_EQ(digests.status, 0) << digests.err;
    // The digits run up to the first space. Both lines must carry the same ones, since standard
    // input gets the bytes of the file.
    const std::string digits = digests.out.substr(0, digests.out.find(' '));
    EXPECT_EQ(digests.out, digits + "  data\n" + digits + "  -\n");
}

TEST_F(CliOutput, ARefusedDecipherToStandardOutputPrintsNothing)
{
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    std::string damaged = read("data_c3");
    // Flips the lowest bit of the middle byte, so the passphrase is still right and only the data
    // is wrong.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 1);
    write("damaged_c3", damaged);
    const auto before = dir.fullsnapshot();
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string err;
    };
    // The two failures are told apart: this one is for a passphrase that does not open the file,
    // the next for a file that opens but whose tag does not match.
    const std::string hint = "Could not decipher file (wrong passphrase, or not an enciphered file)\n";
    const std::string tag = "the file is damaged (its integrity tag does not match the data); nothing is written\n";
    // Each failure is tried from a file and from standard input, which the message calls "-". The
    // last case names an output, and the snapshot shows that it is not created even in part.
    const Case cases[] = {
        {{"--passphrase-file", "wrong", "-o", "-", "data_c3"}, {}, "quorvel-cli: data_c3: " + hint},
        {{"--passphrase-file", "wrong", "-"}, read("data_c3"), "quorvel-cli: -: " + hint},
        {{"--passphrase-file", "pass", "-o", "-", "damaged_c3"}, {}, "quorvel-cli: damaged_c3: " + tag},
        {{"--passphrase-file", "pass", "-"}, damaged, "quorvel-cli: -: " + tag},
        {{"--passphrase-file", "pass", "-o", "named", "damaged_c3"}, {}, "quorvel-cli: damaged_c3: " + tag},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "decipher");
        const ProgramResult r = run(words, c.input);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_TRUE(r.out.empty()) << c.err;
        EXPECT_EQ(r.err, c.err); // once, on one line
        EXPECT_EQ(dir.fullsnapshot(), before) << c.err;
    }
}

TEST_F(CliOutput, QuietLeavesErrorsAndFailedLinesOnly)
{
    ProgramResult r = run({"encipher", "-q", "--passphrase-file", "pass", "data"});
    EXPECT_EQ(r.status, 0);
    // The two streams are joined so that one comparison shows both to be empty.
    EXPECT_EQ(r.out + r.err, "");
    // -f is needed because data, the output, is still there.
    r = run({"decipher", "--quiet", "-f", "--passphrase-file", "pass", "data_c3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    write("other", "other data, long enough to need no padding at all, which is more than sixty-five bytes");
    r = run({"hash", "-q", "data", "other"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // One character more than the text that was hashed, so other.sig no longer fits while data.sig
    // does. The OK line for data is then left out and the FAILED line stays.
    write("other", "other data, long enough to need no padding at all, which is more than sixty-five bytes!");
    r = run({"check", "-q", "data.sig", "other.sig"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "other: FAILED\n");
    EXPECT_EQ(r.err, "quorvel-cli: WARNING: 1 computed checksum did NOT match\n");
    // Errors stay.
    r = run({"encipher", "-q", "--passphrase-file", "pass", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel-cli: missing: No such file or directory\n");
}

TEST_F(CliOutput, VerboseTellsSizesNamesAndTheTag)
{
    ProgramResult r = run({"encipher", "-v", "--passphrase-file", "pass", "data"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The size is taken from the file, so the test does not fix how much enciphering adds.
    const std::string size = std::to_string(read("data_c3").size());
    EXPECT_TRUE(contains(r.err, "quorvel-cli: data: read 3000 bytes, wrote " + size +
                                    " bytes to data_c3, integrity tag written, "))
        << r.err;
    r = run({"decipher", "-v", "--passphrase-file", "pass", "-o", "-", "data_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The data must be exact here as well: with -v the report goes to standard error and does not
    // mix with it.
    EXPECT_EQ(r.out, data);
    EXPECT_TRUE(contains(r.err, "quorvel-cli: data_c3: read " + size +
                                    " bytes, wrote 3000 bytes to standard output, integrity tag matched, "))
        << r.err;
    // The line ends with the time taken, which differs from run to run, so only its unit is
    // compared.
    EXPECT_TRUE(r.err.ends_with(" s\n")) << r.err;
}

// Enciphered bytes are not meant for a terminal: with standard output on
// one, encipher -o - refuses and writes nothing anywhere.
TEST_F(CliOutput, EncipheredDataIsNotWrittenToATerminal)
{
    // openpty makes both ends of a terminal without starting a program, which leaves it to the
    // child to connect just standard output and error.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto before = dir.fullsnapshot();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 100 and 101 mark a failed start and cannot be confused with the status 1 expected from
        // the refusal.
        if (chdir(dir.path().c_str()) != 0)
            _exit(100);
        // Standard input stays as inherited; the passphrase comes from a file, so no prompt is
        // needed.
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        execl(cli.c_str(), cli.c_str(), "encipher", "--passphrase-file", "pass", "-o", "-", "data",
              static_cast<char*>(nullptr));
        _exit(101);
    }
    // The parent must give up its own copy: as long as one is open the terminal is not hung up,
    // and the reading below would wait for ever.
    close(slave);
    std::string shown;
    char buf[256];
    // After the last holder of the other end is gone, read gives 0 or, on Linux, an error; both
    // end the loop. Reading before waitpid also keeps the child from blocking on a full terminal
    // buffer.
    for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<std::size_t>(got));
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Only the refusal reaches the terminal (on standard error, the same terminal).
    EXPECT_TRUE(contains(shown, "standard output is a terminal")) << shown;
    // The first line end has to be the last character. For an empty text both sides would be the
    // largest size_t and so equal, a case that the check before this one rules out.
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line (the terminal ends it with CR LF): " << shown;
    EXPECT_EQ(dir.fullsnapshot(), before);
}

TEST_F(CliOutput, AClosedStandardInputOrOutputIsRefusedNotTakenForAnEmptyOne)
{
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "data"}).status, 0);
    struct Case {
        std::string words; // the shell's words after the program
        std::string err;
    };
    const Case cases[] = {
        {"encipher --passphrase-file pass -o o_c3 - <&-",
         "quorvel-cli: encipher: standard input is closed; nothing is read, nothing is written\n"},
        {"decipher --passphrase-file pass - <&-",
         "quorvel-cli: decipher: standard input is closed; nothing is read, nothing is written\n"},
        {"decipher --passphrase-file pass -o - data_c3 >&-",
         "quorvel-cli: decipher: standard output is closed; nothing is written\n"},
        {"hash - <&- >&-", "quorvel-cli: hash: standard input is closed; nothing is read, nothing is written\n"},
    };
    for (const Case& c : cases) {
        const auto before = dir.fullsnapshot();
        const ProgramResult r = runprogram({"/bin/sh", "-c", "exec \"$0\" " + c.words, cli}, {}, dir.path());
        EXPECT_EQ(r.status, 1) << c.words;
        EXPECT_EQ(r.err, c.err) << c.words;
        EXPECT_EQ(dir.fullsnapshot(), before) << c.words;
    }
}

// Clear text never waits on disk on its way through: clear standard input is
// held in memory, and clear output goes out as it is made, from enciphered
// data kept (it may be) in the program's spool folder, TMPDIR. Each program
// is looked at while it is held: writing into a full standard output, or
// waiting for more of its clear input.
TEST_F(CliOutput, ClearTextIsNeverInAFileOnItsWay)
{
    std::signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the test
    ScratchFolder spool;
    const std::string tmpdir = "TMPDIR=" + spool.path();
    char* real = realpath(spool.path().c_str(), nullptr);
    const std::string spoolpath = real ? real : spool.path();
    std::free(real);

    const std::string clear = randombytes(256 * 1024, 7); // more than a pipe holds
    const std::string piece = clear.substr(0, 64);     // the first bytes any copy of it would hold
    write("big", clear);
    ASSERT_EQ(run({"keygen", "--id", "me", "--bits", "1024", "--passphrase-file", "pass"}).status, 0);
    ASSERT_EQ(run({"encipher", "--passphrase-file", "pass", "big"}).status, 0);
    ASSERT_EQ(run({"rsa-encipher", "--to", "me.r_exp", "big"}).status, 0);
    ASSERT_EQ(unlink((dir / "big").c_str()), 0);
    const std::string c3 = read("big_c3"), rsa = read("big_rsa");
    const auto before = dir.fullsnapshot();
    const std::vector<std::string> pass = {"--passphrase-file", "pass"};

    struct Case {
        std::vector<std::string> words;
        std::string input;  // for standard input
        bool clearin;       // the input is the clear text, else the output is
    };
    const Case cases[] = {
        {{"decipher", pass[0], pass[1], "-o", "-", "big_c3"}, {}, false},
        {{"decipher", pass[0], pass[1], "-"}, c3, false},
        {{"rsa-decipher", "--key", "me.r_key_c3", pass[0], pass[1], "-o", "-", "big_rsa"}, {}, false},
        {{"rsa-decipher", "--key", "me.r_key_c3", pass[0], pass[1], "-"}, rsa, false},
        {{"encipher", pass[0], pass[1], "-"}, clear, true},
        {{"encipher", pass[0], pass[1], "-o", "-", "-"}, clear, true},
        {{"rsa-encipher", "--to", "me.r_exp", "-"}, clear, true},
        {{"hash", "-"}, clear, true},
        {{"sign", "--key", "me.r_key_c3", pass[0], pass[1], "-o", "-", "-"}, clear, true},
        {{"digest", "-"}, clear, true},
    };
    for (const Case& c : cases) {
        const std::string label = c.words[0] + " " + c.words.back();
        Watched program(c.words, dir.path(), {tmpdir});
        ASSERT_GT(program.pid(), 0);
        std::optional<std::vector<HeldFile>> held;
        if (c.clearin) {
            // Part of it, and the program waits for the rest.
            program.feed(c.input.substr(0, 100000));
            for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
                held = heldfiles(program.pid());
                if (!held || std::any_of(held->begin(), held->end(),
                                         [&](const HeldFile& f) { return contains(f.content, piece); }))
                    break;
            }
            program.feed(c.input.substr(100000));
        } else {
            program.feed(c.input);
            program.endinput();
            ASSERT_TRUE(program.waitstuck()) << label << ": " << program.finish().err;
            held = heldfiles(program.pid());
        }
        if (!held)
            GTEST_SKIP() << "the program's descriptors are closed to this test (not root)";
        bool seen = false;
        for (const HeldFile& f : *held) {
            if (!contains(f.content, piece))
                continue;
            seen = true;
            EXPECT_TRUE(c.clearin && f.target.starts_with("/memfd:")) << label << ": clear text in " << f.target;
        }
        EXPECT_EQ(seen, c.clearin) << label << ": clear standard input in memory";
        if (!c.clearin) {
            // The enciphered data read twice: a copy in the spool folder.
            EXPECT_TRUE(std::any_of(held->begin(), held->end(), [&](const HeldFile& f) {
                return f.target.starts_with(spoolpath + "/") && f.content == (c.words[0] == "decipher" ? c3 : rsa);
            })) << label;
        }
        const ProgramResult r = program.finish();
        EXPECT_EQ(r.status, 0) << label << ": " << r.err;
        if (!c.clearin) {
            EXPECT_EQ(r.out, clear) << label;
        }
        EXPECT_TRUE(spool.names().empty()) << label;
        EXPECT_EQ(dir.fullsnapshot(), before) << label;
    }
}

TEST_F(CliOutput, ClearStandardInputPastWhatMemoryHoldsIsRefused)
{
#ifndef QUORVEL_TEST_SEAMS
    GTEST_SKIP() << "needs the test seams of quorvel-cli (a build with QUORVEL_TEST_SEAMS)";
#endif
    std::signal(SIGPIPE, SIG_IGN);
    ScratchFolder spool;
    const auto before = dir.fullsnapshot();
    const std::string clear = randombytes(1 << 20, 8);
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"encipher", "--passphrase-file", "pass", "-"}, {"hash", "-"}}) {
        Watched program(words, dir.path(), {"TMPDIR=" + spool.path(), "QUORVEL_TEST_MEMORY_LIMIT=65536"});
        program.feed(clear);
        const ProgramResult r = program.finish();
        EXPECT_EQ(r.status, 1) << words[0];
        EXPECT_EQ(r.out, "") << words[0];
        EXPECT_EQ(r.err, "quorvel-cli: " + words[0] +
                             ": standard input does not fit in memory (more than the 65536 bytes available); clear "
                             "text is held in memory only, never put in a file, so nothing is written (give it as a "
                             "file instead)\n");
        EXPECT_TRUE(spool.names().empty()) << words[0];
        EXPECT_EQ(dir.fullsnapshot(), before) << words[0];
    }
    // Within the limit it goes through.
    Watched small({"hash", "-"}, dir.path(), {"QUORVEL_TEST_MEMORY_LIMIT=65536"});
    small.feed(clear.substr(0, 65536));
    const ProgramResult r = small.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("hashing_zorls_65: ")) << r.out;
}
