#include <gtest/gtest.h>

#include "support/recording_sink.h"

TEST(Messages, TrWithoutLocaleKeepsTextByteForByte)
{
    const wxString text = wxString::FromUTF8("warning!!\n File is too small!!\npatching necessary \n ");
    EXPECT_EQ(tr(text), text);
}

TEST(Messages, ShownewsAndShowmessageReachTheSinkInOrder)
{
    RecordingSink sink;
    shownews(wxS("resize error"));
    showmessage(wxS("enciphered"), wxS("Message:"));
    const std::vector<RecordedMessage> expected = {
        {"News:", "resize error"},
        {"Message:", "enciphered"},
    };
    EXPECT_EQ(sink.messages, expected);
}

TEST(Messages, ScopedSinksNestAndRestore)
{
    RecordingSink outer;
    {
        RecordingSink inner;
        shownews(wxS("inner"));
        EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
    }
    shownews(wxS("outer"));
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}
