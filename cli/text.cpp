/*
 * Puts values into translated sentences and fetches the system's error texts in the user's
 * language. fill makes one pass over the text and appends arguments straight to the result, so a
 * '%' in a file name is never looked at again.
 */
#include "cli/text.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <vector>

std::string fill(const wxString& translated, std::initializer_list<std::string> args)
{
    const std::string text = translated.utf8_string();
    const std::vector<std::string> values(args);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t at = i + 1, index = next;
        if (text[at] >= '1' && text[at] <= '9') {
            std::size_t n = 0, digits = at;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
                n = n * 10 + static_cast<std::size_t>(text[digits++] - '0');
            if (digits < text.size() && text[digits] == '$') {
                // "%2$s" gives index 1. Digits without a '$' behind them leave index and at alone,
                // and the '%' is then copied as it stands.
                index = n - 1;
                at = digits + 1;
            }
        }
        if (at < text.size() && text[at] == 's') {
            if (index < values.size())
                out += values[index];
            // A numbered piece that was due next counts as used: in "%1$s %s" the second
            // placeholder takes the second argument. An index beyond the arguments adds nothing.
            if (index == next)
                ++next;
            i = at;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string systemerror(int errnum)
{
    // The messages' category of the user's locale alone, made once; where
    // the system has no such locale the reasons stay in English.
    static const locale_t messages = [] {
        locale_t made = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
        return made ? made : newlocale(LC_MESSAGES_MASK, "C", static_cast<locale_t>(0));
    }();
    // Plain strerror serves only if neither locale could be made.
    return messages ? strerror_l(errnum, messages) : std::strerror(errnum);
}
