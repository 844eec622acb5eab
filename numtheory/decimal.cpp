#include "numtheory/decimal.h"

#include "report/messages.h"

namespace {

constexpr std::uint32_t ninedigits = 1000000000u;

// w := w div 10^9 over the little-endian 32-bit words 0..top; gives w mod 10^9.
std::uint32_t divideninedigits(std::uint8_t* words, std::uint32_t top)
{
    std::uint64_t rest = 0;
    for (std::uint32_t j = top + 1; j-- > 0;) {
        const std::uint64_t part = (rest << 32) | loadword(words + 4 * j);
        storeword(words + 4 * j, static_cast<std::uint32_t>(part / ninedigits));
        rest = part % ninedigits;
    }
    return static_cast<std::uint32_t>(rest);
}

} // namespace

bool todecimal(longnumber& n, wxString& out)
{
    recount(n, false);
    if (n.used == 0) {
        out = tr(wxS("0"));
        return true;
    }
    // log10(256) to five places.
    if (static_cast<double>(n.used) * 2.40824 > 32767.0) {
        shownews(tr(wxS("number too large\nfor wxString")));
        return false;
    }
    trimnum(n);

    // The digits come from a working copy, nine at a time by a short
    // division of its words by 10^9: one pass per nine digits instead of a
    // full binary long division per digit keeps large values fast.
    LocalNum w(8);
    if (!copynum(w, n) || !wordroom(w))
        return false;
    std::uint32_t top = w->used / 4; // highest word that may be non-zero
    wxString text;
    text.reserve(static_cast<std::size_t>(n.used * 2.40824) + 10);
    for (;;) {
        std::uint32_t chunk = divideninedigits(w->digits, top);
        while (top > 0 && loadword(w->digits + 4 * top) == 0)
            --top;
        const bool last = top == 0 && loadword(w->digits) == 0;
        // Least significant digit first; the last chunk without leading zeros.
        for (int i = 0; i < 9 && (!last || chunk != 0); ++i) {
            text += static_cast<wxChar>(wxT('0') + chunk % 10);
            chunk /= 10;
        }
        if (last)
            break;
    }
    revstr(text);
    out = text;
    return true;
}

void revstr(wxString& text)
{
    const std::size_t length = text.length();
    for (std::size_t i = 0; i < length / 2; ++i) {
        const wxUniChar low = text[i];
        text[i] = text[length - 1 - i];
        text[length - 1 - i] = low;
    }
}
