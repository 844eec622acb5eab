// Byte-wise addition, subtraction and single-unit steps on longnumber.
#include "longnumber/bytearith.h"

#include <cstring>
#include <limits>

#include "report/messages.h"

namespace {

constexpr std::uint32_t maxsize = std::numeric_limits<std::uint32_t>::max();

} // namespace

int addnum(longnumber& x, longnumber& y)
{
    recount(y, false);
    recount(x, false);

    // Keep a zero byte above both operands, so that the final carry always
    // lands inside the storage.
    if (x.used == x.size) {
        if (x.size > maxsize - 2 || !resize(x, x.size + 2, true)) {
            shownews(tr(wxS("resize-error 1 in addnum")));
            return -1;
        }
    }
    if (y.used >= x.size) {
        if (y.used > maxsize - 2 || !resize(x, y.used + 2, true)) {
            shownews(tr(wxS("resize-error 2in addnum")));
            return -1;
        }
    }

    // x and y may be one record: every byte is read before it is written.
    std::uint8_t* xd = x.digits;
    const std::uint8_t* yd = y.digits;
    unsigned carry = 0;
    for (std::uint32_t i = 0; i < y.used; ++i) {
        const unsigned s = xd[i] + yd[i] + carry;
        xd[i] = static_cast<std::uint8_t>(s);
        carry = s >> 8;
    }

    int result = 0;
    if (carry) {
        std::uint32_t i = y.used;
        while (i < x.size) {
            xd[i] = static_cast<std::uint8_t>(xd[i] + 1);
            if (xd[i] != 0)
                break;
            ++i;
        }
        if (i == x.size) {
            shownews(tr(wxS("overflow in add\n care for carry!")));
            result = 1;
        }
    }
    x.counted = 0;
    return result;
}

bool addbyte(std::uint8_t value, std::uint8_t* bytes, std::uint32_t pos, std::uint32_t length)
{
    if (value == 0)
        return true;
    if (pos >= length) {
        shownews(tr(wxS("ERROR in sqeeze")));
        return false;
    }
    unsigned s = bytes[pos] + value;
    bytes[pos] = static_cast<std::uint8_t>(s);
    while (s > 0xFF) {
        ++pos;
        if (pos >= length) {
            shownews(tr(wxS("ERROR in sqeeze")));
            return false;
        }
        s = bytes[pos] + 1u;
        bytes[pos] = static_cast<std::uint8_t>(s);
    }
    return true;
}

bool increment(longnumber& n, std::uint32_t pos)
{
    recount(n, false);
    if (n.size == 0 || !n.digits)
        return false;
    // A unit that does not fit must not leave a wrapped value behind with
    // bookkeeping that still describes the old one: refuse it before any
    // byte changes.
    std::uint32_t i = pos;
    while (i < n.size && n.digits[i] == 0xFF)
        ++i;
    if (i >= n.size) {
        shownews(tr(wxS("ERROR in sqeeze")));
        return false;
    }
    if (!addbyte(1, n.digits, pos, n.size))
        return false;
    n.counted = 0;
    return true;
}

bool decrement(longnumber& n, std::uint32_t pos)
{
    recount(n, false);
    if (n.used == 0 || pos > n.used - 1)
        return false;
    for (std::uint32_t i = pos; i < n.size; ++i) {
        if (n.digits[i] != 0) {
            n.digits[i] = static_cast<std::uint8_t>(n.digits[i] - 1);
            if (i == n.used - 1)
                n.counted = 0;
            return true;
        }
        n.digits[i] = 0xFF;
    }
    shownews(tr(wxS("decrementERROR")));
    return false;
}

bool subtrbytes(longnumber& x, longnumber& y)
{
    const int c = comparenum(x, y);
    if (c == 0) {
        if (x.used)
            std::memset(x.digits, 0, x.used);
        x.counted = 0;
        return true;
    }
    if (c < 0)
        return false;

    // From the low end up with one running borrow: each byte is visited once,
    // and since x > y the borrow is paid off at or below x's top byte.
    std::uint8_t* xd = x.digits;
    const std::uint8_t* yd = y.digits;
    unsigned borrow = 0;
    std::uint32_t i = 0;
    for (; i < y.used; ++i) {
        const unsigned sub = yd[i] + borrow;
        borrow = xd[i] < sub ? 1 : 0;
        xd[i] = static_cast<std::uint8_t>(xd[i] + (borrow << 8) - sub);
    }
    for (; borrow && i < x.size; ++i) {
        borrow = xd[i] == 0 ? 1 : 0;
        xd[i] = static_cast<std::uint8_t>(xd[i] - 1);
    }
    x.counted = 0;
    if (borrow) {
        shownews(tr(wxS("ERROR c")));
        return false;
    }
    return true;
}

int cheapmod(longnumber& x, longnumber& m)
{
    const int c = comparenum(x, m);
    if (c == 0) {
        zeronum(x);
        return 1;
    }
    if (c < 0)
        return 0;
    if (subtrnum(x, m)) {
        recount(x, false);
        return 1;
    }
    shownews(tr(wxS("cheapmod_alarm!")));
    return 0;
}

int overnum(longnumber& x, longnumber& y, longnumber& out)
{
    const std::int32_t a = bitcounting(y);
    const std::int32_t b = bitcounting(x);
    if (a == b) {
        setint(out, 0);
        return 0;
    }
    if (b < a) {
        setint(out, 0);
        shownews(tr(wxS("wrong use of overnum")));
        return -1;
    }
    copynum(out, x);
    shiftnum(out, -(a + 1));
    return b - a;
}
