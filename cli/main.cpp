// quorvel-cli: the window's file services for scripts and batch work, with the
// same file names and formats.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/init.h>

#include "cli/batch.h"
#include "cli/commands.h"
#include "files/process.h"
#include "publickey/rsakey.h"
#include "report/catalogue.h"
#include "report/messages.h"

namespace {

const char* const usage =
    "Usage: quorvel-cli COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  encipher [OPTIONS] FILE...      write FILE_c3, enciphered under a passphrase\n"
    "  decipher [OPTIONS] FILE_c3...   write FILE, the deciphered FILE_c3\n"
    "  hash [OPTIONS] FILE...          write (or replace) the signature file FILE.sig\n"
    "  check [OPTIONS] FILE.sig...     recompute each digest and say OK or FAILED\n"
    "  hide [OPTIONS] FILE...          rename FILE to its name enciphered under a\n"
    "                                  passphrase (a name without an extension or\n"
    "                                  with characters above U+00FF is refused)\n"
    "  unhide [OPTIONS] FILE...        give hidden names back their clear names\n"
    "  digest [OPTIONS] FILE...        print each file's two-round digest and name\n"
    "\n"
    "Public keys:\n"
    "  keygen --id ID [--name NAME] [--bits N] [--out-dir DIR]\n"
    "                                  make a key pair: the public key ID.r_exp and\n"
    "                                  the key set ID.r_key_c3 (under a passphrase);\n"
    "                                  N from 1024 to 8192 bits, 3072 by default\n"
    "  sign --key ID.r_key_c3 FILE...  write the signature FILE.rsg\n"
    "  verify --key KEY FILE.rsg...    check each signature against its FILE and say\n"
    "                                  OK or FAILED; KEY is ID.r_exp or ID.r_key_c3\n"
    "  rsa-encipher --to KEY FILE...   write FILE_rsa, enciphered for the holder of\n"
    "                                  KEY (ID.r_exp, or your own ID.r_key_c3)\n"
    "  rsa-decipher --key ID.r_key_c3 FILE_rsa...\n"
    "                                  write FILE_p, the deciphered FILE_rsa\n"
    "\n"
    "Options:\n"
    "  --passphrase-file PATH  read the passphrase from PATH (up to its first line\n"
    "                          end); without it, it is asked on the terminal\n"
    "  -f, --force             replace an existing output file (never a link, a\n"
    "                          folder or a write-protected file)\n"
    "  --remove                encipher, decipher: remove the source once its\n"
    "                          counterpart is safely on disk\n"
    "  -v, --verbose           decipher: also say when a file has no integrity tag;\n"
    "                          verify: say why a signature failed\n"
    "  -j, --jobs N            use at most N threads (default: one per processor):\n"
    "                          several files are worked on at once, and a large file\n"
    "                          is deciphered on several threads; -j 1 does one thing\n"
    "                          at a time; results are printed in the files' order\n"
    "  -q, --quiet             show no progress line (shown only on a terminal);\n"
    "                          not for check and verify\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage\n"
    "error.\n";

} // namespace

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
        clierror(std::string("write error on standard output: ") + std::strerror(outfailed ? outerror : errno));
        status = status == 0 ? 1 : status;
    }
    if (std::ferror(stderr) != 0 || std::fflush(stderr) != 0)
        status = status == 0 ? 1 : status;
    return status;
}

int dispatch(int argc, char** argv);

} // namespace

int main(int argc, char** argv)
{
    hardenprocess();
    return closestreams(dispatch(argc, argv));
}

namespace {

int dispatch(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        clierror("could not initialise the wxWidgets base library");
        return 1;
    }
    setmessagesink(stderrsink);
    // The library's messages in the user's language.
    const std::unique_ptr<wxLocale> translations = maketranslations();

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
        {"rsa-decipher", clirsadecipher},
    };
    for (const Command& c : commands)
        if (command == c.name)
            return c.run(args);

    clierror("unknown command '" + command + "'; try 'quorvel-cli --help'");
    return 2;
}

} // namespace
