/*
 * Peels off one line end, then the label, and accepts the rest only if it is all digits: "rsg:
 * 42\n" gives "42", while "rsg: 42\n\n" fails on the second line end.
 */
#include "cli/rsgtext.h"

#include "report/messages.h"

bool parsersg(const std::string& text, std::string& digits)
{
    std::string body = text;
    // "\r\n" is tried first; otherwise the '\r' would stay and fail the digit test.
    if (body.ends_with("\r\n"))
        body.resize(body.size() - 2);
    else if (body.ends_with('\n'))
        body.resize(body.size() - 1);
    const std::string plain = "rsg: ";
    const std::string translated = tr(wxS("rsg: ")).utf8_string();
    std::size_t start = std::string::npos;
    for (const std::string& label : {translated, plain}) {
        if (body.starts_with(label)) {
            start = label.size();
            break;
        }
    }
    if (start == std::string::npos || start == body.size() ||
        body.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    digits = body.substr(start);
    return true;
}
