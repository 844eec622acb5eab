#include <gtest/gtest.h>

#include "app/app.h"
#include "app/guitest.h"
#include "app/seed.h"
#include "publickey/rsakey.h"
#include "support/recording_sink.h"

// One test, so that it sees the records as static construction left them.
// The window program's application file holds their lifetime; this program
// links it as the window program does, through the message box sink.
TEST(GlobalKeys, DefaultRecordsFromStaticConstructionOn)
{
    // Through a volatile, so that no optimiser can fold the comparison away
    // and drop the reference that links the application's file.
    void (*volatile linked)(const wxString&, const wxString&) = &boxsink;
    ASSERT_NE(linked, nullptr);
    ASSERT_EQ(seednum.size, 8u) << "the seed number is there before them";
    for (int which : {0, 1}) {
        const rsakey* key = globalkey(which);
        ASSERT_NE(key, nullptr) << which;
        EXPECT_EQ(key->state, 0);
        EXPECT_EQ(key->blosiz, 0u);
        EXPECT_EQ(key->id, wxS("default"));
        EXPECT_EQ(key->name, wxS("Jon Doe"));
        EXPECT_EQ(key->n.used, 0u);
    }
    EXPECT_NE(globalkey(0), globalkey(1));

    // Released once, as the program's exit does; a second release (the
    // lifetime object's at the very end) finds nothing and says nothing.
    RecordingSink sink;
    releaseglobalkeys();
    EXPECT_EQ(globalkey(0), nullptr);
    EXPECT_EQ(globalkey(1), nullptr);
    releaseglobalkeys();
    EXPECT_TRUE(sink.messages.empty());
}
