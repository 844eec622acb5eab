// What the window's commands ask of the user, behind one small interface, so
// that the whole command road (choose a file, get the key, run the file
// service, report) can be driven without anyone at the screen.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

class CommandUi {
public:
    virtual ~CommandUi() = default;

    // The file to work on: the toolkit's open-file chooser, all files shown,
    // no parent. An empty text when the user cancels.
    virtual wxString choosefile();

    // The key dialog, modal over `parent`; what the user confirms ends up in
    // keybuffer, an Abort or a closed dialog leaves keybuffer alone.
    virtual void askkey(wxWindow* parent);

    // Asks "FILE exists. Replace it?" with Yes and No; true for Yes.
    virtual bool confirmreplace(const wxString& file);
};

// The interface the commands use now.
CommandUi& commandui();

// Puts `ui` in place (nullptr: the real chooser and dialog) and gives back
// the one in place before; the caller keeps ownership.
CommandUi* setcommandui(CommandUi* ui);

// The file chooser shared by the three working commands.
wxString choosefile();
