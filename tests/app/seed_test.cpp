#include <cstdint>

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include "app/frame.h"
#include "app/seed.h"
#include "app/guitest.h"
#include "support/recording_sink.h"

// One test, so that it sees the seed as static construction left it: this
// program builds no main window before.
TEST(Seed, ZeroUntilTheMainWindowLoadsTheDefaultText)
{
    ASSERT_EQ(seednum.size, 8u) << "created before main with 8 bytes";
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(seednum.digits[i], 0);

    RecordingSink sink;
    wxWeakRef<quorvelFrame> frame = new quorvelFrame(nullptr, -1);
    ASSERT_EQ(seednum.size, 65u);
    for (std::uint32_t i = 0; i < 65; ++i)
        EXPECT_EQ(seednum.digits[i], static_cast<std::uint8_t>(defaultseedtext[i] & 0xFF)) << "byte " << i;
    frame->Destroy();
    settle();

    // Released once; a second release is no double free and no message.
    releaseseed();
    EXPECT_EQ(seednum.size, 0u);
    releaseseed();
    EXPECT_TRUE(sink.messages.empty());
}
