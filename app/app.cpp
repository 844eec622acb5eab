#include "app/app.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/frame.h"
#include "app/seed.h"
#include "report/messages.h"

std::unique_ptr<wxLocale> makelocale(int language)
{
    // A missing system locale is normal (a minimal machine, a language
    // without its C library data) and would otherwise pop up a log window
    // before the main window is even there.
    wxLogNull quiet;
    auto locale = std::make_unique<wxLocale>();
    locale->Init(language, wxLOCALE_LOAD_DEFAULT);
    locale->AddCatalog(wxS("quorvel"));
    return locale;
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
    return true;
}

int quorvelApp::OnExit()
{
    // The main window is gone: release the seed while the message road still
    // works, then send any later report to standard error, since no box can
    // be shown once the toolkit is shutting down.
    releaseseed();
    setmessagesink({});
    locale_.reset();
    return wxApp::OnExit();
}
