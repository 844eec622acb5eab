// The small dialogs of the Keys menu's commands: the new key pair's id, name
// and bits, and a passphrase, asked once or twice. Unlike the key dialog
// they keep nothing: what the user confirms is taken out by the command and
// the fields are emptied.
#pragma once

#include <cstdint>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/commands.h"
#include "files/keypair.h"
#include "files/secretbytes.h"

// Why an id or a name cannot label a key, in the user's words; empty for none.
wxString keylabeltext(KeyLabelProblem problem);

// Id, name and the number of bits (keygenminbits to keygenmaxbits, starting
// at the command line's default). Ok is taken only when the id and the name
// can label a key; otherwise it says why and stays open.
class NewKeyDialog : public wxDialog {
public:
    explicit NewKeyDialog(wxWindow* parent);

    NewKeyRequest request() const;

    // Owned by the dialog's window tree.
    wxTextCtrl* idfield = nullptr;
    wxTextCtrl* namefield = nullptr;
    wxSpinCtrl* bitsfield = nullptr;
    wxButton* okbutton = nullptr;
    wxButton* cancelbutton = nullptr;

private:
    void onok(wxCommandEvent& event);
};

// A passphrase under a prompt, in a hidden field; with `twice` a second
// hidden field asks for it again. Ok is taken only when it is not empty, at
// most 199 bytes of UTF-8 and, asked twice, the same both times; otherwise
// it says why and stays open.
class PassphraseDialog : public wxDialog {
public:
    PassphraseDialog(wxWindow* parent, const wxString& prompt, bool twice);

    // Moves the confirmed passphrase into `out` (as UTF-8) and empties the
    // fields. False when there is no memory for it.
    bool take(SecretBytes& out);

    wxStaticText* prompt = nullptr;
    wxTextCtrl* field = nullptr;
    wxTextCtrl* again = nullptr; // nullptr when asked once
    wxButton* okbutton = nullptr;
    wxButton* cancelbutton = nullptr;

private:
    void onok(wxCommandEvent& event);
};
