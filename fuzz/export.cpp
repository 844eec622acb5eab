// The ".r_exp" reader (parseexport) on any bytes. Oracle: a text it accepts
// is, but for one line end, exactly what exporttext writes for the fields it
// read, and that text reads back to the same fields; a text it refuses
// leaves the fields as they were. It never shows a message.
#include <cstdint>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/textreader.h"
#include "publickey/keyexport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::Messages messages;
    wxString id = wxS("id before"), name = wxS("name before");
    LocalNum e(8), n(8);
    setint(e, 3);
    setint(n, 55);
    const bool ok = parseexport(text, id, name, e, n);
    fuzz::check(messages.texts.empty(), "the reader showed a message");
    if (!ok) {
        fuzz::check(id == wxS("id before") && name == wxS("name before") && fuzz::valueof(e) == 3 &&
                        fuzz::valueof(n) == 55,
                    "a refusal changed the fields");
        return 0;
    }
    const mpz_class ev = fuzz::valueof(e), nv = fuzz::valueof(n);
    const std::string written = exporttext(id, name, e, n);
    fuzz::check(written == text || written + "\n" == text || written + "\r\n" == text,
                "the text accepted is not what exporttext writes for its fields");
    wxString id2, name2;
    LocalNum e2(8), n2(8);
    fuzz::check(parseexport(written, id2, name2, e2, n2), "exporttext's text is refused");
    fuzz::check(id2 == id && name2 == name && fuzz::valueof(e2) == ev && fuzz::valueof(n2) == nv,
                "exporttext's text reads back to other fields");
    fuzz::check(messages.texts.empty(), "messages in the round trip");
    return 0;
}
