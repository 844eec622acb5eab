// The number file reader (lonufil_read) on any bytes as a number file.
// Second reading: the value is the bytes, least significant first (GMP
// imports them), with the bookkeeping of a trimmed number; an empty file
// leaves the value as it was, after resize's one warning. Written again with
// lonufil, the number gives its digit bytes and one zero byte, which is the
// file itself exactly when that was in this one form, and reads back to the
// same value. The file read is never changed.
#include <cstdint>
#include <string>
#include <vector>

#include "files/numberfile.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/textreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string file = dir.file("number.bin"), again = dir.file("again.bin");
    fuzz::writefile(file, data, size);

    mpz_class expected;
    mpz_import(expected.get_mpz_t(), size, -1, 1, 0, 0, data);
    fuzz::Messages messages;
    LocalNum n(8);
    setint(n, 0x5eed);
    fuzz::check(lonufil_read(n, wxString::FromUTF8(file)), "a regular file was not read");
    if (size == 0) {
        fuzz::check(messages.texts == std::vector<std::string>{"warning: longnum of length 0 \ndoes not make sense!"},
                    "an empty file without resize's warning");
        expected = 0x5eed;
    } else {
        fuzz::check(messages.texts.empty(), "a message for a file that was read");
    }
    fuzz::check(fuzz::valueof(n) == expected, "not the value of the bytes");
    fuzz::check(fuzz::exactbookkeeping(n) && n->size == n->used + 1, "the value read has not its bookkeeping");

    std::vector<std::uint8_t> bytes;
    fuzz::check(fuzz::readfile(file, bytes) && bytes == std::vector<std::uint8_t>(data, data + size),
                "the file read was changed");

    // Written again: the digits and one zero byte.
    std::vector<std::uint8_t> form(n->digits, n->digits + n->used);
    form.push_back(0);
    fuzz::check(lonufil(n, wxString::FromUTF8(again)), "lonufil failed");
    fuzz::check(fuzz::readfile(again, bytes) && bytes == form, "lonufil did not write the digits and one zero");
    const bool canonical = size > 0 && data[size - 1] == 0 && (size == 1 || data[size - 2] != 0);
    fuzz::check(canonical == (form == std::vector<std::uint8_t>(data, data + size)),
                "a file in the written form is not written back the same, or another one is");
    LocalNum back(8);
    fuzz::check(lonufil_read(back, wxString::FromUTF8(again)) && fuzz::valueof(back) == expected,
                "the written file does not read back");
    fuzz::check(messages.texts.size() == (size == 0 ? 1u : 0u), "messages in the round trip");
    dir.clear();
    return 0;
}
