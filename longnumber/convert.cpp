// Binary text, raw text and floating conversions of a longnumber, and the
// leading-bit extractors of the estimating divisions.
#include "longnumber/convert.h"

#include <cmath>

#include "report/messages.h"

bool tobinary(longnumber& n, wxString& text)
{
    recount(n, true);
    if (n.used == 0) {
        text = tr(wxS("0"));
        return true;
    }
    if (9ull * n.used > 0x7FFFull) {
        shownews(tr(wxS("number too large\nfor wxString")));
        return false;
    }
    // The three pieces are looked up once, not once per bit.
    const wxString one = tr(wxS("1"));
    const wxString zero = tr(wxS("0"));
    const wxString space = tr(wxS(" "));
    wxString out;
    out.reserve(9 * static_cast<std::size_t>(n.used));
    for (std::int32_t k = n.top; k >= 0; --k) {
        out += (n.digits[k / 8] >> (k % 8) & 1) ? one : zero;
        if (k % 8 == 0)
            out += space;
    }
    text = out;
    return true;
}

namespace {

// The digit bytes up to the first zero byte, one character per byte.
wxString bytestext(const longnumber& n)
{
    wxString out;
    for (std::uint32_t i = 0; i < n.size && n.digits[i] != 0; ++i)
        out += wxUniChar(static_cast<unsigned>(n.digits[i]));
    return out;
}

} // namespace

int totext(longnumber& n, wxString& text, std::uint8_t show)
{
    recount(n, false);
    trimnum(n);
    text.clear();
    const wxString converted = bytestext(n);
    if (show == 1)
        shownews(converted);
    text += converted;
    return 1;
}

bool fromreal(longnumber& n, long double x)
{
    if (std::isnan(x) || x < 0 || std::isinf(x))
        return false;
    if (x < 65536.0L) {
        setint(n, static_cast<std::uint32_t>(std::floor(x)));
        return true;
    }
    x = std::floor(x);
    // k base-256 digits: the smallest k with 256^k > x, from the binary
    // exponent (x = f * 2^bits with f in [1/2, 1), so x has `bits` bits).
    int bits = 0;
    std::frexp(x, &bits);
    const auto k = static_cast<std::uint32_t>((bits + 7) / 8);
    if (!resize(n, k + 1, true))
        return false;
    n.digits[k] = 0;
    // From the top digit down: b := floor(x / 256^i), every step exact, since
    // the powers of 256 are powers of two of the floating type itself.
    for (std::uint32_t i = k; i-- > 0;) {
        const long double a = std::ldexp(1.0L, static_cast<int>(8 * i));
        const long double b = std::floor(x / a);
        const auto digit = static_cast<unsigned>(std::fmod(b, 256.0L));
        n.digits[i] = static_cast<std::uint8_t>(digit);
        x -= a * static_cast<long double>(digit);
    }
    n.counted = 0;
    recount(n, false);
    return true;
}

bool toreal(longnumber& n, long double& out)
{
    trimnum(n);
    if (n.used == 0)
        return false;
    // 256^(used - 1) must be finite as a double: 128 bytes at most.
    if (n.used > 128)
        return false;
    long double a = std::ldexp(1.0L, static_cast<int>(8 * (n.used - 1)));
    long double s = a * n.digits[n.used - 1];
    for (std::uint32_t i = n.used - 1; i-- > 0;) {
        a /= 256;
        if (n.digits[i] == 0)
            continue; // adds nothing, but the bytes below still may
        const long double next = s + a * n.digits[i];
        if (next == s)
            break; // this byte, and every smaller one, is below the precision
        s = next;
    }
    out = s;
    return true;
}

double todouble(longnumber& n)
{
    trimnum(n);
    if (n.used == 0)
        return 0;
    double sum = 0;
    for (std::uint32_t i = 0; i < n.used; ++i) {
        // ldexp gives the exact power (or +inf past the range), and a zero
        // byte adds zero, never inf * 0.
        if (n.digits[i])
            sum += std::ldexp(static_cast<double>(n.digits[i]), static_cast<int>(8 * i));
    }
    shownews(tr(wxS("longnumber converted")));
    return sum;
}

namespace {

// The value of a number of at most four used bytes.
std::uint32_t smallvalue(const longnumber& n)
{
    std::uint32_t v = 0;
    for (std::uint32_t i = n.used; i > 0; --i)
        v = v << 8 | n.digits[i - 1];
    return v;
}

// The `count` top digit bytes as one number, the top byte highest.
std::uint64_t topbytes(const longnumber& n, std::uint32_t count)
{
    std::uint64_t w = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        w = w << 8 | n.digits[n.used - 1 - i];
    return w;
}

} // namespace

int lead16(longnumber& n, std::uint32_t& out)
{
    recount(n, false);
    if (n.used < 3) {
        out = smallvalue(n);
        return 0;
    }
    const std::uint64_t w = topbytes(n, 3) << (7 - n.top % 8);
    out = static_cast<std::uint32_t>(w >> 8 & 0xFFFFu);
    return n.top - 15;
}

int lead31(longnumber& n, std::uint32_t& out)
{
    recount(n, false);
    if (n.used <= 4) {
        out = smallvalue(n);
        if (out >> 31) {
            out /= 2;
            return 1;
        }
        return 0;
    }
    const std::uint64_t w = topbytes(n, 5) << (7 - n.top % 8);
    out = static_cast<std::uint32_t>(w >> 8 & 0xFFFFFFFFu) >> 1;
    return n.top - 30;
}
