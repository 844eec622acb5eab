// Enciphered files: FILE is enciphered into FILE_c3 under a passphrase, and
// such a file is deciphered into its name without the last three bytes.
//
// Format: a plain stream of N blocks of 2n bytes (130 with the window's
// settings) holds the header "si3:" + the file length L in decimal + one
// blank, random filler, and then the L bytes of the file, which end exactly at
// the end of the last block; N is the least count with N * 2n >= L + 50. Each
// block is XORed with the previous enciphered block (when chaining is 1) and
// enciphered with dofeistel under the key, `rounds` Feistel rounds,
// `mixpasses` mixing rounds and the round-key block bytmixmalloc(key, 6, n).
// The enciphered file is the N blocks and nothing else.
//
// A file written here also carries an integrity tag at the start of the
// filler (files/integrity.h), which the format lets every reader skip; a file
// that carries one is deciphered only when the tag matches.
//
// Both services write their output through OutputFile (files/outputfile.h):
// an output name that is a link, a folder or anything but a regular file is
// refused, an existing file only replaced when the caller says so, the output
// appears only when every byte of it was written and synced, and it gets the
// permission bits of its input. On any failure no output is left and an
// existing file of that name stays as it was. Lengths are 64-bit, so files of
// 2 GiB and more work. A failure of the system (a read or write error, no
// space, no right, no memory) leaves its reason in CipherOutcome::error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/blockworkers.h" // the thread setting of the decipherment
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/secretbytes.h"

// The size of the callers' path buffers, terminator included.
constexpr std::size_t pathbuffersize = 200;

// What the caller allows beyond the services' fixed arguments.
struct CipherOptions {
    bool replace = false; // an existing regular output file may be replaced
    // An output the caller has opened already (under a name of its own
    // choosing, or one that never gets a name, see OutputFile::openunnamed):
    // the service writes into it and commits it instead of opening the name
    // it derives; the path buffer is changed as always. The caller checks
    // that name against the input. Left uncommitted on failure.
    OutputFile* into = nullptr;
};

// What happened, for a caller that wants to say more than true or false.
struct CipherOutcome {
    OutputProblem output = OutputProblem::none; // why the output name was refused
    bool outputisinput = false; // the output name leads to the input itself (a link): refused
    bool changed = false; // enciphering: the input changed, grew or shrank while it was read
    bool tagged = false;  // deciphering: the file carries an integrity tag
    bool damaged = false; // deciphering: its tag did not match the data, or bytes follow its blocks
    // Deciphering: the bytes after the last block of the stream, where the
    // input's size is known (a regular file, data in memory). A tagged file
    // holds none (it is damaged otherwise); an untagged one is read as ever,
    // with these bytes ignored.
    std::int64_t extra = 0;
    bool cancelled = false; // the progress observer asked to stop (files/progress.h)
    // The system's reason (errno) when a call to it failed: opening or
    // reading the input, creating, writing, syncing or naming the output,
    // memory; 0 for every other failure.
    int error = 0;
    // The input that was read, as it was when the service opened it: a
    // caller that removes the source afterwards removes only this file.
    FileIdentity source;
    // The services that remove their source: the output was written whole,
    // but the source was not removed (it changed, or could not be removed).
    bool sourcekept = false;
};

// Enciphers the file named by `path` (zero-terminated UTF-8 in a buffer of
// pathbuffersize bytes) into path + "_c3". The name is extended in place once
// the input is open, so on return the buffer holds the output name (also when
// a later step failed). False, with nothing written, when n <= 25 or
// n > 2^20, the key is empty (keylen < 1), the low byte of `rounds` is 0 or
// mixpasses < 1 (the data would stay in clear), the path has more than 196
// bytes (no room for the suffix), the input is not a regular file or block
// device (its length must be known first), the output name leads to the input
// file itself (a link to it), or the input cannot be read or the output not
// written whole, or the output name is refused (see OutputFile). The input is
// read twice, once for the tag and once for the blocks, and must end where
// its length said; an input that changed in between, or that grew or shrank
// while it was read, is refused as well (`outcome->changed`).
bool ciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
              std::int32_t mixpasses, std::int32_t n, std::int32_t chaining, const CipherOptions& options = {},
              CipherOutcome* outcome = nullptr);

// Deciphers the enciphered file named by `path` (arguments as for ciphfile,
// with the enciphering round count) into the name without its last three
// bytes; the buffer is shortened in place once the header has been accepted.
// A block 0 that does not decipher to a header with a non-negative length
// (a wrong key, or not an enciphered file) or a file holding fewer blocks than
// that length needs shows "Could not decipher file" through shownews and
// returns false. Also false, with nothing written, for the refusals of
// ciphfile, a path of fewer than three bytes, an input that is not a regular
// file or block device, an output name that leads to the enciphered file
// itself or is refused, and read or write errors. A file that carries an
// integrity tag is damaged when its tag does not match or when bytes follow
// its last block: "Could not decipher file", false, nothing written. In a
// file without a tag, bytes after the last block are ignored (and counted
// in `outcome->extra`); on a block device the stream ends where its header
// says and the rest of the disk is not looked at.
//
// A large file is deciphered on several threads (see setcipherthreads): its
// blocks are read in batches, worker threads decipher their share of each
// batch (every block needs only itself and the enciphered block before it),
// and the calling thread writes and tags the batches in order while the next
// one is read. The result, the messages and the progress reports are those
// of the single-threaded loop; messages and progress stay on the calling
// thread, and a stop asked by its observer ends the workers at once.
bool deciphfile(char* path, const std::uint8_t* key, std::int32_t keylen, std::int32_t rounds,
                std::int32_t mixpasses, std::int32_t n, std::int32_t chaining, const CipherOptions& options = {},
                CipherOutcome* outcome = nullptr);

// The same formats in memory, for data that must never be on disk in clear
// (a key set, say). They run the very block loops of ciphfile and of the
// single-threaded deciphfile, so their bytes are exactly what the file
// services write and read: ciphbytes gives what ciphfile writes for a file
// holding these `size` bytes (integrity tag included, with a filler of its
// own), and deciphfile deciphers its result into a file holding them, and
// the other way round.
//
// ciphbytes: `out` gets the enciphered stream, sized once to its full
// length. False, with `out` empty, for the refusals of ciphfile that concern
// the arguments, no memory, or a stop asked by the progress observer.
bool ciphbytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* key, std::int32_t keylen,
               std::int32_t rounds, std::int32_t mixpasses, std::int32_t n, std::int32_t chaining,
               std::vector<std::uint8_t>& out, CipherOutcome* outcome = nullptr);

// deciphbytes: `out` gets the deciphered data, in a buffer that wipes itself.
// False, with `out` empty and nothing shown, where deciphfile would refuse:
// a block 0 without a header (a wrong key, or not enciphered data), fewer
// blocks than the header promises, a tag that does not match or bytes after
// the last block of tagged data (`outcome->damaged`), the argument refusals,
// no memory, or a stop.
bool deciphbytes(const std::uint8_t* data, std::size_t size, const std::uint8_t* key, std::int32_t keylen,
                 std::int32_t rounds, std::int32_t mixpasses, std::int32_t n, std::int32_t chaining,
                 SecretBytes& out, CipherOutcome* outcome = nullptr);
