#include "files/hashfile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <wx/log.h>

#include "cipher/bytemix.h"
#include "cipher/keyedmix.h"
#include "files/inputfile.h"
#include "files/progress.h"
#include "files/outputfile.h"
#include "longnumber/longnumber.h"
#include "numtheory/decimal.h"
#include "report/messages.h"

namespace {

// The input is read in chunks of whole blocks; memory stays the same for any
// file size.
constexpr std::size_t readchunk = 1024 * hashblocklen;

// Hands out the first `length` bytes of an open file in pieces of any size,
// reading it through one large buffer.
class ChunkReader {
public:
    ChunkReader(InputFile& file, std::uint64_t length)
        : file_(file), left_(length), buffer_(new std::uint8_t[readchunk])
    {
    }

    // Copies up to `count` bytes to `dst` and gives back how many arrived;
    // fewer than asked only when the file ended early or a read failed.
    std::size_t take(std::uint8_t* dst, std::size_t count)
    {
        std::size_t got = 0;
        while (got < count) {
            if (pos_ == end_ && !refill())
                break;
            const std::size_t n = std::min(count - got, end_ - pos_);
            std::memcpy(dst + got, buffer_.get() + pos_, n);
            pos_ += n;
            got += n;
        }
        return got;
    }

private:
    bool refill()
    {
        pos_ = end_ = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, readchunk));
        while (end_ < want) {
            const std::int64_t n = file_.read(buffer_.get() + end_, want - end_);
            if (n <= 0) // end of file, or a read error
                break;
            end_ += static_cast<std::size_t>(n);
        }
        left_ -= end_;
        return end_ > 0;
    }

    InputFile& file_;
    std::uint64_t left_; // bytes of the file not yet read into the buffer
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The signature file being made, opened only once the input is known to be
// hashable.
struct SigTarget {
    OutputFile file;
    std::string path; // bytes, as the toolkit's file-name conversion makes them
    bool opened = false;
};

HashReadHook& readhook()
{
    static HashReadHook hook;
    return hook;
}

// Opens `path` for reading when it names a regular file or a disk, without
// waiting on anything else (a named pipe); gives its length.
bool openinput(const wxString& path, InputFile& in, std::uint64_t& length)
{
    const wxCharBuffer name = path.fn_str();
    if (!name.data() || !in.openfile(name.data(), true))
        return false;
    const std::int64_t len = in.length();
    if (len < 0)
        return false;
    length = static_cast<std::uint64_t>(len);
    return true;
}

// Three one-round bytmix calls on the chain value, each on the previous result.
bool compress(std::uint8_t h[hashblocklen])
{
    bool ok = true;
    for (int step = 0; step < 3; ++step) {
        if (!bytmix(hashblocklen, h, h, 1)) {
            shownews(tr(wxS("Unknown Error in Hashing")));
            ok = false;
        }
    }
    return ok;
}

// Absorbs one full block into the chain value: three xormix steps of the
// block against the unchanged chain value, the result becoming the new one.
// The key block of xormix depends only on the chain value, so it is made
// once for the three steps. Should making it fail, each step tries again and
// reports as a whole xormix would; with 65-byte blocks it cannot fail.
bool absorb(std::uint8_t h[hashblocklen], const std::uint8_t m[hashblocklen])
{
    // Every mix here is of one block length: its remainders are made once.
    static const TwinMix blockmix(hashblocklen);
    bool ok = true;
    bool keyed = false;
    std::uint8_t key[hashblocklen];
    std::uint8_t x[hashblocklen];
    std::memcpy(x, m, hashblocklen);
    for (int step = 0; step < 3; ++step) {
        if (!keyed)
            keyed = xormixkey(hashblocklen, hashblocklen, h, key, blockmix);
        // On failure x is left as it was and the next step goes on from it.
        if (!keyed || !xormixwith(hashblocklen, x, x, key, 1, blockmix)) {
            shownews(tr(wxS("Unknown Error in Hashing")));
            ok = false;
        }
    }
    std::memcpy(h, x, hashblocklen);
    return ok;
}

