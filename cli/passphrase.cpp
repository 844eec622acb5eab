#include "cli/passphrase.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reading stops here at the latest: anything longer is refused anyway.
constexpr std::size_t readlimit = 4096;

// The terminal's settings while echo is off, for the signal handler.
int echofd = -1;
termios savedsettings;

void restoreandreraise(int sig)
{
    if (echofd >= 0)
        tcsetattr(echofd, TCSANOW, &savedsettings);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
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
    // in memory given back by a growing string.
    key.reserve(readlimit + 512);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open the passphrase file '" + path + "': " + std::strerror(errno);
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
        error = "cannot read the passphrase file '" + path + "': " + std::strerror(readerror);
        return false;
    }
    cutatlineend(key);
    return true;
}

bool passphrasefromterminal(const char* prompt, std::string& key, std::string& error)
{
    forgetpassphrase(key);
    key.reserve(readlimit + 1); // never moved while it grows, so never copied
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "no terminal to ask for the passphrase on; use --passphrase-file PATH";
        return false;
    }
    termios settings;
    const bool isterminal = tcgetattr(fd, &settings) == 0;
    struct sigaction previous[4];
    const int signals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    if (isterminal) {
        savedsettings = settings;
        echofd = fd;
        struct sigaction action {};
        action.sa_handler = restoreandreraise;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 4; ++i)
            sigaction(signals[i], &action, &previous[i]);
        // Typed-ahead text was echoed already: it is dropped, not taken as the passphrase.
        settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        tcsetattr(fd, TCSAFLUSH, &settings);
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
        tcsetattr(fd, TCSANOW, &savedsettings);
        echofd = -1;
        for (int i = 0; i < 4; ++i)
            sigaction(signals[i], &previous[i], nullptr);
    }
    if (write(fd, "\n", 1) < 0) {
    }
    close(fd);
    if (!ok) {
        forgetpassphrase(key);
        error = "could not read the passphrase from the terminal";
    }
    return ok;
}

std::string passphraseproblem(const std::string& key)
{
    if (key.empty())
        return "the passphrase is empty";
    if (key.size() > maxpassphrase)
        return "the passphrase is longer than " + std::to_string(maxpassphrase) + " bytes";
    if (key.find('\0') != std::string::npos)
        return "the passphrase holds a zero byte";
    return {};
}

void forgetpassphrase(std::string& key)
{
    if (!key.empty())
        explicit_bzero(&key[0], key.size());
    key.clear();
}
