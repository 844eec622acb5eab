#include "files/keyset.h"

#include <string.h>
#include <vector>

#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "numtheory/decimal.h"
#include "numtheory/hextext.h"
#include "publickey/keyexport.h"
#include "report/messages.h"

namespace {

// The enciphered files' settings.
constexpr std::int32_t feistelrounds = 4, mixpasses = 2, halfblock = 65, chaining = 1;

// Five numbers of a 16,384-bit key and an id and a name: far less.
constexpr std::int64_t keysetfilelimit = 1 << 20;

// The labels of the private part, as written now or untranslated.
struct PrivateLabels {
    std::string d, p, q;
};

PrivateLabels translatedlabels()
{
    return {tr(wxS("d: ")).utf8_string(), tr(wxS("p: ")).utf8_string(), tr(wxS("q: ")).utf8_string()};
}

const PrivateLabels plainlabels{"d: ", "p: ", "q: "};

void wipe(wxString& text)
{
    for (auto it = text.begin(); it != text.end(); ++it)
        *it = wxS('0');
    text.clear();
}

void wipe(std::string& text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

// The decimal text of a number, in a text the caller wipes.
bool decimal(longnumber& x, wxString& out)
{
    return todecimal(x, out) && !out.empty();
}

// Appends the ASCII digits of `digits` at `at`.
std::uint8_t* put(std::uint8_t* at, const wxString& digits)
{
    for (auto c : digits)
        *at++ = static_cast<std::uint8_t>(static_cast<wchar_t>(c));
    return at;
}

std::uint8_t* put(std::uint8_t* at, const std::string& text)
{
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

bool isdigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Takes a run of decimal digits (as todecimal writes them: no leading zero
// but in "0") off the end of text[0..end), behind `label` and two blanks
// (`blanks` of them). Moves `end` before the blanks; false when the layout
// is not there.
bool takenumber(const std::uint8_t* text, std::size_t& end, const std::string& label, std::size_t blanks,
                std::string& digits)
{
    std::size_t start = end;
    while (start > 0 && isdigit(text[start - 1]))
        --start;
    const std::size_t count = end - start;
    if (count == 0 || (count > 1 && text[start] == '0'))
        return false;
    const std::string before = std::string(blanks, ' ') + label;
    if (start < before.size() || std::memcmp(text + start - before.size(), before.data(), before.size()) != 0)
        return false;
    digits.assign(reinterpret_cast<const char*>(text + start), count);
    end = start - before.size();
    return true;
}

// Splits the private part off the end of a key set's text with the labels
// `l`: " d: D  p: P  q: Q " after the export text's "n: N". `front` gets the
// export text (its last blank included).
bool splitprivate(const std::uint8_t* text, std::size_t size, const PrivateLabels& l, std::string& front,
                  std::string& d, std::string& p, std::string& q)
{
    if (size == 0 || text[size - 1] != ' ')
        return false;
    std::size_t end = size - 1;
    if (!takenumber(text, end, l.q, 2, q) || !takenumber(text, end, l.p, 2, p) || !takenumber(text, end, l.d, 2, d))
        return false;
    // What is left ends in "n: N"; the export text has one blank after it.
    if (end == 0 || !isdigit(text[end - 1]))
        return false;
    front.assign(reinterpret_cast<const char*>(text), end);
    front += ' ';
    return true;
}

bool readnumber(longnumber& out, const std::string& digits)
{
    return fromdecimal(out, wxString::FromAscii(digits.c_str()));
}

void say(const wxChar* text, const std::string& path)
{
    shownews(tr(text) + wxString::FromUTF8(path.data(), path.size()));
}

} // namespace

wxString keysetsuffix()
{
    return tr(wxS(".r_key_c3"));
}

bool keysettext(rsakey& key, SecretBytes& out)
{
    out.clear();
    const std::string front = exporttext(key.id, key.name, key.e, key.n);
    wxString d, p, q;
    const PrivateLabels l = translatedlabels();
    bool ok = decimal(key.d, d) && decimal(key.p, p) && decimal(key.q, q);
    if (ok) {
        // " d: D  p: P  q: Q " after the export text's last blank.
        const std::size_t size =
            front.size() + 1 + l.d.size() + d.size() + 2 + l.p.size() + p.size() + 2 + l.q.size() + q.size() + 1;
        ok = out.assign(size);
        if (ok) {
            std::uint8_t* at = put(out.data(), front);
            at = put(at, std::string(" ") + l.d);
            at = put(at, d);
            at = put(at, "  " + l.p);
            at = put(at, p);
            at = put(at, "  " + l.q);
            at = put(at, q);
            *at = ' ';
        }
    }
    wipe(d);
    wipe(p);
    wipe(q);
    return ok;
}

bool parsekeyset(const std::uint8_t* text, std::size_t size, wxString& id, wxString& name, longnumber& e,
                 longnumber& n, longnumber& d, longnumber& p, longnumber& q)
{
    if (text == nullptr)
        return false;
    std::string front, dtext, ptext, qtext;
    const bool split = splitprivate(text, size, translatedlabels(), front, dtext, ptext, qtext) ||
                       splitprivate(text, size, plainlabels, front, dtext, ptext, qtext);
    wxString wid, wname;
    LocalNum ev(8), nv(8), dv(8), pv(8), qv(8);
    // The export text's reader would forgive a line end after it; here
    // nothing follows the last blank, so there is none.
    bool ok = split && parseexport(front, wid, wname, ev, nv) && readnumber(dv, dtext) && readnumber(pv, ptext) &&
              readnumber(qv, qtext);
    if (ok)
        ok = copynum(e, ev) && copynum(n, nv) && copynum(d, dv) && copynum(p, pv) && copynum(q, qv);
    if (ok) {
        id = wid;
        name = wname;
    }
    wipe(dtext);
    wipe(ptext);
    wipe(qtext);
    for (longnumber* x : {&dv.get(), &pv.get(), &qv.get()})
        zeronum(*x);
    return ok;
}

bool writekeyset(const std::string& path, rsakey& key, const std::uint8_t* pass, std::int32_t passlen,
                 bool replace, OutputProblem* problem)
{
    if (problem)
        *problem = OutputProblem::none;
    if (key.state != 3 || pass == nullptr || passlen < 1) {
        say(wxTRANSLATE(wxS("Key set not written, the key is not verified through its primes: ")), path);
        return false;
    }
    SecretBytes text;
    if (!keysettext(key, text)) {
        say(wxTRANSLATE(wxS("Key set could not be written: ")), path);
        return false;
    }
    // What is stored must read back as this very key.
    {
        wxString id, name;
        LocalNum e(8), n(8), d(8), p(8), q(8);
        const bool same = parsekeyset(text.data(), text.size(), id, name, e, n, d, p, q) && id == key.id &&
                          name == key.name && comparenum(e, key.e) == 0 && comparenum(n, key.n) == 0 &&
                          comparenum(d, key.d) == 0 && comparenum(p, key.p) == 0 && comparenum(q, key.q) == 0;
        for (longnumber* x : {&d.get(), &p.get(), &q.get()})
            zeronum(*x);
        if (!same) {
            say(wxTRANSLATE(wxS("Key set not written, its id or name cannot be stored: ")), path);
            return false;
        }
    }
    std::vector<std::uint8_t> enciphered;
    const bool made = ciphbytes(text.data(), text.size(), pass, passlen, feistelrounds, mixpasses, halfblock,
                                chaining, enciphered);
    text.clear();
    if (!made) {
        say(wxTRANSLATE(wxS("Key set could not be written: ")), path);
        return false;
    }
    OutputFile out;
    if (path.empty() || !out.open(path, {.replace = replace, .mode = 0600})) {
        if (problem)
            *problem = path.empty() ? OutputProblem::unusable : out.problem();
        say(wxTRANSLATE(wxS("Key set could not be opened for writing: ")), path);
        return false;
    }
    if (!out.write(enciphered.data(), enciphered.size()) || !out.commit()) {
        out.abandon();
        say(wxTRANSLATE(wxS("Key set could not be written: ")), path);
        return false;
    }
    return true;
}

std::unique_ptr<rsakey> loadkeyset(const std::string& path, const std::uint8_t* pass, std::int32_t passlen,
                                   KeysetProblem* problem)
{
    KeysetProblem local;
    KeysetProblem& why = problem ? *problem : local;
    why = KeysetProblem::none;

    InputFile in;
    std::vector<std::uint8_t> enciphered;
    bool readable = !path.empty() && in.openfile(path, false);
    if (readable) {
        const std::int64_t length = in.length();
        readable = length >= 0 && length <= keysetfilelimit;
        if (readable) {
            enciphered.resize(static_cast<std::size_t>(length));
            readable = in.read(enciphered.data(), enciphered.size()) == length;
        }
    }
    if (!readable) {
        why = KeysetProblem::unreadable;
        say(wxTRANSLATE(wxS("Key set could not be read: ")), path);
        return nullptr;
    }

    SecretBytes text;
    CipherOutcome outcome;
    if (pass == nullptr || passlen < 1 ||
        !deciphbytes(enciphered.data(), enciphered.size(), pass, passlen, feistelrounds, mixpasses, halfblock,
                     chaining, text, &outcome)) {
        why = outcome.damaged ? KeysetProblem::damaged : KeysetProblem::passphrase;
        say(outcome.damaged ? wxTRANSLATE(wxS("Key set is damaged (its integrity tag does not match): "))
                            : wxTRANSLATE(wxS("Key set could not be deciphered (wrong passphrase?): ")),
            path);
        return nullptr;
    }

    wxString id, name;
    LocalNum e(8), n(8), d(8), p(8), q(8);
    // Only a tagged file can be told from a damaged one: every key set is.
    const bool parsed = outcome.tagged && parsekeyset(text.data(), text.size(), id, name, e, n, d, p, q);
    text.clear();
    std::unique_ptr<rsakey> key;
    if (parsed) {
        // Primes that are not coprime (two equal ones, say) make the
        // self-check through them complain, and it may pass all the same:
        // such a key is none. The complaint itself is not shown; the one
        // message below says it.
        bool complained = false;
        {
            const ScopedMessageSink listen([&complained](const wxString&, const wxString&) { complained = true; });
            key = std::make_unique<rsakey>(id, name, 0, e, p, q, d);
        }
        if (complained || key->state != 3 || comparenum(key->n, n) != 0)
            key.reset();
    }
    for (longnumber* x : {&d.get(), &p.get(), &q.get()})
        zeronum(*x);
    if (!parsed) {
        why = KeysetProblem::notkeyset;
        say(wxTRANSLATE(wxS("Not a key set: ")), path);
        return nullptr;
    }
    if (!key) {
        why = KeysetProblem::invalid;
        say(wxTRANSLATE(wxS("Key set does not hold a valid key: ")), path);
        return nullptr;
    }
    return key;
}
