// The application object of the window program and what it sets up before
// the main window exists: the locale with quorvel's message catalogue, and
// the message sink that shows every report in a modal box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>

#include "report/catalogue.h"

class quorvelApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    // The translations that `tr` looks up; kept until the event loop has
    // ended, so that every text shown while the program runs can use them.
    std::unique_ptr<wxLocale> locale_;
};

// The files named on the command line (bytes, as given), for the main window
// to open once it is shown. Set before the toolkit starts.
void setstartfiles(std::vector<std::string> files);

// The window program's message sink: a modal box with an OK button, centred,
// without parent window.
void boxsink(const wxString& caption, const wxString& text);
