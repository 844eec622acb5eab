// The seed number below the window: its loading, and the bytes of the
// system's random source mixed into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "longnumber/seed.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

namespace {

// Copies the whole storage, `size` bytes rather than `used`, so comparisons also cover zero bytes
// above the value.
std::vector<std::uint8_t> digitsof(const longnumber& n) { return {n.digits, n.digits + n.size}; }

} // namespace

TEST(Seed, LoadsTheDefaultTextAndTakesSystemRandomnessBelowItsTopByte)
{
    RecordingSink sink;
    // Holds only before the first loadseed() in this process, which leaves the shared seednum at
    // 65 bytes.
    ASSERT_EQ(seednum.size, 8u) << "zero from static construction on";
    ASSERT_TRUE(loadseed());
    ASSERT_EQ(seednum.size, 65u);
    for (std::uint32_t i = 0; i < 65; ++i)
        ASSERT_EQ(seednum.digits[i], static_cast<std::uint8_t>(defaultseedtext[i] & 0xFF)) << i;
    // Copied out because mixing changes seednum in place.
    const std::vector<std::uint8_t> loaded = digitsof(seednum);

    ASSERT_TRUE(mixsystemrandom(seednum));
    const std::vector<std::uint8_t> first = digitsof(seednum);
    EXPECT_EQ(first.size(), 65u);
    EXPECT_EQ(first[64], loaded[64]) << "the top used byte stays";
    EXPECT_NE(first, loaded);
    EXPECT_TRUE(gmpbridge::bookkeepingexact(seednum));
    EXPECT_EQ(seednum.used, 65u);

    // The same starting value mixes to something else every time.
    ASSERT_TRUE(loadseed());
    // Without the reload just above, this would mix the already mixed bytes, and a difference from
    // `first` would say nothing about the random source.
    ASSERT_TRUE(mixsystemrandom(seednum));
    EXPECT_NE(digitsof(seednum), first);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Seed, ANumberOfFewerThanTwoUsedBytesIsLeftAlone)
{
    // Zero has no used byte, 1 and 255 have one; 255 is the largest value still refused.
    for (std::uint32_t value : {0u, 1u, 255u}) {
        LocalNum n;
        setint(n, value);
        const std::vector<std::uint8_t> before = digitsof(n);
        EXPECT_FALSE(mixsystemrandom(n)) << value;
        EXPECT_EQ(digitsof(n), before) << value;
    }
    LocalNum two;
    // Stored as 00 01, the smallest value with two used bytes. Byte 0 goes unchecked, since a
    // random result may be anything, even zero.
    setint(two, 0x0100);
    EXPECT_TRUE(mixsystemrandom(two));
    EXPECT_EQ(two->digits[1], 1) << "only the byte below the top one takes random bits";
    EXPECT_EQ(two->used, 2u);
}
