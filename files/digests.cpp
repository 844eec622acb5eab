#include "files/digests.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "numtheory/decimal.h"
#include "report/messages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Larger blocks are refused: nothing uses them, and the mixes are meant for
// blocks of tens of bytes.
constexpr std::int32_t maxblock = 1 << 20;
// The input is read in pieces of about this size (whole blocks).
constexpr std::size_t readbytes = 256 * 1024;

// How one digest of the family is made.
struct Recipe {
    bool twin;              // compression by bytmixtwin rather than bytmix
    std::int32_t rounds;    // rounds of one compression step
    int single;             // compression steps of a file of one block
    int first;              // compression steps of the first block of a longer file
    int absorb;             // absorb steps of a further block ...
    int last;               // ... and of the last one
    std::int32_t xorrounds; // rounds of one absorb step
    const wxChar* notopened;
};

const Recipe textrecipe{false, 2, 4, 3, 3, 4, 2, wxTRANSLATE(wxS("plainfile \n not opened error"))};
const Recipe numrecipe{false, 1, 4, 3, 3, 4, 1, wxTRANSLATE(wxS("Document \n not opened error"))};
const Recipe twinrecipe{true, 1, 3, 2, 2, 3, 1, wxTRANSLATE(wxS("plainfile \n not opened error"))};

// Hands out the bytes of an open file in pieces, through one large buffer.
class ChunkReader {
public:
    ChunkReader(InputFile& file, std::size_t block)
        : file_(file), buffer_(std::max<std::size_t>(1, readbytes / block) * block)
    {
    }

