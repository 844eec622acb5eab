// What the file commands of quorvel-cli share: why an output cannot be
// written, the list of files for the batch runner, names as the services'
// wide paths, and the keys named on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "cli/batch.h"
#include "cli/passphrase.h"
#include "files/cipherfile.h"
#include "files/outputfile.h"
#include "publickey/rsakey.h"

// Why the output `output` cannot be written, in plain words.
std::string outputrefusal(const std::string& output, OutputProblem problem);

// The same, found out now, or empty when it can be written (`force`: an
// existing regular file may be replaced).
std::string outputrefusal(const std::string& output, bool force);

// "is a folder" when `name` is one (a link to one too), else empty: every
// command refuses a folder where it wants a file in these words.
std::string folderproblem(const std::string& name);

// What is wrong with the input `name` of a cipher service or with its output
// name `output`, in plain words, or empty: a missing file, a folder, anything
// but a regular file or a disk (its length must be known), an output name
// that leads to the input itself, an output that may not be written.
std::string inputproblem(const std::string& name, const std::string& output, bool force);

// The same for the input alone (its output goes to standard output).
std::string inputonlyproblem(const std::string& name);

// "1 byte", "N bytes".
std::string bytecount(std::int64_t count);

// Why a cipher service that returned false failed, as far as it told: the
// output refused, the input changed, a damaged file, the system's reason
// for a failed call ("could not decipher: No space left on device; nothing
// is written"), or else `decipherhint`, the likely causes of a failed
// decipherment.
std::string servicefailure(const std::string& output, bool encipher, const CipherOutcome& outcome,
                           const std::string& decipherhint);

// Why the output `output` may not survive a crash: the sync of its folder
// failed for the system's reason `error`.
std::string notlasting(const std::string& output, int error);

// whensynced for the work of the file `name` with the one output `output`:
// `then` runs once the output is lasting; a folder that could not be synced
// is told instead, at the file's place ("NAME: " and notlasting).
void whenlasting(const std::string& name, const std::string& output, std::function<void()> then);

// The files for runbatch, each with its size where it is a regular file.
std::vector<BatchFile> batchfiles(const std::vector<std::string>& names);

// The word as the wide path the services take, when it comes back byte for
// byte; else false after saying so.
bool topath(const std::string& word, wxString& path);

// The key set at `path`, its passphrase from the file or the terminal;
// nullptr after saying why not.
std::unique_ptr<rsakey> keysetfrom(const std::string& path, const PassphraseFrom& passphrase);

// A key named by --key or --to: a public key file (ID.r_exp, a record of
// state 1) or a key set (ID.r_key_c3, state 3, its passphrase asked). With
// `privateonly` only a key set will do. nullptr after saying why not;
// `usage` then tells whether the name itself was wrong (exit status 2).
std::unique_ptr<rsakey> keyfrom(const std::string& command, const std::string& keypath,
                                const PassphraseFrom& passphrase, bool privateonly, bool& usage);

// Keys that protect nothing (publickey/keystrength.h). weakkeyrefused says,
// for a key about to protect something new (to encipher for, to sign with),
// "KEYPATH: unusable key (REASON): nothing written" and gives true when the
// key is such a one. weakkeywarning says "KEYPATH: warning: unusable key
// (REASON): " + `risk` for a key that only opens what was made with it, so
// that such files stay readable.
bool weakkeyrefused(const std::string& keypath, const rsakey& key);
void weakkeywarning(const std::string& keypath, const rsakey& key, const std::string& risk);

// A record of its own for one file's work: the transforms recount the key's
// modulus, so threads never share a record.
std::unique_ptr<rsakey> copyof(const rsakey& key);

// ---- Standard input and output, names and sizes ----
//
// Enciphered data may wait on disk: in unnamed files in the spool folder,
// gone with the process. Clear text never does: clear standard input is held
// in memory, and clear output goes to standard output as it is made, once
// its input has been checked.

// The folder of the unnamed spool files: $TMPDIR, else /tmp.
std::string spoolfolder();

// What the data is, which decides where it may wait.
enum class Held {
    clear,      // in memory only (memfd_create, locked where the system allows it)
    enciphered, // an unnamed file in the spool folder
};

// Data for the services, which take a name and may need the length first or
// read twice: standard input read to its end, or a private copy of a file
// that no one else can change between two readings. path() names it through
// /proc/self/fd; it is gone with the object.
class HeldInput {
public:
    HeldInput() = default;
    ~HeldInput();
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    // Standard input. False after saying why: a read error, no unnamed file
    // in the spool folder, or clear text past what memory can hold (nothing
    // of it is ever put in a file instead).
    bool read(const std::string& command, Held held);

    // A private copy of the enciphered file `name` in the spool folder.
    // False after saying why.
    bool copy(const std::string& name);

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }

private:
    bool spool(int from, const std::string& name);
    bool hold(const std::string& command);
    bool named(int fd, const std::string& failure);

    OutputFile spool_;
    int memory_ = -1;
    std::vector<std::pair<void*, std::size_t>> locked_; // the pieces of memory_ locked in place
    std::string path_;
    std::uint64_t size_ = 0;
};

// An unnamed file in the spool folder for enciphered output that goes to
// standard output once it is known to be sound. False after saying why.
bool openspool(OutputFile& spool, const std::string& name);

// Copies a committed unnamed file to standard output. False after saying why.
bool spooltostdout(const OutputFile& spool, const std::string& name);

// Deciphers onto standard output with no clear text anywhere else: the
// service `decipher` (with `options.into` set here) runs twice over a
// private copy of its input, first into nothing, which checks its integrity
// tag (and its header and length), then into `stream`, opened on standard
// output. Nothing is printed unless the first run succeeded; progress counts
// both runs. `outcome` is that of the run that ended it; stream.writeerror()
// tells a failed write on standard output. False when either run failed.
bool decipherontostdout(const std::function<bool(const CipherOptions&, CipherOutcome&)>& decipher,
                        const CipherOptions& options, OutputFile& stream, CipherOutcome& outcome);

// The size of a committed unnamed file, or of the file `path`; 0 when unknown.
std::uint64_t spoolsize(const OutputFile& spool);
std::uint64_t filesize(const std::string& path);

// The -v line for a deciphered file without a tag that holds bytes after its
// last block: "NAME: N bytes after the last block are ignored" on standard
// error; nothing when there are none.
void verboseextra(const std::string& name, const CipherOutcome& outcome);

// The -v line after one file: "NAME: read N bytes, wrote M bytes to OUT
// [, NOTE], S s" on standard error.
void verbosereport(const std::string& name, std::uint64_t inbytes, const std::string& output,
                   std::uint64_t outbytes, const std::string& note, double seconds);

// The first message for an output on standard output that a terminal would
// show as garbage, or empty when standard output is no terminal.
std::string terminalrefusal(const std::string& command);
