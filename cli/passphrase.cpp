#include "cli/passphrase.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/text.h"
#include "files/process.h"

namespace {

// Reading stops here at the latest: anything longer is refused anyway.
constexpr std::size_t readlimit = 4096;

// While the prompt is up: the terminal, its settings as found and the same
// with echo off, for the signal handlers. -1 at any other time.
volatile sig_atomic_t promptfd = -1;
termios savedsettings;
termios quietsettings;

// The signals that end the process, then the two of stopping and going on.
constexpr int allsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int signalcount = sizeof allsignals / sizeof allsignals[0];

struct sigaction stopaction;

void sethandler(int sig, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, previous);
}

// A signal that ends the process: the terminal gets its echo back first.
void restoreandreraise(int sig)
{
    const int fd = promptfd;
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &savedsettings);
    sethandler(sig, SIG_DFL, nullptr);
    raise(sig);
}

// Ctrl-Z: the shell and whatever runs while we are stopped get the terminal
// as it was, with echo; on going on, echo is off again.
void restoreandstop(int)
{
    const int savederrno = errno;
    int fd = promptfd;
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &savedsettings);
    sethandler(SIGTSTP, SIG_DFL, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    // Here when continued, or at once where the kernel does not stop an
    // orphaned process group.
    sigaction(SIGTSTP, &stopaction, nullptr);
    fd = promptfd;
    // TCSANOW, not TCSAFLUSH: what is typed after `fg` belongs to the passphrase.
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &quietsettings);
    errno = savederrno;
}

// Going on after any stop, also a SIGSTOP that no handler saw: the shell may
// have put its own settings, with echo, on the terminal meanwhile.
void quietagain(int)
{
    const int savederrno = errno;
    const int fd = promptfd;
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &quietsettings);
    errno = savederrno;
}

sigset_t promptsignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : allsignals)
        sigaddset(&set, sig);
    return set;
}

// Cuts the line end (LF or CRLF) and everything after it.
void cutatlineend(std::string& text)
{
    const std::size_t lf = text.find('\n');
    if (lf == std::string::npos)
        return;
    const std::size_t end = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
    explicit_bzero(&text[end], text.size() - end);
    text.resize(end);
}

} // namespace

bool passphrasefromfile(const std::string& path, std::string& key, std::string& error)
{
    forgetpassphrase(key);
    // Room for all that is read, so that no copy of the key is left behind
    // in memory given back by a growing string; kept out of swap.
    key.reserve(readlimit + 512);
    locksecret(key.data(), key.capacity());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = fill(tr(wxS("cannot open the passphrase file '%s': %s")), {path, systemerror(errno)});
        forgetpassphrase(key);
        return false;
    }
    // Unbuffered: the stream's own buffer would keep the file's bytes after closing.
    std::setvbuf(f, nullptr, _IONBF, 0);
    char buf[512];
    bool ok = true;
    int readerror = 0;
    while (key.size() < readlimit && key.find('\n') == std::string::npos) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        key.append(buf, n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            readerror = errno;
            break;
        }
    }
    explicit_bzero(buf, sizeof buf);
    std::fclose(f);
    if (!ok) {
        forgetpassphrase(key);
        error = fill(tr(wxS("cannot read the passphrase file '%s': %s")), {path, systemerror(readerror)});
        return false;
    }
    cutatlineend(key);
    return true;
}

bool passphrasefromfd(int fd, std::string& key, std::string& error)
{
    forgetpassphrase(key);
    key.reserve(readlimit + 512);
    locksecret(key.data(), key.capacity());
    char buf[512];
    int readerror = 0;
    while (key.size() < readlimit && key.find('\n') == std::string::npos) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readerror = errno;
            break;
        }
        if (n == 0)
            break;
        key.append(buf, static_cast<std::size_t>(n));
    }
    explicit_bzero(buf, sizeof buf);
    if (readerror != 0) {
        forgetpassphrase(key);
        error = fill(tr(wxS("cannot read the passphrase from file descriptor %s: %s")),
                     {std::to_string(fd), systemerror(readerror)});
        return false;
    }
    cutatlineend(key);
    return true;
}

