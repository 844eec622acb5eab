#include <gtest/gtest.h>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::holds;

TEST(Longnumber, InitnumGivesZeroWithExactBookkeeping)
{
    RecordingSink sink;
    LocalNum n(8);
    EXPECT_EQ(n->size, 8u);
    EXPECT_TRUE(holds(n, 0));
    EXPECT_TRUE(sink.messages.empty());
}
