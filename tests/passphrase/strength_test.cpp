// The strength estimate and the guessing times it is told in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/init.h>

#include "passphrase/generate.h"
#include "passphrase/strength.h"

namespace {

// Passes the bytes with their length, so the estimate does not hang on a terminator.
PassphraseStrength of(const std::string& text)
{
    return estimatestrength(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Strength, WeakPassphrasesAreToldFromStrongOnes)
{
    struct Case {
        const char* passphrase;
        bool weak;
    };
    // Both sides of the verdict are needed: an estimate that called everything weak, or nothing,
    // would fail here.
    const Case cases[] = {
        {"", true},
        {"a", true},
        {"password", true},
        {"password123", true},
        {"anna1990", true},      // a name and a year
        {"19900304", true},      // a date
        {"1990-03-04", true},
        {"qwertyuiop", true},    // a keyboard walk
        {"asdfgh", true},
        {"ilovemydog", true},    // common words
        {"zzzzzzzzzzzzzzzz", true},
        {"violin tundra gravel oxidize", false},
        {"ti3fuAuZRErD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(of(c.passphrase).weak(), c.weak) << c.passphrase << ": " << of(c.passphrase).bits << " bits";
}

// The estimate sees only the text, not how it was drawn. By the count of choices four words have
// about 51.7 bits and six about 77.5, and none of the 400 samples may be judged weak.
TEST(Strength, GeneratedPassphrasesOfFourAndSixWordsHold)
{
    wxInitializer toolkit;
    const std::vector<std::string>* words = nullptr;
    wxString problem;
    ASSERT_TRUE(shippedwordlist(words, problem)) << problem;
    for (std::size_t count : {4u, 6u}) {
        for (int i = 0; i < 200; ++i) {
            std::string pass;
            ASSERT_TRUE(drawwords(*words, count, pass));
            EXPECT_FALSE(of(pass).weak()) << pass << ": " << of(pass).bits << " bits";
        }
    }
}

TEST(Strength, OnlyTheGivenBytesAreEstimated)
{
    // No terminator is needed, and what follows the bytes does not count.
    const std::string longer = "anna1990 violin tundra gravel oxidize";
    // The 8 is the length of "anna1990"; the buffer goes on with a blank and four more words,
    // which must not raise the result.
    const PassphraseStrength part = estimatestrength(reinterpret_cast<const std::uint8_t*>(longer.data()), 8);
    EXPECT_DOUBLE_EQ(part.bits, of("anna1990").bits);
    EXPECT_LT(part.bits, of(longer).bits);
}

TEST(Strength, TheThresholdIsAYearOfOneMachine)
{
    // The bits whose number of guesses takes exactly the threshold time: 2^yearbits =
    // guessespersecond * weakbelowseconds. The checks stay 0.01 bits to either side, so rounding
    // at the exact limit can't decide them.
    const double yearbits = std::log2(guessespersecond * weakbelowseconds);
    EXPECT_TRUE(strengthofbits(yearbits - 0.01).weak());
    EXPECT_FALSE(strengthofbits(yearbits + 0.01).weak());
    // Ten bits are 2^10 = 1024 guesses, divided by the rate.
    EXPECT_DOUBLE_EQ(strengthofbits(10).seconds, 1024 / guessespersecond);
    EXPECT_EQ(strengthofbits(-3).bits, 0); // nothing is less than one guess
}

TEST(Strength, GuessingTimesInWords)
{
    // A year is 365.25 days, so one second less than a year still reads as 365 days.
    constexpr double minute = 60, hour = 3600, day = 86400, year = 365.25 * day;
    struct Case {
        double seconds;
        const char* said;
    };
    // Amounts are cut off, not rounded: 119 seconds are "1 minute" and 4.5 million years "4
    // million". Zero is still told as one second. From 1e15 years on the text is the same for
    // every value here, infinity included.
    const Case cases[] = {
        {0, "1 second"},
        {1.9, "1 second"},
        {2, "2 seconds"},
        {59.9, "59 seconds"},
        {minute, "1 minute"},
        {2 * minute - 1, "1 minute"},
        {2 * minute, "2 minutes"},
        {hour, "1 hour"},
        {23.9 * hour, "23 hours"},
        {day, "1 day"},
        {year - 1, "365 days"},
        {year, "1 year"},
        {999.9 * year, "999 years"},
        {1e3 * year, "1 thousand years"},
        {4.5e6 * year, "4 million years"},
        {2.4e10 * year, "24 billion years"},
        {7e14 * year, "700 trillion years"},
        {1e15 * year, "over a thousand trillion years"},
        {INFINITY, "over a thousand trillion years"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guessingtime(c.seconds), wxString::FromUTF8(c.said)) << c.seconds;
}

} // namespace
