// What the targets of fromdecimal and fromhex share: the input as a text,
// GMP as the referee for the digits at its end, the messages and results the
// readers promise, and the round trip through the writer of the same base.
#pragma once

#include <gmpxx.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

#include "fuzz/fuzzsupport.h"
#include "numtheory/decimal.h"
#include "numtheory/hextext.h"

namespace fuzz {

// The input as a text: UTF-8 when it is valid UTF-8 (so that characters
// above 255 occur), one character per byte otherwise.
inline wxString textof(const std::uint8_t* data, std::size_t size)
{
    const wxString utf8 = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    if (!utf8.empty() || size == 0)
        return utf8;
    wxString latin;
    for (std::size_t i = 0; i < size; ++i)
        latin += static_cast<wxChar>(data[i]);
    return latin;
}

inline int digitof(std::uint8_t c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline mpz_class valueof(const longnumber& n)
{
    mpz_class z;
    if (n.size && n.digits)
        mpz_import(z.get_mpz_t(), n.size, -1, 1, 0, 0, n.digits);
    return z;
}

// used, top and counted as the digits say.
inline bool exactbookkeeping(const longnumber& n)
{
    std::uint32_t used = n.size;
    while (used > 0 && n.digits[used - 1] == 0)
        --used;
    const std::int32_t top = used == 0 ? -1 : static_cast<std::int32_t>(8 * used - 1) - std::countl_zero(n.digits[used - 1]);
    return n.counted && n.used == used && n.top == top;
}

inline void runtextreader(const std::uint8_t* data, std::size_t size, int base)
{
    const wxString text = textof(data, size);
    auto reader = base == 10 ? fromdecimal : fromhex;
    auto writer = base == 10 ? todecimal : tohex;
    const char* format = base == 10 ? "non_number encountered\n at position %zu" : "non_hexnumber encountered\n at position %zu";

    // The digits at the end, by the low byte of each character.
    std::string digits;
    std::size_t start = text.length();
    while (start > 0) {
        const std::uint8_t low = static_cast<std::uint8_t>(text[start - 1].GetValue() & 0xFF);
        if (digitof(low, base) < 0)
            break;
        digits.insert(digits.begin(), static_cast<char>(low));
        --start;
    }

    LocalNum n(8);
    setint(n, 0x5eed);
    Messages messages;
    const bool ok = reader(n, text);
    if (text.empty()) {
        check(!ok && valueof(n) == 0x5eed, "an empty text changed the number");
        check(messages.texts == std::vector<std::string>{"empty string"}, "an empty text without its message");
        return;
    }
    std::vector<std::string> said;
    if (start > 0) {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, format, start - 1);
        said.push_back(buffer);
    }
    check(messages.texts == said, "not the message of the rightmost other character");
    if (digits.empty()) {
        check(!ok && valueof(n) == 0, "no digits at the end, but not zero and false");
        return;
    }
    check(ok, "digits at the end, but false");
    const mpz_class expected(digits, base);
    check(valueof(n) == expected, "not the value GMP reads");
    check(exactbookkeeping(n) && n->size == n->used + 8, "the value read has not its bookkeeping");

    // Round trip: the writer gives the digits without leading zeros, the
    // reader reads them back to the same value (for every value a text can
    // hold).
    if (n->used > (base == 10 ? decimalmaxbytes : hexmaxbytes))
        return;
    wxString out;
    check(writer(n, out), "the value read cannot be written");
    std::string canonical = expected.get_str(base);
    check(out.utf8_string() == canonical, "the writer's text is not GMP's");
    LocalNum again(8);
    check(reader(again, out) && valueof(again) == expected, "the writer's text does not read back");
    check(messages.texts == said, "messages in the round trip");
}

} // namespace fuzz
