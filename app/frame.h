// The main window: the menus "&File", "Zorls_symm_algorithm", "Keys" and
// "Help", a status bar with one field for the menus' help texts, and nothing
// else.
#pragma once

#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/string.h>

class FileOpener;

enum class buildinfoformat { shortform, longform };

// "wxWidgets 2.8.10", followed in the long form by "-Linux-Unicode build".
// Not translated.
wxString buildinfo(buildinfoformat form);

// The About body as written (before translation): it starts with a line
// break, so that it follows the long build information on a line of its own.
extern const wchar_t aboutbody[];

class quorvelFrame : public wxFrame {
public:
    quorvelFrame(wxWindow* parent, wxWindowID id = -1);
    ~quorvelFrame() override;

    // Taken from wxNewId before main, in this order, and kept for the run.
    static const wxWindowID ID_MENUQUIT;
    static const wxWindowID ID_MENUHASH;
    static const wxWindowID ID_MENUENCIPHER;
    static const wxWindowID ID_MENUDECIPHER;
    static const wxWindowID ID_MENUABOUT;
    static const wxWindowID ID_STATUSBAR1;

    // The commands beside the three (app/keycommands.h): the Keys menu's,
    // then those added to the second menu. Taken after the key dialog's.
    static const wxWindowID ID_MENUNEWKEYPAIR;
    static const wxWindowID ID_MENURSAENCIPHER;
    static const wxWindowID ID_MENURSADECIPHER;
    static const wxWindowID ID_MENUSIGN;
    static const wxWindowID ID_MENUVERIFY;
    static const wxWindowID ID_MENUCHECKSIG;
    static const wxWindowID ID_MENUHIDENAME;
    static const wxWindowID ID_MENUREVEALNAME;

    // Opens files from outside the window (the command line, the file
    // manager) as if they had been dropped on it: each by the command its
    // kind calls for, once the event loop comes round.
    void openfiles(const std::vector<wxString>& paths);

private:
    void onquit(wxCommandEvent& event);
    void onhash(wxCommandEvent& event);
    void onencipher(wxCommandEvent& event);
    void ondecipher(wxCommandEvent& event);
    void onabout(wxCommandEvent& event);
    // Refuses to close while a file service runs on its worker thread (its
    // progress window's Cancel ends it first); otherwise closes as ever.
    void onclose(wxCloseEvent& event);

    // Owned by the window tree once attached.
    wxMenuItem* encipheritem = nullptr;
    wxMenu* symmmenu = nullptr;
    wxMenuItem* hashitem = nullptr;
    wxStatusBar* statusbar = nullptr;
    wxMenuItem* decipheritem = nullptr;

    // Opens the files dropped on the window (its drop target) and those
    // handed to openfiles.
    std::unique_ptr<FileOpener> opener;

    // Empty: every handler is connected in the constructor.
    wxDECLARE_EVENT_TABLE();
};
