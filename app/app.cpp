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

std::vector<std::string> startfiles;

} // namespace

void setstartfiles(std::vector<std::string> files)
{
    startfiles = std::move(files);
}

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
    // The window names files in UTF-8, as the commands hand them on; a name
    // that is not UTF-8 is shown byte for byte among those it cannot open.
    std::vector<wxString> files;
    for (const std::string& file : startfiles) {
        const wxString name = wxString::FromUTF8(file);
        files.push_back(name.empty() ? wxString::From8BitData(file.data(), file.size()) : name);
    }
    frame->openfiles(files);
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
