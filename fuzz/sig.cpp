// The ".sig" reader of quorvel-cli check on any bytes. Second reading: the
// text is accepted exactly when it is the label, one or more decimal digits
// and at most one line end, and then gives those digits; what it gives is
// read back the same from the text the hash command would write.
#include <cstdint>
#include <string>

#include "files/signatures.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string label = "hashing_zorls_65: ";
    std::string digits;
    if (!fuzz::labelleddigits(text, label, parsesignature, digits))
        return 0;
    std::string again;
    fuzz::check(parsesignature(label + digits, again) && again == digits, "the digits do not read back");
    return 0;
}