// The one road of every digest. When `sig` is given, the signature file is
// opened once the input is known to be hashable, before the blocks are read,
// so that its failure is reported where the user expects it.
bool digestfile(const wxString& path, std::uint8_t out[hashblocklen], SigTarget* sig, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    wxLogNull quiet; // the toolkit's own file errors would bypass our messages

    InputFile in;
    std::uint64_t length = 0;
    if (!openinput(path, in, length)) {
        shownews(tr(wxS("plaintext \n not opened error")));
        return false;
    }
    if (length == 0) {
        shownews(tr(wxS("warning!!\n File is empty!!\nno hashing possible")));
        return false;
    }
    if (sig) {
        // The signature file is replaced as a matter of course; it takes the
        // data file's permissions.
        sig->opened = !sig->path.empty() && sig->file.open(sig->path, {.replace = true, .mode = in.mode()});
        if (!sig->opened)
            shownews(tr(wxS("hashtext not opened")));
    }

    const HashLayout layout = hashlayout(length);
    if (layout.blocks <= 1)
        shownews(tr(wxS("warning!!\n File is too small!!\npatching necessary")));
    if (readhook())
        readhook()();

    ChunkReader reader(in, length);
    bool ok = true;
    std::uint8_t h[hashblocklen] = {};
    const std::size_t first = static_cast<std::size_t>(layout.first);
    const std::size_t r = reader.take(h, first);
    if (r < first) {
        shownews(tr(wxS("Error reading File 8-O")));
        return false;
    }
    padblock(h, static_cast<int>(r));
    ok = compress(h) && ok;

    std::uint8_t m[hashblocklen];
    ProgressReport report(length);
    for (std::uint64_t b = 1; b < layout.blocks; ++b) {
        if (!report.advance(layout.first + (b - 1) * hashblocklen)) {
            if (cancelled)
                *cancelled = true;
            return false;
        }
        if (reader.take(m, hashblocklen) < static_cast<std::size_t>(hashblocklen)) {
            // A digest of a partly read file is worth nothing: say it once
            // and give up rather than raise one message per missing block.
            shownews(tr(wxS("Error reading File 8-O")));
            return false;
        }
        ok = absorb(h, m) && ok;
    }
    if (!ok)
        return false;
    if (!report.advance(length)) {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    std::memcpy(out, h, hashblocklen);
    return true;
}

} // namespace

HashLayout hashlayout(std::uint64_t length)
{
    HashLayout layout;
    if (length == 0)
        return layout;
    layout.blocks = (length - 1) / hashblocklen + 1;
    layout.first = static_cast<int>(length - (layout.blocks - 1) * hashblocklen);
    return layout;
}

HashReadHook sethashreadhook(HashReadHook hook)
{
    HashReadHook previous = std::move(readhook());
    readhook() = std::move(hook);
    return previous;
}

void padblock(std::uint8_t* x, int r)
{
    if (r < 1 || r >= hashblocklen)
        return;
    for (int i = r; i < hashblocklen; ++i)
        x[i] = static_cast<std::uint8_t>(x[i % r] ^ i);
}

bool hashdigest(const wxString& path, std::uint8_t out[hashblocklen], bool* cancelled)
{
    return digestfile(path, out, nullptr, cancelled);
}

bool signaturetext(const std::uint8_t digest[hashblocklen], wxString& text)
{
    LocalNum number;
    wxString digits;
    if (!frombytes(number, digest, hashblocklen) || !todecimal(number, digits))
        return false;
    text = tr(wxS("hashing_zorls_65: ")) + digits;
    return true;
}

bool writesignature(const wxString& path, bool* cancelled)
{
    bool stopped = false;
    SigTarget sig;
    const wxCharBuffer name = (path + wxS(".sig")).fn_str();
    if (name.data())
        sig.path = name.data();
    std::uint8_t h[hashblocklen];
    const bool hashed = digestfile(path, h, &sig, &stopped);
    if (cancelled)
        *cancelled = stopped;
    if (!sig.opened) // never opened, and the reason was already shown
        return false;
    if (stopped) { // asked to stop: nothing written, nothing more to say
        sig.file.abandon();
        return false;
    }

    wxString text;
    if (hashed && signaturetext(h, text)) {
        const wxScopedCharBuffer bytes = text.utf8_str();
        if (sig.file.write(bytes.data(), bytes.length()) && sig.file.commit())
            return true;
    }
    sig.file.abandon();
    shownews(tr(wxS("hashtext not written")));
    return false;
}

void hashfile(const wxString& path)
{
    writesignature(path);
}
