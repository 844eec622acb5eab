#include "report/messages.h"

#include <cstdio>
#include <wx/intl.h>

namespace {

MessageSink& currentsink()
{
    static MessageSink sink;
    return sink;
}

} // namespace

wxString tr(const wxString& text)
{
    if (wxLocale* locale = wxGetLocale())
        return locale->GetString(text);
    return text;
}

void stderrsink(const wxString& caption, const wxString& text)
{
    // The buffer may point into the string's own storage: keep the string alive.
    const wxString whole = caption + wxS(" ") + text;
    const wxScopedCharBuffer line = whole.utf8_str();
    std::fwrite(line.data(), 1, line.length(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void showmessage(const wxString& text, const wxString& caption)
{
    const MessageSink& sink = currentsink();
    if (sink)
        sink(caption, text);
    else
        stderrsink(caption, text);
}

void shownews(const wxString& message)
{
    showmessage(message, tr(wxS("News:")));
}

MessageSink setmessagesink(MessageSink sink)
{
    MessageSink previous = std::move(currentsink());
    currentsink() = std::move(sink);
    return previous;
}
