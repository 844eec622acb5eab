// The ".sig" reader of quorvel-cli check on any bytes. Second reading: the
// text is accepted exactly when it is the label, one or more decimal digits
// and at most one line end, and then gives those digits; what it gives is
// read back the same from the text the hash command would write.
#include <cstdint>
#include <string>

#include "cli/sigtext.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string label = "hashing_zorls_65: ";
    std::string body = text;
    if (body.ends_with("\r\n"))
        body.resize(body.size() - 2);
    else if (body.ends_with('\n'))
        body.resize(body.size() - 1);
    const bool form = body.starts_with(label) && body.size() > label.size() &&
                      body.find_first_not_of("0123456789", label.size()) == std::string::npos;

    fuzz::Messages messages;
    std::string digits = "untouched";
    const bool ok = parsesignature(text, digits);
    fuzz::check(ok == form, "accepted a text that is not a signature, or refused one that is");
    fuzz::check(messages.texts.empty(), "the reader showed a message");
    if (!ok) {
        fuzz::check(digits == "untouched", "a refusal changed the digits");
        return 0;
    }
    fuzz::check(digits == body.substr(label.size()), "not the digits behind the label");
    std::string again;
    fuzz::check(parsesignature(label + digits, again) && again == digits, "the digits do not read back");
    return 0;
}
