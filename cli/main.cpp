// quorvel-cli: the window's file services for scripts and batch work, with the
// same file names and formats.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <wx/init.h>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/selftest.h"
#include "cli/text.h"
#include "cli/usage.h"
#include "files/outputfile.h"
#include "files/process.h"
#include "publickey/rsakey.h"
#include "report/catalogue.h"
#include "report/messages.h"

void clierror(const std::string& text)
{
    clierrortext("quorvel-cli: " + text + "\n");
}

namespace {

// What the program wrote must have arrived: a full disk or a closed pipe
// behind standard output or standard error is a failure, not a success.
int closestreams(int status)
{
    const bool outfailed = std::ferror(stdout) != 0 || std::fflush(stdout) != 0;
    const int outerror = errno;
    if (outfailed || std::fclose(stdout) != 0) {
        clierror(fill(tr(wxS("write error on standard output: %s")), {systemerror(outfailed ? outerror : errno)}));
        status = status == 0 ? 1 : status;
    }
    if (std::ferror(stderr) != 0 || std::fflush(stderr) != 0)
        status = status == 0 ? 1 : status;
    return status;
}

int dispatch(int argc, char** argv);

// A command whose '-' would read a standard input or write a standard output
// that was closed when the program started is refused before it reads or
// writes anything: an empty input enciphered, or a clear text written into
// nothing, would pass for success. Gives the message, or empty.
std::string closedstandard(const std::string& command, const CliArgs& args)
{
    bool dashfile = false, dashoutput = false, output = false, optionsdone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsdone || a == "-" || a.empty() || a[0] != '-') {
            dashfile = dashfile || a == "-";
            continue;
        }
        if (a == "--") {
            optionsdone = true;
            continue;
        }
        std::string value;
        bool isoutput = false;
        if (a == "-o" || a == "--output") {
            isoutput = true;
            value = i + 1 < args.size() ? args[i + 1] : std::string();
        } else if (a.starts_with("--output=")) {
            isoutput = true;
            value = a.substr(9);
        }
        if (isoutput) {
            output = true;
            dashoutput = dashoutput || value == "-";
        }
        if (takesvalue(a))
            ++i;
    }
    if (dashfile && standardclosed(STDIN_FILENO))
        return command + ": " + fill(tr(wxS("standard input is closed; nothing is read, nothing is written")));
    if ((dashoutput || (dashfile && !output)) && standardclosed(STDOUT_FILENO))
        return command + ": " + fill(tr(wxS("standard output is closed; nothing is written")));
    return {};
}

// Test builds only: with QUORVEL_TEST_PAUSE_BEFORE_RENAME set, every output
// stops for good in the moment before it gets its name (a replacement then
// stands complete under its temporary name), says so on standard error and
// waits to be killed there. QUORVEL_TEST_FOLDER_SYNCS=fail makes every sync
// of an output's folder fail (EIO); =count says at the end how many there
// were: "quorvel-cli: folder syncs: N".
#ifdef QUORVEL_TEST_SEAMS
std::atomic<int> foldersyncs{0};

void tellfoldersyncs()
{
    const std::string said = "quorvel-cli: folder syncs: " + std::to_string(foldersyncs.load()) + "\n";
    if (write(STDERR_FILENO, said.data(), said.size()) < 0) {
        // nothing to be done about it at the end
    }
}
#endif

void installtestseams()
{
#ifdef QUORVEL_TEST_SEAMS
    const bool hold = std::getenv("QUORVEL_TEST_PAUSE_BEFORE_RENAME") != nullptr;
    const char* const syncs = std::getenv("QUORVEL_TEST_FOLDER_SYNCS");
    const bool failsyncs = syncs && std::string(syncs) == "fail";
    if (syncs && std::string(syncs) == "count")
        std::atexit(tellfoldersyncs);
    if (hold || syncs)
        setoutputfaulthook([hold, failsyncs](OutputStep step, int) {
            if (step == OutputStep::folder) {
                ++foldersyncs;
                return failsyncs;
            }
            if (hold && step == OutputStep::name) {
                static const char said[] = "quorvel-cli: paused before the rename\n";
                if (write(STDERR_FILENO, said, sizeof said - 1) < 0) {
                    // the test watches the folder as well
                }
                for (;;)
                    pause();
            }
            return false;
        });
#endif
}

} // namespace

int main(int argc, char** argv)
{
    hardenprocess();
    installtestseams();
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        // Said before the catalogues can be there: in English.
        clierror("could not initialise the wxWidgets base library");
        return closestreams(1);
    }
    setmessagesink(clisink);
    // The program's messages in the user's language, to the last one (a
    // failed write on standard output is told after the command is done).
    const std::unique_ptr<wxLocale> translations = maketranslations();
    return closestreams(dispatch(argc, argv));
}

namespace {

int dispatch(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(overviewusage().c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(overviewusage().c_str(), stdout);
        return 0;
    }
    if (command == "help")
        return clihelp(CliArgs(argv + 2, argv + argc));
    if (command == "-V" || command == "--version") {
        std::printf("quorvel-cli %s\n", QUORVEL_VERSION);
        return 0;
    }

    const CliArgs args(argv + 2, argv + argc);
    // The usage texts are made only when they are asked for: building them
    // translates every help text.
    if (const std::string text = askshelp(args) ? commandusage(command) : std::string(); !text.empty()) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    // The program's two key records live from here to the end of the run.
    struct GlobalKeys {
        GlobalKeys() { createglobalkeys(); }
        ~GlobalKeys() { releaseglobalkeys(); }
    } globalkeys;
    struct Command {
        const char* name;
        int (*run)(const CliArgs&);
    };
    static constexpr Command commands[] = {
        {"encipher", cliencipher}, {"decipher", clidecipher}, {"hash", clihash},   {"check", clicheck},
        {"digest", clidigest},     {"keygen", clikeygen},     {"sign", clisign}, {"verify", cliverify},
        {"hide", clihide},         {"unhide", cliunhide},     {"rsa-encipher", clirsaencipher},
        {"rsa-decipher", clirsadecipher}, {"selftest", cliselftest},
        {"passphrase", clipassphrase},
    };
    for (const Command& c : commands) {
        if (command != c.name)
            continue;
        if (const std::string closed = closedstandard(command, args); !closed.empty()) {
            clierror(closed);
            return 1;
        }
        return usagehint(c.run(args), command);
    }

    clierror(fill(tr(wxS("unknown command '%s'")), {command}));
    return usagehint(2, {});
}

} // namespace
