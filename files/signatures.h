// Signature files read back and checked: the hash command's FILE.sig against
// the file as it is now, and the key signatures FILE.rsg (made here with a
// key set, verified with the public key). Both programs call these, so that a
// signature the window accepts is one the command line accepts and the other
// way round; each program words the outcome itself.
//
// A signature FILE.rsg holds tr("rsg: ") and, in decimal, the 65-byte digest
// of FILE (hashnum) padded and raised to the key's private exponent
// (prep_rsa); verifying raises it to the public exponent (deciph_e_rsa) and
// compares it with the digest of FILE now. The digests' and the transforms'
// own messages go through shownews as they are found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "longnumber/longnumber.h"
#include "publickey/rsakey.h"

// The digest block of a key signature: 65 bytes, as the hash command's.
inline constexpr std::int32_t signatureblock = 65;

// The longest signature files that are read at all: a valid one holds well
// under these.
inline constexpr std::int64_t sigfilelimit = 4096;
inline constexpr std::int64_t rsgfilelimit = 1 << 16;

// The digits behind the label of a signature file's text: the label as the
// hash command writes it now (translated) or untranslated, then one or more
// decimal digits and nothing else. A single line end after the digits ("\n"
// or "\r\n") is forgiven (an editor may have added it). False for any other
// text, `digits` then untouched.
bool parsesignature(const std::string& text, std::string& digits);

// The same for the text of a key signature, with the label "rsg: ".
bool parsersg(const std::string& text, std::string& digits);

// Why a signature file was not read.
enum class SignatureRead {
    done,
    unopened,      // missing, or not a regular file
    lengthunknown,
    toolong,       // longer than its kind ever is
    unreadable,    // a read error
    notsignature,  // a text that parsesignature or parsersg refuses
};

// Reads the signature file at `path` (bytes, UTF-8) and gives the digits
// behind its label: readsigfile for FILE.sig, readrsgfile for FILE.rsg. Only
// a regular file is opened, and opening never waits. Shows nothing.
SignatureRead readsigfile(const std::string& path, std::string& digits);
SignatureRead readrsgfile(const std::string& path, std::string& digits);

// What kind of file a data file to hash is: only a regular file or a disk
// can be hashed.
enum class DataFileKind {
    data,
    missing, // cannot be looked at (`*error` gets the reason)
    folder,
    special, // a pipe, a socket, a character device
};
DataFileKind datafilekind(const wxString& path, int* error = nullptr);

// The digits that the hash command would write for the file at `path` now
// (the text of writesignature without its label). False after the digest's
// messages when it cannot be hashed; `*cancelled` tells a stop asked by the
// progress observer (files/progress.h).
bool currentsigdigits(const wxString& path, std::string& digits, bool* cancelled = nullptr);

// The outcome of checking a FILE.sig.
struct SigCheck {
    enum class Result {
        ok,
        failed,       // the file has changed since it was signed
        badsignature, // the signature file could not be read (`read` says why)
        nodata,       // the data file is not there to be hashed (`data`, `error`)
        unhashed,     // the data file could not be hashed (its messages said why)
        cancelled,    // the progress observer asked to stop
    };
    Result result = Result::unhashed;
    SignatureRead read = SignatureRead::done;
    DataFileKind data = DataFileKind::data;
    int error = 0;
};

// Checks the signature file `sigpath` (bytes) against the data file
// `datapath` (its name without ".sig"): the digits it holds against those of
// the file now.
SigCheck checksigfile(const std::string& sigpath, const wxString& datapath);

// Why no key signature was made.
enum class SignResult {
    done,
    unhashed,      // the digest failed (its messages said why), or a stop was asked
    untransformed, // the key's transform refused (its message said why)
};

// The key signature of the file at `path` with the key set `key` (state 2 or
// 3) into `signature`. The record's numbers are recounted, so threads never
// share one.
SignResult makesignature(const wxString& path, rsakey& key, longnumber& signature);

enum class VerifyResult {
    match,
    mismatch, // another key, a changed file, or not a signature of it
    unhashed, // the digits are no number, or the file could not be hashed
};

// Verifies the digits of a FILE.rsg (as readrsgfile gives them) for the file
// at `datapath` with the public part of `key`. The transform's own messages
// (a signature that the key does not open shows them) are not shown: they
// go to `said`, when given, for a caller that wants them.
VerifyResult verifysignature(const wxString& datapath, const std::string& digits, const rsakey& key,
                             std::vector<wxString>* said = nullptr);
