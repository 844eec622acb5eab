// Hiding a file's name: the name, extension included, enciphered under a key
// number with feistelnum (5 passes, 3 rounds) and written in hexadecimal; the
// file is renamed to that in its own folder, and back again.
//
// The clear name is the base name, tr(".") and the extension: "README" is
// enciphered as "README.", and revealing takes a dot at the end of a clear
// name away, so every name comes back as it was. A name that itself ends in
// a dot ("notes.") would come back without it and is refused. Names with an
// extension are enciphered as they are ("a.txt", "archive.tar.gz"; ".profile"
// has none). Each character becomes one byte, the low 8 bits of its code:
// a text read from UTF-8 (a Latin-1 letter such as U+00E9, on disk the two
// bytes C3 A9) enciphers as its code (E9) and, read back, becomes that
// character again and so those two bytes. A character above 255 would come
// back as another one, so such a name is refused.
//
// The hidden name is tohex's text, except when the enciphered block has two
// or more zero bytes on top (about one block in 65,536): tohex would drop
// them and the block could not be found again, so then all its bytes are
// written, leading zeros included. The reader takes the block length from
// the count of hexadecimal digits, so it reads both forms.
//
// A rename never replaces an existing file: it is done with
// renameat2(RENAME_NOREPLACE), or where the file system lacks that, with
// link() and unlink(), which refuse an existing name just as atomically.
// Paths are turned into bytes on disk as UTF-8.
//
// Messages go through tr and shownews (caption "News:"); the paths in them
// are inserted untranslated.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// ---- the names alone, nothing renamed ----

// The hidden name (no folder) of the file at `path`. False, after a message,
// when the path names no file ("", "." or ".." as its last part), when the
// name ends in a dot, when it holds a character above 255, or when the
// encipherment fails
// (a clear name of one character, a zero key).
bool hidename(const wxString& path, const longnumber& key, wxString& hidden);

// The clear name (no folder) that the hidden name of the file at `path`
// deciphers to, before any check: the bytes of the deciphered block up to
// its first zero byte, one character each, less the dot at its end that
// hiding adds to a name without an extension. Shows nothing of its own beyond
// the messages of the readers and the decipherment; false when the path
// names no file or the decipherment fails.
bool revealname(const wxString& path, const longnumber& key, wxString& clear);

// True when `name` can be a file's name in a folder: not empty, not "." or
// "..", and no "/" in it.
bool plainname(const wxString& name);

// The path of the file called `name` in the folder of `path`: the folder as
// written in `path` and the separator, or `name` alone for a bare name.
wxString besidepath(const wxString& path, const wxString& name);

// Renames `from` to `to`, never over an existing file. False, after a
// message, when `to` exists or the rename fails; the file keeps its name.
bool renamenew(const wxString& from, const wxString& to);

// For tests: with true, renamenew takes the link-and-unlink way even where
// the file system has RENAME_NOREPLACE.
void userenamelinks(bool links);

// ---- a renaming looked at before it is done ----

// Why a file's name cannot be hidden, or given back, as asked.
enum class RenameRefusal {
    none,
    missing,          // no such file (`error` says why)
    cannothide,       // hidename refused (its message said why)
    wouldnotcomeback, // its hidden name would reveal to `back`, not to its name
    toolong,          // its hidden name has more characters than a file name may
    nothidden,        // its name is not one of hexadecimal digits 0-9 and a-f
    cannotreveal,     // revealname failed (its message said why)
    noname,           // the hidden name reveals to no plain file name (`newname`)
    otherkey,         // not hidden under this key: its clear name would not hide to it again
    exists,           // a file of the new name (`newpath`) is there already
};

struct RenamePlan {
    wxString path;    // the file
    wxString newname; // its name afterwards
    wxString newpath; // the file afterwards, in the same folder
    RenameRefusal refusal = RenameRefusal::none;
    int error = 0;    // missing: the reason
    wxString back;    // wouldnotcomeback: what its hidden name would reveal to
};

// The longest file name the folders take, in bytes.
inline constexpr std::size_t longestfilename = NAME_MAX;

// Works out the renaming of the file at `path` (hide: to its hidden name;
// else back to its clear name) under `key` and every check that it can be
// undone exactly: a hidden name must reveal to the very name again, a
// revealed name must hide to the very hidden name again (another key gives
// another name), and the new name must not exist. Renames nothing; the
// readers' own messages go through shownews.
RenamePlan planrename(const wxString& path, bool hide, const longnumber& key);

// ---- the renaming services ----

// Renames the file at `path` to its hidden name in its own folder and, when
// `newpath` is given, stores the new path there. True when the file was
// renamed; false, with nothing renamed, when hidename refuses, the new name
// exists ("file exists already, not renamed:\n" + new path) or the rename
// fails.
bool ciphname(const wxString& path, const longnumber& key, wxString* newpath = nullptr);

// Turns the hidden name of the file at `path` back: the clear name is shown
// through shownews, then the file is renamed to it in its own folder. True
// when it was renamed; false, with nothing renamed, when revealname fails,
// the clear name is no plain name ("hidden name gives no file name, not
// renamed:\n" + path), the clear name exists or the rename fails.
bool deciphname(const wxString& path, const longnumber& key);

// The key number of the self-test below.
constexpr std::uint32_t nametestkey = 0x5EC2E7A1u;

// Hides and restores "secrets/DiesIstMeinFilenameTest.txt" (through tr) in
// the current folder under a fixed key. True when the file is back under its
// name. Without the file: "File not found cannot test", false. When it was
// hidden but is not back: "Could not find backconvert", false. When it
// could not be hidden, false after ciphname's message.
bool nametest();
