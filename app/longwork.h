// Long file work off the event thread: a command hands its file service call
// to runwork, which runs it on a worker thread under a progress window when
// the input is large, so that the window keeps repainting and the user can
// stop it, and right here when it is small.
//
// The worker never touches a window. The service's progress goes to an
// observer (files/progress.h) that the event thread reads; Cancel makes that
// observer answer false, so the service stops, writes nothing and says
// nothing more. A message the service shows on the worker (shownews and the
// others) is handed to the event thread and shown there through the sink
// that was in place, and the worker waits until it has been dismissed: the
// messages come in the same order and at the same points of the work as when
// the service runs on the event thread.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>
#include <wx/window.h>

// Inputs of more than this many bytes go to a worker thread: 1 MiB.
inline constexpr std::uint64_t defaultlongfile = 1024 * 1024;

// The size now in use, and a way to change it (tests lower it, so that the
// worker road can be seen on small files); gives back the size before.
std::uint64_t longfilesize();
std::uint64_t setlongfilesize(std::uint64_t bytes);

// True while runwork has a service running on the worker thread.
bool workrunning();

// Runs `work`, a file service call reading `input` (a file-system name), and
// gives back its result. When `input` is a regular file of more than
// longfilesize() bytes, `work` runs on a worker thread while the event loop
// goes on under commandui()'s progress window, headed `title` and `text`,
// over `parent`; runwork returns when the work has ended. Otherwise (small,
// missing or not a regular file) `work` runs on the calling thread as it is.
// An exception that leaves `work` leaves runwork, after the worker ended.
bool runwork(wxWindow* parent, const wxString& title, const wxString& text, const char* input,
             const std::function<bool()>& work);

// The same for work that has no input to measure and may take long whatever
// it is given (a key search): `work` always runs on the worker thread under
// the progress window. It reports how far it got to the thread's progress
// observer (files/progress.h) and stops when that answers false.
bool runlongwork(wxWindow* parent, const wxString& title, const wxString& text, const std::function<bool()>& work);
