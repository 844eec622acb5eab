// Hexadecimal text and the text readers.
//
// The readers take the run of digits at the end of the text, most
// significant first. Decimal digits go in nineteen at a time: each group is
// one 64-bit value, and the number read so far is multiplied by 10^19 (or by
// 10 to the length of the first, shorter group) and the group added in one
// pass over its 64-bit limbs. Hexadecimal digits need no arithmetic at all:
// each one is a nibble of the result. Both give exactly the value of adding
// each digit times its power of the base.
#include "numtheory/hextext.h"

#include <cstdio>
#include <vector>

#include "report/messages.h"

namespace {

constexpr unsigned groupdigits = 19; // 10^19 < 2^64

int digitvalue(std::uint8_t c, unsigned base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

// x := x * m + a over the `limbs` little-endian 64-bit limbs at x; gives the
// limb that is carried out of the top.
std::uint64_t muladd(std::uint8_t* x, std::uint32_t limbs, std::uint64_t m, std::uint64_t a)
{
    unsigned __int128 carry = a;
    for (std::uint32_t j = 0; j < limbs; ++j) {
        const unsigned __int128 t = static_cast<unsigned __int128>(load64(x + 8 * j)) * m + carry;
        store64(x + 8 * j, static_cast<std::uint64_t>(t));
        carry = t >> 64;
    }
    return static_cast<std::uint64_t>(carry);
}

// Working storage of at least `bytes` bytes plus one spare limb, in whole
// limbs; false when no longnumber can be that large or there is no memory.
bool makeroom(LocalNum& acc, std::uint64_t bytes)
{
    const std::uint64_t size = (bytes / 8 + 2) * 8;
    if (size > 0xFFFFFFF0u)
        return false;
    return resize(acc, static_cast<std::uint32_t>(size), false);
}

// acc := the value of the `count` decimal digit values at d, the first most
// significant.
bool readdecimal(LocalNum& acc, const std::uint8_t* d, std::size_t count)
{
    // log_256(10) = 0.41524 < 1064 / 2560, plus room for the top limb's carry.
    if (!makeroom(acc, static_cast<std::uint64_t>(count) * 1064 / 2560 + 8))
        return false;
    std::uint64_t power[groupdigits + 1];
    power[0] = 1;
    for (unsigned i = 1; i <= groupdigits; ++i)
        power[i] = power[i - 1] * 10;

    std::uint8_t* x = acc->digits;
    std::uint32_t limbs = 0; // limbs that may be non-zero
    std::size_t i = 0;
    std::size_t group = count % groupdigits;
    if (group == 0)
        group = groupdigits;
    while (i < count) {
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < group; ++k)
            value = value * 10 + d[i + k];
        const std::uint64_t out = muladd(x, limbs, power[group], value);
        if (out != 0) // with no limbs yet, that is the group itself
            store64(x + 8 * limbs++, out);
        i += group;
        group = groupdigits;
    }
    acc->counted = 0;
    return true;
}

// acc := the value of the `count` hexadecimal digit values at d, the first
// most significant.
bool readhexdigits(LocalNum& acc, const std::uint8_t* d, std::size_t count)
{
    if (!makeroom(acc, static_cast<std::uint64_t>(count) / 2 + 8))
        return false;
    std::uint8_t* x = acc->digits;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t nibble = count - 1 - k; // power of 16 of this digit
        x[nibble / 2] = static_cast<std::uint8_t>(x[nibble / 2] | d[k] << (4 * (nibble % 2)));
    }
    acc->counted = 0;
    return true;
}

bool readtext(longnumber& n, const wxString& text, unsigned base, const char* format)
{
    if (text.empty()) {
        shownews(tr(wxS("empty string")));
        return false;
    }
    // A character counts by the low byte of its code.
    std::vector<std::uint8_t> low;
    low.reserve(text.length());
    for (const wxUniChar c : text)
        low.push_back(static_cast<std::uint8_t>(c.GetValue() & 0xFF));

    // The run of digits at the end, turned into digit values.
    const std::size_t length = low.size();
    std::size_t start = length;
    while (start > 0) {
        const int v = digitvalue(low[start - 1], base);
        if (v < 0)
            break;
        low[start - 1] = static_cast<std::uint8_t>(v);
        --start;
    }
    if (start > 0) {
        const std::size_t position = start - 1;
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, format, position);
        shownews(wxString::FromAscii(buffer));
        if (position == length - 1) {
            setint(n, 0);
            return false;
        }
    }

    LocalNum acc(8);
    const std::uint8_t* digits = low.data() + start;
    const std::size_t count = length - start;
    if (acc->size == 0 || !(base == 10 ? readdecimal(acc, digits, count) : readhexdigits(acc, digits, count)))
        return false;
    const std::uint32_t used = recount(acc, true);
    // The value with room for the word-wise operations above it.
    return frombytes(n, acc->digits, used + 8);
}

} // namespace

bool tohex(longnumber& n, wxString& out)
{
    recount(n, false);
    if (n.used == 0) {
        out = tr(wxS("0"));
        return true;
    }
    if (2 * static_cast<std::uint64_t>(n.used) > 32767) {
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

    static const char hexdigits[] = "0123456789abcdef";
    wxString text;
    text.reserve(2 * static_cast<std::size_t>(n.used));
    const std::uint8_t topbyte = n.digits[n.used - 1];
    if (topbyte >= 16)
        text += static_cast<wxChar>(hexdigits[topbyte >> 4]);
    text += static_cast<wxChar>(hexdigits[topbyte & 15]);
    for (std::uint32_t i = n.used - 1; i-- > 0;) {
        text += static_cast<wxChar>(hexdigits[n.digits[i] >> 4]);
        text += static_cast<wxChar>(hexdigits[n.digits[i] & 15]);
    }
    out = text;
    return true;
}

bool fromdecimal(longnumber& n, const wxString& text)
{
    return readtext(n, text, 10, "non_number encountered\n at position %zu");
}

bool fromhex(longnumber& n, const wxString& text)
{
    return readtext(n, text, 16, "non_hexnumber encountered\n at position %zu");
}
