#include "app/frame.h"

#include "app/appicon.h"
#include "app/keycommands.h"
#include "app/longwork.h"
#include "app/openfiles.h"
#include "app/seed.h"
#include "report/messages.h"

wxBEGIN_EVENT_TABLE(quorvelFrame, wxFrame)
wxEND_EVENT_TABLE()

wxString buildinfo(buildinfoformat form)
{
    wxString info = wxS("wxWidgets 2.8.10");
    if (form == buildinfoformat::longform)
        info << wxS("-Linux") << wxS("-Unicode build");
    return info;
}

const wchar_t aboutbody[] = wxTRANSLATE(L"\nSymmetrical Encryption and Hashing Algorithm "
                                        L"\n \"vambing zorls\""
                                        L"\n written by the quorvel developers"
                                        L"\nversion 1_6,"
                                        L"\n Kiel, build 03//18//2011");

quorvelFrame::quorvelFrame(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, wxS("id"));
    SetIcons(appicons());

    wxMenuBar* menubar = new wxMenuBar();

    wxMenu* filemenu = new wxMenu();
    filemenu->Append(new wxMenuItem(filemenu, ID_MENUQUIT, tr(wxS("Quit\tAlt-F4")), tr(wxS("Quit the application")),
                                    wxITEM_NORMAL));
    menubar->Append(filemenu, tr(wxS("&File")));

    symmmenu = new wxMenu();
    hashitem = new wxMenuItem(symmmenu, ID_MENUHASH, tr(wxS("hashing zorls")), wxEmptyString, wxITEM_NORMAL);
    symmmenu->Append(hashitem);
    encipheritem = new wxMenuItem(symmmenu, ID_MENUENCIPHER, tr(wxS("encipher")), wxEmptyString, wxITEM_NORMAL);
    symmmenu->Append(encipheritem);
    decipheritem = new wxMenuItem(symmmenu, ID_MENUDECIPHER, tr(wxS("decipher")), wxEmptyString, wxITEM_NORMAL);
    symmmenu->Append(decipheritem);
    symmmenu->Append(ID_MENUCHECKSIG, tr(wxS("Check signature file...")),
                     tr(wxS("Check a file against its signature file (FILE.sig)")));
    symmmenu->Append(ID_MENUHIDENAME, tr(wxS("Hide file name...")),
                     tr(wxS("Rename a file to its name enciphered under a passphrase")));
    symmmenu->Append(ID_MENUREVEALNAME, tr(wxS("Reveal file name...")),
                     tr(wxS("Give a file with a hidden name its name back")));
    menubar->Append(symmmenu, tr(wxS("Zorls_symm_algorithm")));

    wxMenu* keysmenu = new wxMenu();
    keysmenu->Append(ID_MENUNEWKEYPAIR, tr(wxS("New key pair...")),
                     tr(wxS("Make a key pair: a public key and a key set")));
    keysmenu->Append(ID_MENURSAENCIPHER, tr(wxS("Encipher for a key holder...")),
                     tr(wxS("Encipher a file for the holder of a key (FILE_rsa)")));
    keysmenu->Append(ID_MENURSADECIPHER, tr(wxS("Decipher with my key set...")),
                     tr(wxS("Decipher a file enciphered for your key (FILE_rsa)")));
    keysmenu->Append(ID_MENUSIGN, tr(wxS("Sign...")), tr(wxS("Sign a file with your key set (FILE.rsg)")));
    keysmenu->Append(ID_MENUVERIFY, tr(wxS("Verify signature...")),
                     tr(wxS("Verify a signature (FILE.rsg) with the signer's key")));
    menubar->Append(keysmenu, tr(wxS("Keys")));

    wxMenu* helpmenu = new wxMenu();
    helpmenu->Append(new wxMenuItem(helpmenu, ID_MENUABOUT, tr(wxS("About\tF1")),
                                    tr(wxS("Show info about this application")), wxITEM_NORMAL));
    menubar->Append(helpmenu, tr(wxS("Help")));

    SetMenuBar(menubar);

    statusbar = new wxStatusBar(this, ID_STATUSBAR1, 0, wxS("ID_STATUSBAR1"));
    const int widths[1] = {-1};
    const int styles[1] = {wxSB_NORMAL};
    statusbar->SetFieldsCount(1, widths);
    statusbar->SetStatusStyles(1, styles);
    SetStatusBar(statusbar);

    // Keep the client area at the size the default frame size gave it. Left
    // alone, wxGTK defers the first show until a window manager reports its
    // decorations and then shrinks the window to keep the outer size; GTK
    // meanwhile lays the frame out at its 2x1 placeholder size, where the
    // menu bar cannot fit its titles ("Gtk-CRITICAL ...
    // gtk_distribute_natural_allocation"). A client size set by the program
    // turns that deferral off: the same menus and status bar, the same
    // 400x250 as without a window manager, the decorations outside it.
    SetClientSize(GetClientSize());

    Bind(wxEVT_MENU, &quorvelFrame::onquit, this, ID_MENUQUIT);
    Bind(wxEVT_MENU, &quorvelFrame::onhash, this, ID_MENUHASH);
    Bind(wxEVT_MENU, &quorvelFrame::onencipher, this, ID_MENUENCIPHER);
    Bind(wxEVT_MENU, &quorvelFrame::ondecipher, this, ID_MENUDECIPHER);
    Bind(wxEVT_MENU, &quorvelFrame::onabout, this, ID_MENUABOUT);
    Bind(wxEVT_CLOSE_WINDOW, &quorvelFrame::onclose, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { newkeypair(this); }, ID_MENUNEWKEYPAIR);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { rsaencipherfile(this); }, ID_MENURSAENCIPHER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { rsadecipherfile(this); }, ID_MENURSADECIPHER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { signfile(this); }, ID_MENUSIGN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { verifysignature(this); }, ID_MENUVERIFY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { checksignature(this); }, ID_MENUCHECKSIG);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { hidefilename(this); }, ID_MENUHIDENAME);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { revealfilename(this); }, ID_MENUREVEALNAME);

    // Files dropped anywhere on the window.
    opener = std::make_unique<FileOpener>(this, windowfileactions(this));
    SetDropTarget(new FileDrop(*opener));

    loadseed();
}

quorvelFrame::~quorvelFrame() = default;

void quorvelFrame::openfiles(const std::vector<wxString>& paths)
{
    opener->open(paths);
}

void quorvelFrame::onquit(wxCommandEvent&)
{
    // The same road as Alt-F4 and the close box: a close request that the
    // toolkit turns into destroying the frame, which ends the program.
    Close();
}

void quorvelFrame::onclose(wxCloseEvent& event)
{
    // The running command is still inside one of this window's handlers.
    if (workrunning() && event.CanVeto()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void quorvelFrame::onabout(wxCommandEvent&)
{
    showmessage(buildinfo(buildinfoformat::longform) + tr(wxString(aboutbody)), tr(wxS("about program:")));
}
