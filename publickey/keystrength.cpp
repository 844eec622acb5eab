/*
 * Judges a public key from the stored digits of its modulus and exponent alone; the helpers take
 * const numbers and treat absent digits as zero, so nothing is trimmed or recounted first.
 */
#include "publickey/keystrength.h"

#include <bit>

#include "report/messages.h"

namespace {

// The digit at `i`, zero beyond the storage.
std::uint8_t digitat(const longnumber& x, std::uint32_t i)
{
    return i < x.size && x.digits ? x.digits[i] : 0;
}

std::uint64_t bitsof(const longnumber& x)
{
    // Skips zero bytes on top, so untrimmed storage does not count: 65537, digits 01 00 01, gives
    // 8 * 2 + 1 = 17.
    for (std::uint32_t i = x.size; i-- > 0;)
        if (digitat(x, i) != 0)
            return 8 * std::uint64_t{i} + static_cast<std::uint64_t>(std::bit_width(digitat(x, i)));
    return 0;
}

bool odd(const longnumber& x)
{
    return (digitat(x, 0) & 1) != 0;
}

bool isone(const longnumber& x)
{
    // One is the sole value with a bit length of 1; zero gives 0.
    return bitsof(x) == 1;
}

bool below(const longnumber& a, const longnumber& b)
{
    // Starts at the longer storage, so numbers of unequal size compare by value.
    for (std::uint32_t i = a.size > b.size ? a.size : b.size; i-- > 0;) {
        if (digitat(a, i) != digitat(b, i))
            return digitat(a, i) < digitat(b, i);
    }
    return false;
}

} // namespace

wxString keyweakness(const rsakey& key)
{
    const std::uint64_t bits = bitsof(key.n);
    if (bits < usablekeybits)
        return tr(wxS("modulus of ")) + wxString::Format(wxS("%llu"), static_cast<unsigned long long>(bits)) + tr(wxS(" bits, fewer than ")) +
               wxString::Format(wxS("%u"), usablekeybits);
    if (!odd(key.n))
        return tr(wxS("even modulus"));
    if (isone(key.e))
        return tr(wxS("exponent 1"));
    if (!odd(key.e))
        return tr(wxS("even exponent"));
    // Equal numbers are not below each other, so e = n is refused too.
    if (!below(key.e, key.n))
        return tr(wxS("exponent not below the modulus"));
    return {};
}