bool passphrasefromterminal(const char* prompt, std::string& key, std::string& error)
{
    forgetpassphrase(key);
    key.reserve(readlimit + 1); // never moved while it grows, so never copied
    locksecret(key.data(), key.capacity());
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = fill(tr(wxS("no terminal to ask for the passphrase on; use --passphrase-file PATH")));
        forgetpassphrase(key);
        return false;
    }
    termios settings;
    const bool isterminal = tcgetattr(fd, &settings) == 0;
    struct sigaction previous[signalcount];
    bool installed[signalcount] = {};
    // The handlers and the terminal change together, with the signals held
    // off meanwhile, so that no handler sees half of it.
    const sigset_t held = promptsignals();
    sigset_t mask;
    if (isterminal) {
        sigprocmask(SIG_BLOCK, &held, &mask);
        savedsettings = settings;
        quietsettings = settings;
        quietsettings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        promptfd = fd;
        stopaction = {};
        stopaction.sa_handler = restoreandstop;
        sigemptyset(&stopaction.sa_mask);
        for (int i = 0; i < signalcount; ++i) {
            const int sig = allsignals[i];
            if (sig == SIGTSTP) {
                // Where Ctrl-Z is ignored, it stays ignored.
                if (sigaction(SIGTSTP, nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
                    continue;
                installed[i] = sigaction(SIGTSTP, &stopaction, nullptr) == 0;
            } else {
                struct sigaction action {};
                action.sa_handler = sig == SIGCONT ? quietagain : restoreandreraise;
                sigemptyset(&action.sa_mask);
                installed[i] = sigaction(sig, &action, &previous[i]) == 0;
            }
        }
        // Typed-ahead text was echoed already: it is dropped, not taken as the passphrase.
        tcsetattr(fd, TCSAFLUSH, &quietsettings);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
    if (write(fd, prompt, std::strlen(prompt)) < 0) {
        // The prompt is a courtesy; the answer is what counts.
    }

    bool ok = true;
    char c;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0 || c == '\n' || key.size() >= readlimit)
            break;
        key += c;
    }
    c = 0;
    if (!key.empty() && key.back() == '\r') {
        key.back() = 0;
        key.pop_back();
    }

    if (isterminal) {
        // A signal that came meanwhile waits until the settings and the
        // handlers are the old ones again, and then meets those.
        sigprocmask(SIG_BLOCK, &held, &mask);
        promptfd = -1;
        tcsetattr(fd, TCSANOW, &savedsettings);
        for (int i = 0; i < signalcount; ++i)
            if (installed[i])
                sigaction(allsignals[i], &previous[i], nullptr);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
    if (write(fd, "\n", 1) < 0) {
    }
    close(fd);
    if (!ok) {
        forgetpassphrase(key);
        error = fill(tr(wxS("could not read the passphrase from the terminal")));
    }
    return ok;
}

std::string passphraseproblem(const std::string& key)
{
    if (key.empty())
        return fill(tr(wxS("the passphrase is empty")));
    if (key.size() > maxpassphrase)
        return fill(tr(wxS("the passphrase is longer than %s bytes")), {std::to_string(maxpassphrase)});
    if (key.find('\0') != std::string::npos)
        return fill(tr(wxS("the passphrase holds a zero byte")));
    return {};
}

void forgetpassphrase(std::string& key)
{
    // All of the storage, not only the bytes in use: whatever once stood
    // past the current end goes too, and the lock with it.
    if (key.capacity() > 0)
        forgetsecret(&key[0], key.capacity());
    key.clear();
}

bool obtainpassphrase(const PassphraseFrom& from, bool twice, std::string& key)
{
    std::string error;
    if (from.file || from.fd >= 0) {
        if (!(from.file ? passphrasefromfile(*from.file, key, error) : passphrasefromfd(from.fd, key, error))) {
            clierror(error);
            return false;
        }
    } else {
        if (!passphrasefromterminal(fill(tr(wxS("Passphrase: "))).c_str(), key, error)) {
            clierror(error);
            return false;
        }
        if (twice && passphraseproblem(key).empty()) {
            std::string again;
            if (!passphrasefromterminal(fill(tr(wxS("Passphrase again: "))).c_str(), again, error)) {
                forgetpassphrase(key);
                clierror(error);
                return false;
            }
            const bool same = again == key;
            forgetpassphrase(again);
            if (!same) {
                forgetpassphrase(key);
                clierror(fill(tr(wxS("the passphrases do not match"))));
                return false;
            }
        }
    }
    const std::string problem = passphraseproblem(key);
    if (!problem.empty()) {
        forgetpassphrase(key);
        clierror(fill(tr(wxS("%s (it must have 1 to %s bytes and no zero byte)")),
                      {problem, std::to_string(maxpassphrase)}));
        return false;
    }
    return true;
}
