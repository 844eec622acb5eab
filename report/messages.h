// Every text the user sees goes through here: the translation lookup `tr`,
// `shownews` for errors and warnings of every layer, and `showmessage` for a
// text under a caption of the caller's choosing ("Message:", "RED ALERT:", ...).
//
// Showing is done by a replaceable sink. The window installs one that opens a
// modal message box, the tests install one that records, the command-line
// program one that writes to standard error. Until one is installed, messages
// go to standard error, so no library caller can ever block on a box.
//
// There are two levels: the process-wide sink (setmessagesink), which every
// thread uses, and a sink installed for a scope on one thread
// (ScopedMessageSink), which that thread uses instead while it lasts. So
// several threads can each run a service with their own sink, and their
// messages never mix.
#pragma once

#include <functional>
#include <wx/string.h>
#include <wx/translation.h>

// The caption and the text, both already translated.
using MessageSink = std::function<void(const wxString& caption, const wxString& text)>;

// The translation of `text` in the current locale's default catalogue, or the
// text itself when there is no locale or no translation.
//
// The catalogue template po/quorvel.pot (the build target `pot`) is made by
// xgettext from the texts written as the argument of `tr`. A text that
// reaches `tr` through a variable, a table or a helper's parameter is marked
// where it is written with wxTRANSLATE, which leaves it as it is, so that it
// is found there too.
wxString tr(const wxString& text);

// Shows `text` under `caption`; both are shown as given (callers pass their
// fixed pieces through `tr` first).
void showmessage(const wxString& text, const wxString& caption);

// Shows `message` under the caption "News:" (translated).
void shownews(const wxString& message);

// Installs `sink` as the process-wide sink and gives back the one it
// replaces. An empty sink restores the standard-error default. A thread's own
// sink (below), while installed, still comes first for that thread.
MessageSink setmessagesink(MessageSink sink);

// Installs `sink` for the calling thread only and gives back the thread's
// previous one. An empty sink lets the thread use the process-wide sink again.
MessageSink setthreadmessagesink(MessageSink sink);

// The sink that the calling thread would show a message through now: its own
// if one is installed, else a copy of the process-wide one (empty: standard
// error). For handing this thread's way of showing to another thread.
MessageSink currentmessagesink();

// The sink that writes "caption text" and a line end to standard error.
void stderrsink(const wxString& caption, const wxString& text);

// Installs a sink for the calling thread for the lifetime of the object and
// puts the thread's previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink) : previous_(setthreadmessagesink(std::move(sink))) {}
    ~ScopedMessageSink() { setthreadmessagesink(std::move(previous_)); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink previous_;
};
