#include "files/keypair.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

#include <wx/string.h>

#include "files/inputfile.h"
#include "files/keyfile.h"
#include "files/keyset.h"
#include "files/outputfile.h"
#include "publickey/keyexport.h"

namespace {

bool plainfilename(const std::string& id)
{
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos;
}

bool printable(const std::string& text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool validutf8(const std::string& text)
{
    const wxString wide = wxString::FromUTF8(text.data(), text.size());
    return text.empty() || (!wide.empty() && wide.utf8_string() == text);
}

// The bytes and permissions of the public key file a new pair is about to
// replace: a regular file no longer than a key export file is ever read
// back. Nothing when there is none.
struct Previous {
    std::string bytes;
    int mode;
};

std::optional<Previous> previousfile(const std::string& path)
{
    InputFile in;
    if (!in.openfile(path, false))
        return std::nullopt;
    const std::int64_t size = in.regularsize();
    if (size < 0 || size > exportfilelimit)
        return std::nullopt;
    Previous kept{std::string(static_cast<std::size_t>(size), '\0'), in.mode()};
    if (kept.mode < 0 || in.read(kept.bytes.data(), kept.bytes.size()) != size)
        return std::nullopt;
    return kept;
}

} // namespace

KeyLabelProblem keylabelproblem(const std::string& id, const std::string& name)
{
    if (!plainfilename(id) || !printable(id) || !validutf8(id))
        return KeyLabelProblem::id;
    if (!printable(name) || !validutf8(name))
        return KeyLabelProblem::name;
    // A name label inside the id, say, would read back otherwise.
    const wxString wid = wxString::FromUTF8(id), wname = wxString::FromUTF8(name);
    LocalNum one(8), back(8);
    setint(one, 1);
    wxString readid, readname;
    if (!parseexport(exporttext(wid, wname, one, one), readid, readname, back, back) || readid != wid ||
        readname != wname)
        return KeyLabelProblem::inseparable;
    return KeyLabelProblem::none;
}

bool writekeypair(const std::string& exportpath, const std::string& keysetpath, rsakey& key,
                  const std::uint8_t* pass, std::int32_t passlen, bool replace, KeypairFile* failed)
{
    if (failed)
        *failed = KeypairFile::none;
    // A public key file that is replaced is kept in memory first: should the
    // key set then not be written, the old one is put back, so the pair
    // that was there stays whole.
    const std::optional<Previous> previous = replace ? previousfile(exportpath) : std::nullopt;
    if (!writeexport(exportpath, key.state, key.id, key.name, key.e, key.n, {.replace = replace})) {
        if (failed)
            *failed = KeypairFile::publickey;
        return false;
    }
    if (!writekeyset(keysetpath, key, pass, passlen, replace)) {
        if (!previous || !writeoutput(exportpath, previous->bytes.data(), previous->bytes.size(),
                                      {.replace = true, .mode = previous->mode}))
            ::unlink(exportpath.c_str());
        if (failed)
            *failed = KeypairFile::keyset;
        return false;
    }
    return true;
}
