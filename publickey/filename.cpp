#include "publickey/filename.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "longnumber/convert.h"
#include "longnumber/stir.h"
#include "numtheory/hextext.h"
#include "report/messages.h"

namespace {

// The forward and backward forms of the encipherment of a name.
constexpr std::int32_t namepasses = 5;
constexpr std::int32_t namerounds = 3;

bool linksonly = false; // for tests: rename the way a file system without RENAME_NOREPLACE needs

wxString separator()
{
    return wxFileName::GetPathTerminators(wxPATH_NATIVE).Left(1);
}

// The text after the last separator: the name the path ends in.
wxString lastpart(const wxString& path)
{
    const wxString terminators = wxFileName::GetPathTerminators(wxPATH_NATIVE);
    const std::size_t at = path.find_last_of(terminators);
    return at == wxString::npos ? path : path.substr(at + 1);
}

bool namesfile(const wxString& path)
{
    if (plainname(lastpart(path)))
        return true;
    shownews(tr(wxS("no file name in\n")) + path);
    return false;
}

void split(const wxString& path, wxString& dir, wxString& base, wxString& ext)
{
    wxFileName::SplitPath(path, &dir, &base, &ext, wxPATH_NATIVE);
}

// The dot between the base name and the extension of a clear name. A name
// without an extension gets it too, so revealing takes a dot at the end
// away again.
wxString addeddot()
{
    return tr(wxS("."));
}

bool ishexdigit(std::uint32_t code)
{
    const std::uint8_t c = static_cast<std::uint8_t>(code & 0xFF); // as fromhex judges it
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The folder a path's file lies in, for opening: "." for a bare name.
wxString folderof(const wxString& path)
{
    wxString dir, base, ext;
    split(path, dir, base, ext);
    return dir.empty() ? wxString(wxS(".")) : dir;
}

// renameat2(RENAME_NOREPLACE) where the file system has it, else a hard link
// under the new name (which fails when the name exists) and the old name
// removed. 0, or the errno of the failure with the file under its old name.
int renamenoreplace(const char* from, const char* to)
{
    if (!linksonly) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return errno;
    }
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0)
        return errno;
    if (unlink(from) != 0) {
        const int err = errno;
        unlink(to);
        return err;
    }
    return 0;
}

} // namespace

void userenamelinks(bool links)
{
    linksonly = links;
}

bool plainname(const wxString& name)
{
    if (name.empty() || name == wxS(".") || name == wxS(".."))
        return false;
    return name.find_first_of(wxFileName::GetPathTerminators(wxPATH_NATIVE)) == wxString::npos;
}

wxString besidepath(const wxString& path, const wxString& name)
{
    wxString dir, base, ext;
    split(path, dir, base, ext);
    if (dir.empty())
        return name; // a bare name: the current folder, where the file is
    if (dir.EndsWith(separator()))
        return dir + name;
    return dir + separator() + name;
}

