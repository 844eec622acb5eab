#include "app/app.h"

#include <wx/image.h>
#include <wx/msgdlg.h>

#include "app/frame.h"
#include "app/seed.h"
#include "publickey/rsakey.h"
#include "report/messages.h"

namespace {

// The two global key records live from right after the seed number is
// created (its lifetime object has priority 200) to the end of the run, and
// go before it. OnExit releases them first, while messages can still be
// shown; this object's release then finds nothing left to do.
struct KeyLifetime {
    KeyLifetime() { createglobalkeys(); }
    ~KeyLifetime() { releaseglobalkeys(); }
};
__attribute__((init_priority(201))) KeyLifetime keylifetime;

} // namespace

void boxsink(const wxString& caption, const wxString& text)
{
    wxMessageBox(text, caption, wxOK | wxCENTRE);
}

bool quorvelApp::OnInit()
{
    locale_ = makelocale();
    setmessagesink(boxsink);
    wxInitAllImageHandlers();
    quorvelFrame* frame = new quorvelFrame(nullptr, -1);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int quorvelApp::OnExit()
{
    // The main window is gone: release the seed while the message road still
    // works, then send any later report to standard error, since no box can
    // be shown once the toolkit is shutting down. The key records go first,
    // in the reverse order of their making.
    releaseglobalkeys();
    releaseseed();
    setmessagesink({});
    locale_.reset();
    return wxApp::OnExit();
}
