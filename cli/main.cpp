// quorvel-cli: the window's file services for scripts and batch work, with the
// same file names and formats.
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/init.h>

#include "cli/commands.h"
#include "report/messages.h"

namespace {

const char* const usage =
    "Usage: quorvel-cli COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  encipher [--passphrase-file PATH] FILE...  write FILE_c3, enciphered under a passphrase\n"
    "  decipher [--passphrase-file PATH] FILE...  write FILE without its last three bytes\n"
    "  hash FILE...                               write the signature file FILE.sig\n"
    "  check FILE.sig...                          recompute each digest and say OK or FAILED\n"
    "\n"
    "Options:\n"
    "  --passphrase-file PATH  read the passphrase from PATH (up to its first line end);\n"
    "                          without it the passphrase is asked on the terminal\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage error.\n";

} // namespace

void clierror(const std::string& text)
{
    std::fprintf(stderr, "quorvel-cli: %s\n", text.c_str());
}

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        clierror("could not initialise the wxWidgets base library");
        return 1;
    }
    setmessagesink(stderrsink);

    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "-V" || command == "--version") {
        std::printf("quorvel-cli %s\n", QUORVEL_VERSION);
        return 0;
    }

    const CliArgs args(argv + 2, argv + argc);
    if (command == "encipher")
        return cliencipher(args);
    if (command == "decipher")
        return clidecipher(args);
    if (command == "hash")
        return clihash(args);
    if (command == "check")
        return clicheck(args);

    clierror("unknown command '" + command + "'; try 'quorvel-cli --help'");
    return 2;
}
