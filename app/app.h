// The application object of the window program and what it sets up before
// the main window exists: the locale with quorvel's message catalogue, and
// the message sink that shows every report in a modal box.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>

class quorvelApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    // The translations that `tr` looks up; kept until the event loop has
    // ended, so that every text shown while the program runs can use them.
    std::unique_ptr<wxLocale> locale_;
};

// A locale for `language` (the user's own by default) with the catalogue
// "quorvel" added. When no catalogue for that language is installed, every
// text stays exactly as written. It becomes the current locale for as long as
// it lives. Problems setting the C library's locale are not reported: the
// program works the same without one.
std::unique_ptr<wxLocale> makelocale(int language = wxLANGUAGE_DEFAULT);

// The window program's message sink: a modal box with an OK button, centred,
// without parent window.
void boxsink(const wxString& caption, const wxString& text);