bool renamenew(const wxString& from, const wxString& to)
{
    const wxScopedCharBuffer source = from.utf8_str();
    const wxScopedCharBuffer target = to.utf8_str();
    int err = 0;
    if (from.find(wxUniChar(0)) != wxString::npos || to.find(wxUniChar(0)) != wxString::npos)
        err = EINVAL;
    else
        err = renamenoreplace(source.data(), target.data());
    if (err == EEXIST) {
        shownews(tr(wxS("file exists already, not renamed:\n")) + to);
        return false;
    }
    if (err != 0) {
        shownews(tr(wxS("could not rename\n")) + from + wxS("\n") + wxString::FromUTF8(std::strerror(err)));
        return false;
    }
    // The new entry should outlast a crash as the renamed file.
    const int folder = open(folderof(to).utf8_str().data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
        shownews(tr(wxS("renamed, but the folder could not be synced:\n")) + folderof(to));
    if (folder >= 0)
        close(folder);
    return true;
}

bool hidename(const wxString& path, const longnumber& key, wxString& hidden)
{
    if (!namesfile(path))
        return false;
    // "notes." gives the clear name of "notes": it could not come back.
    if (lastpart(path).EndsWith(addeddot())) {
        shownews(tr(wxS("name ends in a dot,\nit would come back without it, not renamed:\n")) + path);
        return false;
    }
    wxString dir, base, ext;
    split(path, dir, base, ext);
    const wxString clear = base + addeddot() + ext;
    for (const wxUniChar c : clear) {
        if (c.GetValue() == 0 || c.GetValue() > 255) {
            shownews(tr(wxS("name has characters above 255,\nit would not come back, not renamed:\n")) + path);
            return false;
        }
    }

    LocalNum n(8);
    if (!fromwide(n, clear) || !feistelnum(n, key, namepasses, namerounds)) {
        shownews(tr(wxS("name could not be hidden, not renamed:\n")) + path);
        return false;
    }
    const std::uint32_t block = n->used; // may count zero bytes on top
    wxString text;
    if (!tohex(n, text))
        return false;
    // With two zero bytes on top the reader would find a shorter block: keep
    // them all. (With one, it finds an odd length and pads it back itself.)
    if (n->used + 1 < block)
        text.Prepend(wxString(wxUniChar('0'), 2 * static_cast<std::size_t>(block) - text.length()));
    hidden = text;
    return true;
}

bool revealname(const wxString& path, const longnumber& key, wxString& clear)
{
    if (!namesfile(path))
        return false;
    wxString dir, base, ext;
    split(path, dir, base, ext);

    LocalNum n(8);
    fromhex(n, base);
    // The block length is what the digits can hold: a hidden name keeps
    // every byte it needs. An odd count is padded by the decipherment.
    std::size_t digits = 0;
    for (auto it = base.rbegin(); it != base.rend() && ishexdigit((*it).GetValue()); ++it)
        ++digits;
    const std::size_t block = (digits + 1) / 2;
    recount(n, false);
    if (block % 2 == 0 && block > n->used && block <= hexmaxbytes) {
        if (n->size < block && !resize(n, static_cast<std::uint32_t>(block), false))
            return false;
        // As feistelnum leaves its output: `used` counts the zero bytes on
        // top, `top` is that of the value.
        n->used = static_cast<std::uint32_t>(block);
        n->counted = 1;
    }
    if (!feistelnum(n, key, namepasses, -namerounds)) {
        shownews(tr(wxS("name could not be deciphered, not renamed:\n")) + path);
        return false;
    }
    totext(n, clear, 0);
    if (clear.EndsWith(addeddot()))
        clear.RemoveLast(addeddot().length());
    return true;
}

RenamePlan planrename(const wxString& path, bool hide, const longnumber& key)
{
    RenamePlan plan;
    plan.path = path;
    struct stat st;
    if (lstat(path.utf8_str().data(), &st) != 0) {
        plan.error = errno;
        plan.refusal = RenameRefusal::missing;
        return plan;
    }
    const wxString name = lastpart(path);
    wxString back;
    if (hide) {
        if (!hidename(path, key, plan.newname)) {
            plan.refusal = RenameRefusal::cannothide;
            return plan;
        }
        if (!revealname(besidepath(path, plan.newname), key, back) || back.utf8_string() != name.utf8_string()) {
            plan.back = back;
            plan.refusal = RenameRefusal::wouldnotcomeback;
            return plan;
        }
        if (plan.newname.length() > longestfilename) {
            plan.refusal = RenameRefusal::toolong;
            return plan;
        }
    } else {
        if (name.empty() || name.find_first_not_of(wxS("0123456789abcdef")) != wxString::npos) {
            plan.refusal = RenameRefusal::nothidden;
            return plan;
        }
        if (!revealname(path, key, plan.newname)) {
            plan.refusal = RenameRefusal::cannotreveal;
            return plan;
        }
        if (!plainname(plan.newname)) {
            plan.refusal = RenameRefusal::noname;
            return plan;
        }
        if (!hidename(besidepath(path, plan.newname), key, back) || back.utf8_string() != name.utf8_string()) {
            plan.refusal = RenameRefusal::otherkey;
            return plan;
        }
    }
    plan.newpath = besidepath(path, plan.newname);
    if (lstat(plan.newpath.utf8_str().data(), &st) == 0)
        plan.refusal = RenameRefusal::exists;
    return plan;
}

bool ciphname(const wxString& path, const longnumber& key, wxString* newpath)
{
    wxString hidden;
    if (!hidename(path, key, hidden))
        return false;
    const wxString target = besidepath(path, hidden);
    if (newpath)
        *newpath = target;
    return renamenew(path, target);
}

bool deciphname(const wxString& path, const longnumber& key)
{
    wxString clear;
    if (!revealname(path, key, clear))
        return false;
    shownews(clear);
    if (!plainname(clear)) {
        shownews(tr(wxS("hidden name gives no file name, not renamed:\n")) + path);
        return false;
    }
    return renamenew(path, besidepath(path, clear));
}

bool nametest()
{
    LocalNum key(8);
    setint(key, nametestkey);
    const wxString path = tr(wxS("secrets/DiesIstMeinFilenameTest.txt"));
    if (!wxFileExists(path)) {
        shownews(tr(wxS("File not found cannot test")));
        return false;
    }
    wxString hidden;
    if (!ciphname(path, key, &hidden))
        return false;
    deciphname(hidden, key);
    if (wxFileExists(path))
        return true;
    shownews(tr(wxS("Could not find backconvert")));
    return false;
}
