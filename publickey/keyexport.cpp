/*
 * Writes an id, a name and two decimal numbers as a labelled text of two lines, and reads such a
 * text back. The writer and the parser share one layout function: the parser cuts the text apart
 * from its end, then rebuilds it and accepts it only if both are equal byte for byte. It tries the
 * translated labels first and the plain ones after them. Apart from this, readhex2 reads bytes
 * written as hexadecimal words from a stream and hands them back in reverse order.
 */
#include "publickey/keyexport.h"

#include <algorithm>

#include "numtheory/decimal.h"
#include "numtheory/hextext.h"
#include "report/messages.h"

namespace {

// The labels of the layout, as written now or untranslated.
struct Labels {
    std::string id, name, e, n;
};

// Built anew at each call, so the labels follow the translation in force at that moment.
Labels translatedlabels()
{
    return {tr(wxS("id: ")).utf8_string(), tr(wxS("Name: ")).utf8_string(), tr(wxS("e: ")).utf8_string(),
            tr(wxS("n: ")).utf8_string()};
}

// The parser's second choice: a text with untranslated labels stays readable while a translation
// is active.
const Labels plainlabels{"id: ", "Name: ", "e: ", "n: "};

// With plain labels, id 7, name Bob, e 17 and n 3233 this gives "id: 7  Name: Bob  \n e: 17  n:
// 3233 ". The blank at the end is part of the layout, and split insists on it.
std::string layout(const Labels& l, const std::string& id, const std::string& name, const std::string& e,
                   const std::string& n)
{
    return l.id + id + "  " + l.name + name + "  \n" + " " + l.e + e + "  " + l.n + n + " ";
}

// A failed conversion gives an empty string. The exported text then lacks that number, and
// canonicaldigits makes the parser refuse it.
std::string decimalof(longnumber& x)
{
    wxString text;
    if (!todecimal(x, text))
        return {};
    return text.utf8_string();
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// A number as todecimal writes it: digits, no leading zero but in "0".
bool canonicaldigits(const std::string& s)
{
    if (s.empty() || !std::all_of(s.begin(), s.end(), isdigit))
        return false;
    return s.size() == 1 || s[0] != '0';
}

// Splits `text` (without its line end) by the labels `l`; true when it has
// exactly that layout.
bool split(const std::string& text, const Labels& l, std::string& id, std::string& name, std::string& e,
           std::string& n)
{
    // From the end: " " N, "  " n-label before it, E, then "  \n e-label".
    if (text.empty() || text.back() != ' ')
        return false;
    std::size_t end = text.size() - 1;
    std::size_t start = end;
    // Walks back over the digits of N. An empty run is let through here and refused by
    // canonicaldigits at the end.
    while (start > 0 && isdigit(text[start - 1]))
        --start;
    n = text.substr(start, end - start);
    const std::string beforen = "  " + l.n;
    // The size test must come first: the positions are unsigned, and the subtraction would wrap
    // around on a short text.
    if (start < beforen.size() || text.compare(start - beforen.size(), beforen.size(), beforen) != 0)
        return false;
    end = start - beforen.size();
    start = end;
    while (start > 0 && isdigit(text[start - 1]))
        --start;
    e = text.substr(start, end - start);
    const std::string beforee = "  \n " + l.e;
    if (start < beforee.size() || text.compare(start - beforee.size(), beforee.size(), beforee) != 0)
        return false;
    const std::string head = text.substr(0, start - beforee.size()); // "id: " ID "  Name: " NAME
    if (!head.starts_with(l.id))
        return false;
    const std::string between = "  " + l.name;
    // The search starts right behind the id label, so an empty id is found too. The second search
    // starts at at + 1, not behind the match, and so also sees an overlapping one.
    const std::size_t at = head.find(between, l.id.size());
    if (at == std::string::npos || head.find(between, at + 1) != std::string::npos)
        return false; // none, or more than one: no telling where the id ends
    id = head.substr(l.id.size(), at - l.id.size());
    name = head.substr(at + between.size());
    if (id.find('\n') != std::string::npos || name.find('\n') != std::string::npos)
        return false;
    // Rebuilding the text catches whatever the cutting did not compare, so an accepted text is
    // exactly what layout writes for these four values.
    return canonicaldigits(e) && canonicaldigits(n) && layout(l, id, name, e, n) == text;
}

// A fixed set, independent of the locale. EOF is not in it, so callers test for EOF separately.
bool iswhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexvalue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

wxString exportsuffix()
{
    return tr(wxS(".r_exp"));
}

std::string exporttext(const wxString& id, const wxString& name, longnumber& e, longnumber& n)
{
    const std::string etext = decimalof(e);
    const std::string ntext = decimalof(n);
    return layout(translatedlabels(), id.utf8_string(), name.utf8_string(), etext, ntext);
}

bool parseexport(const std::string& text, wxString& id, wxString& name, longnumber& e, longnumber& n)
{
    std::string body = text;
    // "\r\n" goes first because it also ends in "\n". Just one line end is removed; after a second
    // one the text no longer ends in a blank, and split refuses it.
    if (body.ends_with("\r\n"))
        body.resize(body.size() - 2);
    else if (body.ends_with('\n'))
        body.resize(body.size() - 1);

    std::string idtext, nametext, etext, ntext;
    const Labels translated = translatedlabels();
    // A failed first split may leave pieces in the strings; a successful second one overwrites all
    // four.
    if (!split(body, translated, idtext, nametext, etext, ntext) &&
        !split(body, plainlabels, idtext, nametext, etext, ntext))
        return false;
    const wxString wid = wxString::FromUTF8(idtext.data(), idtext.size());
    const wxString wname = wxString::FromUTF8(nametext.data(), nametext.size());
    // Well-formed UTF-8 only: a text the decoder forgives (an overlong form
    // of a character) would read as another name than the bytes stored.
    if (wid.utf8_string() != idtext || wname.utf8_string() != nametext)
        return false;
    // Both numbers are read into locals first, so a failed conversion leaves e and n untouched. id
    // and name are assigned last, after both copies succeeded.
    LocalNum ev(8), nv(8);
    if (!fromdecimal(ev, wxString::FromAscii(etext.c_str())) || !fromdecimal(nv, wxString::FromAscii(ntext.c_str())))
        return false;
    if (!copynum(e, ev) || !copynum(n, nv))
        return false;
    id = wid;
    name = wname;
    return true;
}

// Reads at most maxlen words and gives the count of bytes stored. A word longer than two
// characters counts by its first two, so "1F3" gives 1F. A word that does not start with two
// hexadecimal digits ends the reading: it is consumed, but the bytes before it are kept.
int readhex2(std::FILE* file, std::uint8_t* bytes, int maxlen)
{
    if (maxlen <= 0 || !file || !bytes)
        return 0;
    int count = 0;
    while (count < maxlen) {
        int c;
        do
            c = std::getc(file);
        while (c != EOF && iswhite(c));
        if (c == EOF)
            break;
        // The word runs to the next white space; only its first two count.
        const int first = c;
        // Stays EOF for a word of one character, which makes `low` -1 below and ends the reading.
        int second = EOF;
        bool one = true;
        while ((c = std::getc(file)) != EOF && !iswhite(c)) {
            if (one)
                second = c;
            one = false;
        }
        // The white space behind the word goes back, so the stream stands directly after the last
        // word read.
        if (c != EOF)
            std::ungetc(c, file);
        const int high = hexvalue(first);
        const int low = second == EOF ? -1 : hexvalue(second);
        if (high < 0 || low < 0)
            break;
        bytes[count++] = static_cast<std::uint8_t>(16 * high + low);
    }
    // The last byte read comes first: "01 02 0A" gives 0A, 02, 01 and the count 3. This also holds
    // after an early stop, for the bytes read so far.
    std::reverse(bytes, bytes + count);
    return count;
}