    // True when all `count` bytes arrived.
    bool take(std::uint8_t* dst, std::size_t count)
    {
        while (count > 0) {
            if (pos_ == end_) {
                const std::int64_t n = file_.read(buffer_.data(), buffer_.size());
                if (n <= 0) // the end came early, or a read failed
                    return false;
                pos_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const std::size_t part = std::min(count, end_ - pos_);
            std::memcpy(dst, buffer_.data() + pos_, part);
            pos_ += part;
            dst += part;
            count -= part;
        }
        return true;
    }

private:
    InputFile& file_;
    Bytes buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

void pad(std::uint8_t* x, std::size_t r, std::size_t b)
{
    for (std::size_t i = r; i < b; ++i)
        x[i] = static_cast<std::uint8_t>(x[i % r] ^ (i % 256));
}

// `steps` successive compression steps on the chain value.
bool compress(const Recipe& recipe, std::int32_t b, std::uint8_t* h, int steps)
{
    bool ok = true;
    for (int s = 0; s < steps; ++s) {
        const bool mixed = recipe.twin ? bytmixtwin(b, h, h, recipe.rounds) : bytmix(b, h, h, recipe.rounds);
        if (!mixed) {
            shownews(tr(wxS("Unknown Error in Hashing")));
            ok = false;
        }
    }
    return ok;
}

// Absorbs block m into the chain value h with `steps` xormix steps. The key
// block of xormix depends on h alone, so it is made once for all steps.
bool absorb(const Recipe& recipe, std::int32_t b, std::uint8_t* h, std::uint8_t* m, std::uint8_t* key, int steps)
{
    bool ok = true;
    bool keyed = false;
    for (int s = 0; s < steps; ++s) {
        if (!keyed)
            keyed = xormixkey(b, b, h, key);
        if (!keyed || !xormixwith(b, m, m, key, recipe.xorrounds)) {
            shownews(tr(wxS("Unknown Error in Hashing")));
            ok = false;
        }
    }
    std::memcpy(h, m, static_cast<std::size_t>(b));
    return ok;
}

// The digest of `path` by `recipe` with block length b into h (b bytes).
bool digest(const wxString& path, std::int32_t b, const Recipe& recipe, Bytes& h)
{
    if (b < 2 || b > maxblock) {
        shownews(tr(wxS("hash block length out of range:\n no digest")));
        return false;
    }
    wxLogNull quiet; // the toolkit's own file errors would bypass our messages
    InputFile in;
    const wxCharBuffer name = path.fn_str();
    const std::int64_t length = name.data() && in.openfile(name.data(), true) ? in.length() : -1;
    if (length < 0) {
        shownews(tr(recipe.notopened));
        return false;
    }
    if (length == 0) {
        shownews(tr(wxS("warning!!\n File is empty!!\nno hashing possible")));
        return false;
    }
    const auto size = static_cast<std::uint64_t>(length);
    const auto block = static_cast<std::uint64_t>(b);
    const std::uint64_t blocks = (size - 1) / block + 1;
    const auto first = static_cast<std::size_t>(size - (blocks - 1) * block);
    if (blocks == 1)
        shownews(tr(wxS("warning!!\n File is too small!!\npatching necessary")));

    const auto bsize = static_cast<std::size_t>(b);
    Bytes chain(bsize, 0), m(bsize), key(bsize);
    ChunkReader reader(in, bsize);
    if (!reader.take(chain.data(), first)) {
        shownews(tr(wxS("Error reading File 8-O")));
        return false;
    }
    if (first < bsize)
        pad(chain.data(), first, bsize);
    bool ok = compress(recipe, b, chain.data(), blocks == 1 ? recipe.single : recipe.first);

    ProgressReport report(size);
    for (std::uint64_t k = 1; k < blocks; ++k) {
        if (!report.advance(first + (k - 1) * block))
            return false;
        if (!reader.take(m.data(), bsize)) {
            shownews(tr(wxS("Error reading File 8-O")));
            return false;
        }
        ok = absorb(recipe, b, chain.data(), m.data(), key.data(), k + 1 == blocks ? recipe.last : recipe.absorb) && ok;
    }
    if (!ok || !report.advance(size))
        return false;
    h = std::move(chain);
    return true;
}

} // namespace

bool hashtext(wxString& out, const wxString& path, int label)
{
    Bytes h;
    if (!digest(path, 65, textrecipe, h))
        return false;
    LocalNum number;
    wxString digits;
    if (!frombytes(number, h.data(), 65) || !todecimal(number, digits))
        return false;
    out = label == 1 ? tr(wxS("s_65: ")) + digits : digits;
    return true;
}

bool hashnum(const wxString& path, longnumber& n, std::int32_t b)
{
    Bytes h;
    return digest(path, b, numrecipe, h) && frombytes(n, h.data(), static_cast<std::uint32_t>(b));
}

bool hashnumtwin(longnumber& n, const wxString& path, std::int32_t b)
{
    Bytes h;
    if (!digest(path, b, twinrecipe, h) || !frombytes(n, h.data(), static_cast<std::uint32_t>(b)))
        return false;
    recount(n, true);
    return trimnum(n);
}

bool shafile(longnumber& n, const wxString& path)
{
    if (!resize(n, 33, false))
        return false;
    bool exists = false;
    {
        wxLogNull quiet;
        exists = wxFileExists(path);
    }
    if (!exists) {
        shownews(tr(wxS("File: ")) + path + tr(wxS(" is not readable")));
        return false;
    }
    shownews(tr(wxS(" sha suspended in Vambing Zorls 2.0 !")));
    return zeronum(n);
}

bool writesig(const wxString& path, longnumber& n)
{
    OutputFile out;
    const wxCharBuffer name = path.fn_str();
    if (!name.data() || !out.open(name.data(), {.replace = true})) {
        shownews(tr(wxS("sig_text \n not opened error")));
        return false;
    }
    wxString digits;
    if (!todecimal(n, digits))
        return false; // the writer leaves nothing behind
    const wxString text = tr(wxS("rsg: ")) + digits;
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (!out.write(bytes.data(), bytes.length()) || !out.commit()) {
        shownews(tr(wxS("sig_text \n not written error")));
        return false;
    }
    return true;
}
