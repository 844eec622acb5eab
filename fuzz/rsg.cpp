// The ".rsg" reader of quorvel-cli verify on any bytes. Second reading: the
// text is accepted exactly when it is "rsg: ", one or more decimal digits and
// at most one line end, and then gives those digits; the number they make,
// written by the sign command's writer (writesig), reads back to its digits.
#include <cstdint>
#include <string>
#include <vector>

#include "files/signatures.h"
#include "files/digests.h"
#include "fuzz/fuzzsupport.h"
#include "numtheory/hextext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string label = "rsg: ";
    std::string digits;
    if (!fuzz::labelleddigits(text, label, parsersg, digits))
        return 0;

    // The writer drops leading zeros ("0" stays).
    fuzz::Messages messages;
    const std::size_t first = digits.find_first_not_of('0');
    const std::string value = first == std::string::npos ? "0" : digits.substr(first);
    LocalNum n(8);
    fuzz::check(fromdecimal(n, wxString::FromAscii(digits.c_str())), "the digits read are no number");
    const fuzz::Folder& dir = fuzz::folder();
    const std::string file = dir.file("sig.rsg");
    fuzz::check(writesig(wxString::FromUTF8(file), n), "writesig failed");
    std::vector<std::uint8_t> written;
    fuzz::check(fuzz::readfile(file, written), "writesig left no file");
    dir.clear();
    fuzz::check(std::string(written.begin(), written.end()) == label + value, "writesig wrote another text");
    std::string again;
    fuzz::check(parsersg(label + value, again) && again == value, "the written text does not read back");
    fuzz::check(messages.texts.empty(), "messages in the round trip");
    return 0;
}
