// The digest family beside the hash command's digest, and the writer of
// signature texts.
//
// Every digest cuts the file into blocks of b bytes, the short block (if
// any) first; that block is padded with x[i] := x[i mod r] XOR (i mod 256)
// for i from r to b - 1 and compressed into the chain value H by successive
// mixing steps; each further block M is absorbed by successive steps
// X := xormix(X, H) (X starting as M, H unchanged meanwhile), then H := X.
//
//   digest       b       compression        steps: one block / first / absorb / last
//   hashtext     65      bytmix, 2 rounds   4 / 3 / 3 (xormix, 2 rounds) / 4
//   hashnum      caller  bytmix, 1 round    4 / 3 / 3 (1 round) / 4
//   hashnumtwin  caller  bytmixtwin, 1      3 / 2 / 2 (1 round) / 3
//
// ("one block": a file of at most b bytes; "last": the absorb steps of the
// last block of a longer file.)
//
// Messages, through tr and shownews as they are found: "plainfile \n not
// opened error" (hashtext, hashnumtwin) or "Document \n not opened error"
// (hashnum) when the file cannot be opened as a regular file or disk;
// "warning!!\n File is too small!!\npatching necessary" for a file of at most
// b bytes; "Error reading File 8-O" when the file could not be read in full;
// "Unknown Error in Hashing" when a mixing step fails. An empty file has no
// digest (the padding repeats the bytes read): "warning!!\n File is empty!!\n
// no hashing possible". A block length below 2 or above 2^20 is refused:
// "hash block length out of range:\n no digest". On every failure the result
// is false and the caller's text or number is left as it was: a digest of a
// partly read or badly mixed file is worth nothing. Progress goes to the
// thread's observer (files/progress.h); when it asks to stop, false without
// a further message.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// The 65-byte digest of `path` in decimal (H[0] least significant) into
// `out`; behind tr("s_65: ") when `label` is 1.
bool hashtext(wxString& out, const wxString& path, int label);

// The b-byte digest of `path` into `n` (frombytes of H, b bytes).
bool hashnum(const wxString& path, longnumber& n, std::int32_t b);

// The b-byte two-strand digest of `path` into `n` (frombytes of H, then a
// forced recount and trimnum).
bool hashnumtwin(longnumber& n, const wxString& path, std::int32_t b);

// The place of a standard digest, suspended: gives `n` a storage of 33 bytes;
// when `path` is no existing file, "File: " + path + " is not readable",
// false; otherwise " sha suspended in Vambing Zorls 2.0 !", n := 0 (33 zero
// digits), true. The file's content is not read.
bool shafile(longnumber& n, const wxString& path);

// Writes tr("rsg: ") and the decimal text of `n` (UTF-8, no line end) as the
// whole content of `path`, through the one output writer: an existing
// regular file is replaced whole, a link, folder, device or write-protected
// file never written. "sig_text \n not opened error" when the name is
// refused or cannot be created, "sig_text \n not written error" when the
// text cannot be written and synced whole; false either way, and then no
// file of that name, or the old one as it was. False too when `n` has no
// decimal text (todecimal's message).
bool writesig(const wxString& path, longnumber& n);
