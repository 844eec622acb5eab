// The window program's entry point: the process is made safe before the
// toolkit opens anything, the command line is read (--help and --version
// answer here, before the toolkit would need a display), then the toolkit
// creates quorvelApp and runs its event loop.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <wx/app.h>

#include "app/app.h"
#include "app/keydialog.h"
#include "files/process.h"

wxIMPLEMENT_APP_NO_MAIN(quorvelApp);

namespace {

const char usage[] =
    "Usage: quorvel [OPTION]... [FILE]...\n"
    "Opens the quorvel window, then each FILE in it, one after the other:\n"
    "  FILE_c3    is deciphered (the key is asked once for all of them)\n"
    "  FILE_rsa   is deciphered with your key set\n"
    "  FILE.sig   is checked against its file\n"
    "  FILE.rsg   is verified with a public key\n"
    "  any other FILE: you choose to encipher it, hash it, encipher it for a\n"
    "             key holder or sign it\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of options: every later argument is a FILE\n"
    "\n"
    "An unknown option is a usage error (exit status 2). See quorvel(1);\n"
    "quorvel-cli(1) does the same work without a window.\n";

// What was printed must have arrived: a full disk or a closed pipe behind
// standard output is a failure.
int flushed(int status)
{
    if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quorvel: write error on standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    hardenprocess();

    std::vector<std::string> files;
    bool optionsdone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsdone || arg.size() < 2 || arg[0] != '-') { // "-" is a file name like any other
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsdone = true;
        } else if (arg == "--help") {
            std::fputs(usage, stdout);
            return flushed(0);
        } else if (arg == "--version") {
            std::printf("quorvel %s\n", QUORVEL_VERSION);
            return flushed(0);
        } else {
            std::fprintf(stderr, "quorvel: unknown option '%s'\nTry 'quorvel --help'.\n", argv[i]);
            return 2;
        }
    }
    setstartfiles(std::move(files));

    locksecret(keybuffer, keybuffersize); // the passphrase stays out of swap
    // The toolkit sees no argument: a FILE must not be taken for one of its
    // own options (--display, --name ...).
    int toolkitargc = 1;
    const int status = wxEntry(toolkitargc, argv);
    forgetsecret(keybuffer, keybuffersize);
    return status;
}
