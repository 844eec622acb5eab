#include "report/messages.h"

#include <cstdio>
#include <mutex>
#include <wx/intl.h>

namespace {

// The process-wide sink; a thread takes a copy of it to show a message, so
// that replacing it meanwhile is safe.
std::mutex processmutex;
MessageSink& processsink()
{
    static MessageSink sink;
    return sink;
}

thread_local MessageSink threadsink;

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
    if (threadsink) {
        threadsink(caption, text);
        return;
    }
    MessageSink sink;
    {
        const std::lock_guard<std::mutex> lock(processmutex);
        sink = processsink();
    }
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
    const std::lock_guard<std::mutex> lock(processmutex);
    MessageSink previous = std::move(processsink());
    processsink() = std::move(sink);
    return previous;
}

MessageSink setthreadmessagesink(MessageSink sink)
{
    MessageSink previous = std::move(threadsink);
    threadsink = std::move(sink);
    return previous;
}

MessageSink currentmessagesink()
{
    if (threadsink)
        return threadsink;
    const std::lock_guard<std::mutex> lock(processmutex);
    return processsink();
}
