#include "files/keypair.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/string.h>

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
// replace: a plain file of at most 64 KiB (a public key file is a line of
// text), read without following a link. Nothing when there is none.
struct Previous {
    std::string bytes;
    int mode = 0644;
};

std::optional<Previous> previousfile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<Previous> kept;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (64 << 10)) {
        Previous p{std::string(static_cast<std::size_t>(st.st_size), '\0'), static_cast<int>(st.st_mode & 0777)};
        std::size_t got = 0;
        while (got < p.bytes.size()) {
            const ssize_t n = ::read(fd, p.bytes.data() + got, p.bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got == p.bytes.size())
            kept = std::move(p);
    }
    ::close(fd);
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
