#include "numtheory/decimal.h"

#include <vector>

#include "longnumber/limbs.h"

#include "report/messages.h"

namespace {

// The largest power of ten in a limb: nineteen digits per short division.
constexpr limbs::limb nineteendigits = 10000000000000000000ull;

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
    if (n.used == 0) {
        // A zero whose count took in zero bytes on top (as feistelnum leaves
        // its block): the one digit of zero.
        out = wxS("0");
        return true;
    }

    // The digits come from the value's limbs in the thread's scratch,
    // nineteen at a time by a short division by 10^19, written from the
    // end of a character buffer toward its front, so that the text needs no
    // reversal and is made in one piece.
    const std::size_t count = (n.used + 7) / 8;
    limbs::limb* w = limbs::scratch(0, count + 1);
    std::size_t top = limbs::load(w, n);
    const std::size_t most = static_cast<std::size_t>(n.used * 2.40824) + 40;
    thread_local std::vector<wchar_t> buffer;
    if (buffer.size() < most)
        buffer.resize(most);
    wchar_t* end = buffer.data() + most;
    wchar_t* at = end;
    while (top > 0) {
        limbs::limb chunk = limbs::divrem_1(w, w, top, nineteendigits);
        top = limbs::normalized(w, top);
        // All nineteen digits but in the last chunk, which stops at its top.
        for (int i = 0; i < 19 && (top > 0 || chunk != 0); ++i) {
            *--at = static_cast<wchar_t>(L'0' + chunk % 10);
            chunk /= 10;
        }
    }
    out.assign(at, static_cast<std::size_t>(end - at));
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
