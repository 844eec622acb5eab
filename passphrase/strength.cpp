/*
 * Turns bits into a guessing time and that time into words. A drawn passphrase can go straight to
 * strengthofbits with its known bits, while a typed one goes through estimatestrength, which gets
 * the bits from zxcvbn and ends in the same function. guessingtime then words the seconds.
 */
#include "passphrase/strength.h"

#include <cmath>
#include <cstring>

#include <zxcvbn.h>

#include "files/secretbytes.h"
#include "report/messages.h"

PassphraseStrength strengthofbits(double bits)
{
    PassphraseStrength s;
    // The comparison is false for NaN as well, so that too becomes 0.
    s.bits = bits > 0 ? bits : 0;
    // 40 bits are about 1.1e12 guesses, or 3.8 million seconds, which guessingtime words as "43
    // days".
    s.seconds = std::exp2(s.bits) / guessespersecond;
    return s;
}

PassphraseStrength estimatestrength(const std::uint8_t* passphrase, std::size_t size)
{
    if (size == 0)
        return strengthofbits(0);
    // zxcvbn wants a terminated text; the copy is wiped afterwards.
    SecretBytes text;
    // Without the copy the answer is 0 bits, so the passphrase counts as weak.
    if (!text.assign(size + 1))
        return strengthofbits(0);
    std::memcpy(text.data(), passphrase, size);
    const double bits = ZxcvbnMatch(reinterpret_cast<const char*>(text.data()), nullptr, nullptr);
    return strengthofbits(bits);
}

wxString guessingtime(double seconds)
{
    if (!(seconds >= 2))
        return tr(wxS("1 second"));
    struct Unit {
        double seconds;
        const wxChar* one;
        const wxChar* many;
    };
    constexpr double year = 365.25 * 24 * 3600;
    // wxTRANSLATE only marks the texts; tr looks them up at each return. The rows must ascend,
    // since the loop below keeps the last one reached.
    static const Unit units[] = {
        {1, wxTRANSLATE(wxS("1 second")), wxTRANSLATE(wxS(" seconds"))},
        {60, wxTRANSLATE(wxS("1 minute")), wxTRANSLATE(wxS(" minutes"))},
        {3600, wxTRANSLATE(wxS("1 hour")), wxTRANSLATE(wxS(" hours"))},
        {24 * 3600, wxTRANSLATE(wxS("1 day")), wxTRANSLATE(wxS(" days"))},
        {year, wxTRANSLATE(wxS("1 year")), wxTRANSLATE(wxS(" years"))},
        {1e3 * year, wxTRANSLATE(wxS("1 thousand years")), wxTRANSLATE(wxS(" thousand years"))},
        {1e6 * year, wxTRANSLATE(wxS("1 million years")), wxTRANSLATE(wxS(" million years"))},
        {1e9 * year, wxTRANSLATE(wxS("1 billion years")), wxTRANSLATE(wxS(" billion years"))},
        {1e12 * year, wxTRANSLATE(wxS("1 trillion years")), wxTRANSLATE(wxS(" trillion years"))},
    };
    // The largest unit that the time reaches; past a thousand of the last
    // one, no more counting.
    const Unit* unit = &units[0];
    for (const Unit& u : units)
        if (seconds >= u.seconds)
            unit = &u;
    // 200 seconds reach the minute but not the hour: floor(200 / 60) = 3, "3 minutes".
    const double count = std::floor(seconds / unit->seconds);
    if (unit == &units[std::size(units) - 1] && count >= 1000)
        return tr(wxS("over a thousand trillion years"));
    if (count < 2)
        return tr(unit->one);
    return wxString::Format(wxS("%.0f"), count) + tr(unit->many);
}
