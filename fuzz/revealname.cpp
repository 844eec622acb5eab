// The name reader of deciphname (revealname) on any bytes as the path of a
// hidden file, under a fixed key. Oracle: a path whose last part is no name
// is refused with its one message; a clear name is bytes 1 to 255, one
// character each, and plainname takes it exactly when it is not "", "." or
// ".." and holds no "/". A plain clear name that ends in a dot is refused by
// hidename; any other is enciphered as itself or, without an extension, with
// a dot after it, and hidden again and revealed it comes back as itself.
// When the input is a name that a file can have, deciphname renames the file
// to the clear name exactly when that is a plain name of its own, and
// otherwise leaves it.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "fuzz/fuzzsupport.h"
#include "fuzz/textreader.h"
#include "publickey/filename.h"

namespace {

bool plain(const wxString& name)
{
    return !name.empty() && name != wxS(".") && name != wxS("..") && name.find(wxS('/')) == wxString::npos;
}

const longnumber& namekey()
{
    static LocalNum key(8);
    static const bool made = setint(key, nametestkey);
    (void)made;
    return key;
}

// Hides `name` and reveals it again.
wxString roundtrip(const wxString& name)
{
    wxString hidden, back;
    fuzz::check(hidename(name, namekey(), hidden), "hidename refused a plain clear name");
    fuzz::check(!hidden.empty() && hidden.find_first_not_of(wxS("0123456789abcdefABCDEF")) == wxString::npos,
                "a hidden name that is not hexadecimal");
    fuzz::check(revealname(hidden, namekey(), back), "a hidden name made by hidename is not revealed");
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const wxString path = fuzz::textof(data, size);
    const std::size_t slash = path.find_last_of(wxS('/'));
    const wxString last = slash == wxString::npos ? path : path.substr(slash + 1);

    fuzz::Messages messages;
    wxString clear = wxS("untouched");
    const bool ok = revealname(path, namekey(), clear);
    if (!plain(last)) {
        fuzz::check(!ok, "a path without a file name was read");
        fuzz::check(messages.texts == std::vector<std::string>{("no file name in\n" + path).utf8_string()},
                    "a path without a file name without its one message");
        return 0;
    }
    const std::vector<std::string> readers = messages.texts; // fromhex's, the decipherment's
    if (ok) {
        for (const wxUniChar c : clear)
            fuzz::check(c.GetValue() >= 1 && c.GetValue() <= 255, "a clear name character that is no byte 1 to 255");
        fuzz::check(plainname(clear) == plain(clear), "plainname misjudged a clear name");
    }
    if (ok && plain(clear) && clear.EndsWith(wxS("."))) {
        fuzz::Messages refusal;
        wxString hidden;
        fuzz::check(!hidename(clear, namekey(), hidden), "hidename took a name that ends in a dot");
        fuzz::check(refusal.texts.size() == 1, "a name that ends in a dot refused without its one message");
    } else if (ok && plain(clear)) {
        wxString base, ext;
        bool hasext = false;
        wxFileName::SplitPath(clear, nullptr, nullptr, &base, &ext, &hasext, wxPATH_NATIVE);
        const wxString enciphered = base + wxS(".") + ext;
        fuzz::check(enciphered == clear || (!hasext && enciphered == clear + wxS(".")),
                    "hidename would encipher another name than the clear one");
        fuzz::check(roundtrip(clear) == clear, "a clear name hidden and revealed is not itself");
    }

    // The whole service on a file of that name: renamed exactly when the
    // clear name is a plain name that a file can have and not its own.
    const std::string name = path.utf8_string();
    if (slash != wxString::npos || name.empty() || name.size() > 255 || name.find('\0') != std::string::npos ||
        wxString::FromUTF8(name) != path)
        return 0; // not a name a file can have (or not one that UTF-8 can write)
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string file = dir.file(name);
    fuzz::writefile(file, data, size);
    messages.texts.clear();
    const bool renamed = deciphname(wxString::FromUTF8(file), namekey());
    const std::string target = clear.utf8_string();
    const bool expected = ok && plain(clear) && target != name && target.size() <= 255;
    fuzz::check(renamed == expected, "deciphname renamed a file it should not, or did not rename one it should");
    if (ok)
        fuzz::check(messages.texts.size() > readers.size() &&
                        std::equal(readers.begin(), readers.end(), messages.texts.begin()) &&
                        messages.texts[readers.size()] == target,
                    "deciphname did not show the clear name after the readers' messages");
    else
        fuzz::check(!messages.texts.empty(), "deciphname failed without a message");
    fuzz::check(dir.names() == std::vector<std::string>{expected ? target : name},
                "the folder does not hold the file under the name it should");
    std::vector<std::uint8_t> bytes;
    fuzz::check(fuzz::readfile(dir.file(expected ? target : name), bytes) &&
                    bytes == std::vector<std::uint8_t>(data, data + size),
                "the file's content changed");
    dir.clear();
    return 0;
}
