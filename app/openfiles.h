// Files from outside the window: named on the command line, handed over by
// the file manager (which names them on the command line too), or dropped on
// the main window. Each is opened by the command its kind calls for
// (files/filekind.h), one after the other, never two commands at once.
#pragma once

#include <functional>
#include <vector>

#include <wx/dnd.h>
#include <wx/string.h>
#include <wx/window.h>

// What the window does with each kind of file. An empty action is a kind the
// window cannot open yet: the user is told so, and nothing else happens.
struct FileActions {
    using OneFile = std::function<void(const wxString& path)>;

    // FILE_c3: every enciphered file of one drop (or of the command line),
    // with one key question for all of them.
    std::function<void(const std::vector<wxString>& paths)> decipher;
    OneFile rsadecipher;     // FILE_rsa, with a key set
    OneFile checksignature;  // FILE.sig
    OneFile verifysignature; // FILE.rsg

    // What the user may choose for any other file, in the order offered.
    struct Choice {
        wxString label;
        OneFile run;
    };
    std::vector<Choice> choices;
};

// The window's commands over `parent`.
FileActions windowfileactions(wxWindow* parent);

// Opens the files from outside over one window.
class FileOpener {
public:
    FileOpener(wxWindow* window, FileActions actions);
    FileOpener(const FileOpener&) = delete;
    FileOpener& operator=(const FileOpener&) = delete;

    // Takes `paths` in. They are opened once the event loop comes round
    // (not inside the drop, whose sender waits for it to end), after any
    // files taken in before them. While a file service of a menu command is
    // at work they are refused with a message.
    void open(const std::vector<wxString>& paths);

    FileActions actions;

private:
    void openwaiting();
    void openbatch(const std::vector<wxString>& paths);

    wxWindow* window_;
    std::vector<wxString> waiting_;
    bool scheduled_ = false; // openwaiting comes with the event loop
    bool busy_ = false;      // openwaiting is opening files
};

// The main window's drop target: the names of dropped files go to an opener.
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(FileOpener& opener) : opener_(opener) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
    FileOpener& opener_;
};
