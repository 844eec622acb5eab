// The file digest and its signature file.
//
// The digest is a 65-byte chain value over the file cut into 65-byte blocks,
// the short block (if any) first: that first block is padded and compressed
// with three one-round bytmix calls, every further block is absorbed with
// three one-round xormix steps against the chain value. The signature file,
// named like the file with ".sig" appended, holds exactly
// "hashing_zorls_65: " and the digest in decimal (H[0] least significant), no
// line end.
//
// Every warning and error goes through tr + shownews as it is found. A
// signature file is only ever put in place whole: it is written under a
// temporary name and renamed over FILE.sig once the input was read in full
// and every byte is on disk; otherwise an existing FILE.sig stays as it was.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>

// Length of a block and of the digest.
inline constexpr int hashblocklen = 65;

// How a file of `length` bytes is cut: `blocks` blocks, the first of which
// holds `first` bytes (1 to 65) and every other one 65. The whole 64-bit
// length counts. Both are 0 for an empty file.
struct HashLayout {
    std::uint64_t blocks = 0;
    int first = 0;
};
HashLayout hashlayout(std::uint64_t length);

// Pads a short block of r bytes (1 to 64) to 65: x[i] := x[i mod r] XOR i for
// i from r to 64. Does nothing for r outside 1..64 (a full block needs no
// padding, an empty one cannot be padded).
void padblock(std::uint8_t* x, int r);

// The digest of the file at `path` into `out`, with every message the hash
// command shows while reading and mixing. True only when the whole file was
// read and hashed; false (and `out` untouched) when it could not be opened,
// is empty, or could not be read in full. Reports progress to the thread's
// observer (files/progress.h); when that asks to stop, false with no further
// message and `*cancelled` (when given) true.
bool hashdigest(const wxString& path, std::uint8_t out[hashblocklen], bool* cancelled = nullptr);

// The signature text of a digest: tr("hashing_zorls_65: ") followed by the
// decimal digits. False when the number could not be built or converted.
bool signaturetext(const std::uint8_t digest[hashblocklen], wxString& text);

// Hashes the file at `path` and puts `path` + ".sig" in place. True only when
// the signature file was written whole and renamed into place.
// Stopped through the progress observer: false, nothing written, no further
// message, `*cancelled` true.
bool writesignature(const wxString& path, bool* cancelled = nullptr);

// The window's hash command: writesignature without a result; the messages
// it showed are the whole report.
void hashfile(const wxString& path);

// Test seam: called once per digest, after the input was opened and its
// length taken (and the signature file opened), before the first block is
// read, so that a test can change the file under the reader. Gives back the
// hook it replaces; an empty one (the default) does nothing.
using HashReadHook = std::function<void()>;
HashReadHook sethashreadhook(HashReadHook hook);
