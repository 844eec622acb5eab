// Encipherment and decipherment that remove their source: FILE becomes
// FILE_c3 and FILE goes; FILE_c3 becomes FILE again and FILE_c3 goes.
//
// The key is a longnumber: its digit bytes 0 to used - 1 (least significant
// first, `used` brought up to date by a forced recount) are the key bytes, so
// a key number made from a passphrase's bytes with frombytes gives exactly
// the files of ciphfile and deciphfile under that passphrase. The services
// run ciphfile and deciphfile (files/cipherfile.h) with rounds 4, mixing
// passes 2, half-block 65 and chaining on, and inherit their output rules.
//
// A source is removed only when all of this holds, in this order:
// - the service returned true, so its output is complete, synced and named;
// - the output and its folder entry are synced to disk once more here, and
//   both syncs succeeded;
// - the source name still leads to the very file that the service opened
//   and read (same device and inode, still a regular file), with the size
//   and modification time it had when the service opened it: a source that
//   was replaced (by a link, another file) or written to meanwhile, before
//   the service opened it or after, is left alone, and the user is told so.
// A false result therefore never means that data was lost.
//
// Refused before any file is read or written, with a message under "News:":
// a key number of value 0 (no key bytes), and a source that is not a regular
// file, a symbolic link in particular (removing a link would leave the data
// it leads to in place, while the user believes it gone). A path whose UTF-8
// form does not fit the 400-byte buffer, or holds a zero byte, fails like a
// failing service.
//
// Messages (each fixed piece through tr, names inserted as they are):
// - the output's name was refused (it exists and may not be replaced, it is
//   a link, a folder ...; see OutputFile): "File: " + the output's name + " "
//   + the problem (outputproblemtext: "exists: nothing is written", or
//   "leads to the source itself: nothing is written") + ", nothing removed"
//   under "News:"; nothing was written and nothing needs cleaning;
// - the service failed otherwise: "ALERT!!!, error enciphering!!! \n Manual
//   cleaning of sensitive file-fragments mandatory!!" under "RED ALERT:", or,
//   after deciphfile's own messages, "error deciphering, \n cannot proceed!
//   \n cipherfile corrupted?" under "Grave Problem:";
// - the source was not removed: the reason (such as "File: " + name + " was
//   changed or replaced meanwhile:\n nothing removed"), then "Alert! \n original
//   possibly not deleted!\n must clean manually!" (enciphering) or "Alert! \n
//   old cipher possibly not deleted!\n clean manually!" (deciphering) under
//   "News:".
// A service stopped through the progress observer (files/progress.h) shows
// nothing more, removes nothing and returns false.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <wx/string.h>

#include "files/cipherfile.h"
#include "longnumber/longnumber.h"

// The size of the UTF-8 path buffer of both services, terminator included.
constexpr std::size_t removalpathsize = 400;

// Enciphers the plain file `path` into path + "_c3" under `key` and removes
// the plain file. True when the enciphered file was written and the plain
// file removed. `options` and `outcome` are handed to ciphfile (an existing
// output is only replaced when options.replace is set); `path` is not changed.
bool ciphreplace(wxString& path, longnumber& key, const CipherOptions& options = {},
                 CipherOutcome* outcome = nullptr);

// Appends "_c3" to `path` (whatever the outcome), deciphers that file into the
// name without the suffix under `key` and removes the enciphered file. True
// when the plain file was written and the enciphered file removed.
bool deciphreplace(wxString& path, longnumber& key, const CipherOptions& options = {},
                   CipherOutcome* outcome = nullptr);

// The same in two steps, for a caller that has the folders of many outputs
// synced together (OutputGroup, files/outputfile.h). ciphbeforeremoval and
// deciphbeforeremoval run the service as above and, when it succeeded, fill
// `later` and give true; nothing is removed yet, and every refusal and
// failure is shown as above. Once the group's flush has synced the output's
// folder, removelater removes the source on the same conditions as above:
// that checked sync of the folder stands in for the second sync of the
// output and its folder (the output itself was synced before it got its
// name). Should the folder sync fail, the caller drops `later` and the
// source stays. removelater gives true when the source was removed, else
// sets `outcome->sourcekept` after saying why. The source's folder is synced
// after the removal as above, or handed to the group standing on the thread.
struct PendingRemoval {
    bool encipher = true;
    wxString sourcename;
    std::string source; // the bytes of sourcename
    std::string output;
    FileIdentity read;  // the file that the service read
};
bool ciphbeforeremoval(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome,
                       PendingRemoval& later);
bool deciphbeforeremoval(wxString& path, longnumber& key, const CipherOptions& options, CipherOutcome* outcome,
                         PendingRemoval& later);
bool removelater(const PendingRemoval& later, CipherOutcome* outcome = nullptr);

// Test seam: before each step below, the hook (when installed) is asked
// whether that step shall fail as if the system had refused it: `sync`
// (syncing the output or its folder, EIO) and `remove` (removing the source,
// EACCES).
enum class RemovalStep { sync, remove };
using RemovalFaultHook = std::function<bool(RemovalStep step)>;
RemovalFaultHook setremovalfaulthook(RemovalFaultHook hook);

class ScopedRemovalFault {
public:
    explicit ScopedRemovalFault(RemovalFaultHook hook) : previous_(setremovalfaulthook(std::move(hook))) {}
    ~ScopedRemovalFault() { setremovalfaulthook(std::move(previous_)); }
    ScopedRemovalFault(const ScopedRemovalFault&) = delete;
    ScopedRemovalFault& operator=(const ScopedRemovalFault&) = delete;

private:
    RemovalFaultHook previous_;
};

// Test seam for races with other programs: the hook, when installed, is
// called at each of these moments, so that a test can change the files just
// there: `opening`, after the source's name was looked at and before the
// service opens it; `removing`, after the service succeeded and before the
// output is synced and the source's name looked at again.
enum class RemovalMoment { opening, removing };
using RemovalRaceHook = std::function<void(RemovalMoment moment)>;
RemovalRaceHook setremovalracehook(RemovalRaceHook hook);

class ScopedRemovalRace {
public:
    explicit ScopedRemovalRace(RemovalRaceHook hook) : previous_(setremovalracehook(std::move(hook))) {}
    ~ScopedRemovalRace() { setremovalracehook(std::move(previous_)); }
    ScopedRemovalRace(const ScopedRemovalRace&) = delete;
    ScopedRemovalRace& operator=(const ScopedRemovalRace&) = delete;

private:
    RemovalRaceHook previous_;
};
