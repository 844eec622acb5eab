// The text of a key export file, its reader, and the reader of byte strings
// written as two-digit hexadecimal words.
//
// A key export file holds the public part of a key, with its identifier and
// owner name, in exactly two lines, the second without a line end:
//
//     id: ID  Name: NAME  \n
//      e: E  n: N 
//
// (the labels through tr, the texts in UTF-8, e and n in decimal as
// todecimal writes them). It is named ID + exportsuffix(); the writer that
// puts it on disk is files/keyfile.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// tr(".r_exp"), the suffix of a key export file.
wxString exportsuffix();

// The bytes of a key export file for these fields. A number too long for a
// text leaves its field empty (todecimal has said so). The numbers keep
// their values; todecimal refreshes their bookkeeping and trims them.
std::string exporttext(const wxString& id, const wxString& name, longnumber& e, longnumber& n);

// Reads a key export file's bytes back: true when `text` is exactly what
// exporttext writes for some id, name, e and n (its labels as translated
// now, or untranslated), followed by at most one line end ("\n" or "\r\n"):
// valid UTF-8, no line end inside the id or the name, "  Name: " only once,
// e and n non-empty decimal digits without leading zeros. Then sets `id`,
// `name`, `e` and `n` (with fromdecimal); on false they are untouched.
// Shows nothing.
bool parseexport(const std::string& text, wxString& id, wxString& name, longnumber& e, longnumber& n);

// Reads up to `maxlen` bytes from `file`, one per white-space separated word:
// a word whose first two characters are hexadecimal digits gives the byte
// they spell (the rest of the word is read and ignored); the first word that
// does not, or the end of the stream, ends the reading. The bytes are stored
// least significant first, that is the word read first ends up last.
// Gives the number of bytes stored; 0 (nothing touched) for a `maxlen` of 0
// or less. A word that ends the reading is consumed, the white space after a
// word is left in the stream. Reports nothing.
int readhex2(std::FILE* file, std::uint8_t* bytes, int maxlen);
