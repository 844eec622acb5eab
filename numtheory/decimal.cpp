#include "numtheory/decimal.h"

#include "report/messages.h"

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
    LocalNum w(8);
    LocalNum ten(8);
    LocalNum r(8);
    copynum(w, n);
    setint(ten, 10);
    wxString text;
    text.reserve(static_cast<std::size_t>(n.used * 2.40824) + 2);
    do {
        // A failed division would leave w as it is and never end.
        if (divnum_qqq(w, ten, r) < 0)
            return false;
        text += static_cast<wxChar>(wxT('0') + r->digits[0]);
        recount(w, false);
    } while (w->used != 0);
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
