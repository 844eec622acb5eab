// A message sink for tests: records every caption and text in order and never
// blocks. Installed for its own lifetime.
#pragma once

#include <string>
#include <vector>

#include "report/messages.h"

struct RecordedMessage {
    std::string caption; // UTF-8
    std::string text;    // UTF-8
    bool operator==(const RecordedMessage&) const = default;
};

// The messages expected from a run of shownews calls: each text under "News:".
inline std::vector<RecordedMessage> newsonly(const std::vector<std::string>& texts)
{
    std::vector<RecordedMessage> out;
    for (const auto& t : texts)
        out.push_back({"News:", t});
    return out;
}

class RecordingSink {
public:
    RecordingSink()
        : scope_([this](const wxString& caption, const wxString& text) {
              messages.push_back({caption.utf8_string(), text.utf8_string()});
          })
    {
    }

    std::vector<RecordedMessage> messages;

    // The texts alone, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(m.text);
        return out;
    }

    void clear() { messages.clear(); }

private:
    ScopedMessageSink scope_;
};
