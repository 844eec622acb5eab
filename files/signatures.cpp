/*
 * Reads decimal signatures back from small labelled text files and compares them with a digest
 * computed afresh from the data file. Two paths share one reader and parser: the hash signature is
 * compared as text, digit for digit, while the key signature becomes a number, goes through the
 * key's transform and is compared with the digest as a number. Each stage runs only when the one
 * before it succeeded, so a bad signature file is reported before the data file is hashed.
 */
#include "files/signatures.h"

#include <cerrno>
#include <sys/stat.h>

#include "files/digests.h"
#include "files/hashfile.h"
#include "files/inputfile.h"
#include "numtheory/hextext.h"
#include "publickey/rsablock.h"
#include "report/messages.h"

namespace {

// The digits behind `plain` (or its translation) and at most one line end.
bool labelleddigits(const std::string& text, const std::string& plain, std::string& digits)
{
    std::string body = text;
    // The two-byte ending is tested first: were "\n" stripped alone, the "\r" left behind would
    // fail the digit test below.
    if (body.ends_with("\r\n"))
        body.resize(body.size() - 2);
    else if (body.ends_with('\n'))
        body.resize(body.size() - 1);
    const std::string translated = tr(wxString::FromUTF8(plain)).utf8_string();
    std::size_t start = std::string::npos;
    for (const std::string& label : {translated, plain}) {
        if (body.starts_with(label)) {
            start = label.size();
            break;
        }
    }
    // A label with nothing behind it is refused too: "rsg: " gives start 5 and size 5, while "rsg:
    // 12\n" is cut to size 7 and yields "12".
    if (start == std::string::npos || start >= body.size() ||
        body.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    digits = body.substr(start);
    return true;
}

using Parser = bool (*)(const std::string&, std::string&);

SignatureRead readfile(const std::string& path, std::int64_t limit, Parser parse, std::string& digits)
{
    InputFile file;
    if (!file.openfile(path, false))
        return SignatureRead::unopened;
    const std::int64_t length = file.length();
    if (length < 0)
        return SignatureRead::lengthunknown;
    // Checked before the buffer is allocated, so the limit also bounds the memory that a file can
    // claim here.
    if (length > limit)
        return SignatureRead::toolong;
    std::string text(static_cast<std::size_t>(length), '\0');
    // An empty file skips the read and is left to the parser, which finds no label and gives
    // notsignature. A short read counts as unreadable.
    if (length > 0 && file.read(text.data(), text.size()) != length)
        return SignatureRead::unreadable;
    return parse(text, digits) ? SignatureRead::done : SignatureRead::notsignature;
}

} // namespace

bool parsesignature(const std::string& text, std::string& digits)
{
    return labelleddigits(text, "hashing_zorls_65: ", digits);
}

bool parsersg(const std::string& text, std::string& digits)
{
    return labelleddigits(text, "rsg: ", digits);
}

SignatureRead readsigfile(const std::string& path, std::string& digits)
{
    return readfile(path, sigfilelimit, parsesignature, digits);
}

SignatureRead readrsgfile(const std::string& path, std::string& digits)
{
    return readfile(path, rsgfilelimit, parsersg, digits);
}

DataFileKind datafilekind(const wxString& path, int* error)
{
    struct stat st;
    const wxCharBuffer name = path.fn_str();
    // stat follows symbolic links, so a link is judged by its target. EINVAL stands for a path
    // that gave no file name, where stat never ran and errno means nothing.
    if (!name.data() || stat(name.data(), &st) != 0) {
        if (error)
            *error = name.data() ? errno : EINVAL;
        return DataFileKind::missing;
    }
    if (S_ISDIR(st.st_mode))
        return DataFileKind::folder;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return DataFileKind::special;
    return DataFileKind::data;
}

bool currentsigdigits(const wxString& path, std::string& digits, bool* cancelled)
{
    std::uint8_t h[hashblocklen];
    wxString text;
    if (!hashdigest(path, h, cancelled) || !signaturetext(h, text))
        return false;
    const std::string all = text.utf8_string();
    const std::string label = tr(wxS("hashing_zorls_65: ")).utf8_string();
    // Cuts by the length of the translated label, so signaturetext must have begun its text with
    // that same translation.
    digits = all.substr(label.size());
    return true;
}

SigCheck checksigfile(const std::string& sigpath, const wxString& datapath)
{
    SigCheck check;
    std::string stored, actual;
    check.read = readsigfile(sigpath, stored);
    if (check.read != SignatureRead::done) {
        check.result = SigCheck::Result::badsignature;
        return check;
    }
    check.data = datafilekind(datapath, &check.error);
    if (check.data != DataFileKind::data) {
        check.result = SigCheck::Result::nodata;
        return check;
    }
    bool stopped = false;
    if (!currentsigdigits(datapath, actual, &stopped)) {
        check.result = stopped ? SigCheck::Result::cancelled : SigCheck::Result::unhashed;
        return check;
    }
    // A comparison of text, not of value: a stored "007" does not match "7".
    check.result = stored == actual ? SigCheck::Result::ok : SigCheck::Result::failed;
    return check;
}

SignResult makesignature(const wxString& path, rsakey& key, longnumber& signature)
{
    // `signature` first holds the digest, which the transform then replaces in place.
    if (!hashnum(path, signature, signatureblock))
        return SignResult::unhashed;
    return prep_rsa(signature, key) ? SignResult::done : SignResult::untransformed;
}

VerifyResult verifysignature(const wxString& datapath, const std::string& digits, const rsakey& key,
                             std::vector<wxString>* said)
{
    LocalNum signature(8), digest(8);
    // Digits that form no number end the check before the data file is hashed.
    if (!fromdecimal(signature, wxString::FromAscii(digits.c_str())) || !hashnum(datapath, digest, signatureblock))
        return VerifyResult::unhashed;
    // A record of its own: the transform recounts the modulus.
    rsakey mine;
    copykey(mine, key);
    // The transform takes whole blocks of the modulus's length: the decimal
    // text has lost the zero bytes above the last block's value.
    const std::uint32_t s = recount(mine.n, true);
    const std::uint32_t used = recount(signature, true);
    // Rounds up to whole blocks: with s = 256, used = 255 becomes 256 and 257 becomes 512. The
    // test for s > 0 also keeps the division from a zero modulus length.
    if (s > 0 && used > 0)
        resize(signature, (used + s - 1) / s * s, false);
    bool opened;
    {
        // The sink lives only for this block, so messages from hashing the data file above are
        // still shown.
        const ScopedMessageSink keep([said](const wxString&, const wxString& text) {
            if (said)
                said->push_back(text);
        });
        opened = deciph_e_rsa(signature, mine);
    }
    return opened && comparenum(signature, digest) == 0 ? VerifyResult::match : VerifyResult::mismatch;
}
