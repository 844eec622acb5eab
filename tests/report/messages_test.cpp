/*
 * Checks where text ends up. Without a locale, translation returns its input, and a message goes
 * to the calling thread's innermost scoped sink, or to the process-wide sink if that thread has
 * none. Scoped sinks are undone by scope end, while the process-wide one must be put back by hand.
 */
#include <gtest/gtest.h>

#include <thread>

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
    // Records hold the caption first, the reverse of showmessage's arguments; shownews supplies
    // "News:" itself.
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
    // Exact equality also proves that the inner message was not passed on to the outer sink.
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}

TEST(Messages, AScopedSinkServesItsOwnThreadOnlyAndOthersUseTheProcessWideOne)
{
    std::vector<std::string> processwide;
    const MessageSink previous = setmessagesink([&](const wxString&, const wxString& text) {
        processwide.push_back(text.utf8_string());
    });
    RecordingSink mine;
    std::vector<std::string> theirs;
    std::thread other([&] {
        shownews(wxS("from a thread without its own sink"));
        const ScopedMessageSink own([&](const wxString&, const wxString& text) { theirs.push_back(text.utf8_string()); });
        shownews(wxS("from a thread with its own sink"));
    });
    // Both vectors are filled by the other thread without a lock, so they may be read only after
    // the join.
    other.join();
    shownews(wxS("from the test's thread"));
    // The installed lambda refers to the local processwide and must not outlive it.
    setmessagesink(previous);

    EXPECT_EQ(mine.texts(), std::vector<std::string>{"from the test's thread"});
    EXPECT_EQ(theirs, std::vector<std::string>{"from a thread with its own sink"});
    EXPECT_EQ(processwide, std::vector<std::string>{"from a thread without its own sink"});
}
