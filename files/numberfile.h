// Number files: a longnumber stored as its digit bytes, least significant
// first, and one zero byte after them; no header, no length, no check. Zero
// is the single byte 00, 258 the bytes 02 01 00. Any byte sequence reads
// back as a number; trailing zero bytes add nothing to its value.
//
// Written through the one output writer (files/outputfile.h): a file appears
// whole or not at all, and an existing file of that name is replaced only
// when the new one is complete. Every text goes through tr and shownews
// (caption "News:"), the path appended to it as it is.
#pragma once

#include <wx/string.h>

#include "longnumber/longnumber.h"

// Writes n to `path`, replacing a regular file of that name (never a link, a
// folder or anything else). n is recounted and trimmed to used + 1 bytes
// first, whatever follows. True when the whole file is on disk under its
// name; otherwise false and nothing of the new file is left:
// - "lonufil \n not opened for writing error\n for: PATH" when the name is
//   refused or the file cannot be made (no such folder, no right);
// - "lonufil write error\n for: PATH" when a write, the sync or the naming
//   fails (an existing file of that name is then as it was).
bool lonufil(longnumber& n, const wxString& path);

// n := the number in the file at `path` (a regular file only); its storage
// becomes the file's length, then it is recounted and trimmed. True when the
// whole file was read. An empty file leaves the value as it was (after
// resize's warning "warning: longnum of length 0 \ndoes not make sense!",
// trimmed) and gives true. Otherwise false with n unchanged:
// - "lonufil \n not opened for reading error\n for: PATH" when the file
//   cannot be opened or is not a regular file;
// - "lonufil read error\n for: PATH" when fewer bytes arrive than the file
//   holds, or it holds more than a storage can (4 GiB).
bool lonufil_read(longnumber& n, const wxString& path);

// slidefac (numtheory/slidefac.h) with its dumps written by lonufil under
// their bare names ("faktor.bin", "falschergebnis.bin", "modul.bin"), that
// is in the current folder.
bool slidefac(longnumber& a, longnumber& e, longnumber& m);
