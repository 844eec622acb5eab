// Key export files on disk: the public part of a key, written through the
// one output writer, and read back.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "files/outputfile.h"
#include "longnumber/longnumber.h"

// The longest key export file read back (two numbers of the longest decimal
// text, an id and a name are far less).
inline constexpr std::int64_t exportfilelimit = 1 << 20;

// Writes the key export text (publickey/keyexport.h) of these fields to
// `path` (bytes, UTF-8) through OutputFile with `rules`.
// - `state` 0 or less (a key not verified): "Key not verfied, cannot export!",
//   false, nothing written;
// - the name refused or the file not made: "File could not be opened for
//   writing 8-O ", false (`*problem`, when given, says why a name was
//   refused);
// - a write, sync or rename failing: "File could not be written 8-O ", false,
//   nothing of the new file left and an existing one as it was.
// True only when the whole file is on disk under its name.
bool writeexport(const std::string& path, std::int8_t state, const wxString& id, const wxString& name,
                 longnumber& e, longnumber& n, const OutputRules& rules, OutputProblem* problem = nullptr);

// Exports the public part of a key into the file named by its id and
// exportsuffix(), relative to the current folder, replacing an export file
// of that name (but never a link, a folder or anything but a regular file).
// Keys of state 1, 2 and 3 are exported alike: id, name, e and n, never d,
// p or q. Messages and result as writeexport.
bool exportkey(std::int8_t state, const wxString& id, const wxString& name, longnumber& e, longnumber& n);

// The same for a key record: anything with the fields state, id, name, e
// and n.
template <typename Key>
    requires requires(Key& key) {
        key.state;
        key.id;
        key.name;
        key.e;
        key.n;
    }
bool exportkey(Key& key)
{
    return exportkey(key.state, key.id, key.name, key.e, key.n);
}

// Reads the key export file at `path` into `id`, `name`, `e` and `n`: the
// exact layout of exportkey, with at most one line end after it. Otherwise
// false, the four untouched, and one message that names the file:
// "Key file could not be read: PATH" (missing, not a regular file, larger
// than any key export file can be, a read error) or
// "Not a public key file: PATH" (any other text).
bool readexport(const wxString& path, wxString& id, wxString& name, longnumber& e, longnumber& n);
