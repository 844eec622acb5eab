// The question about a weak passphrase, asked where a passphrase makes
// something new: after the key dialog of encipher, and after the new
// passphrase of a new key pair and of hiding a name. Deciphering never asks.
//
// The estimate is the one quorvel-cli warns with (passphrase/strength.h):
// a passphrase that one machine guesses in under a year is questioned, a
// stronger one never. "Generate..." shows six random words to copy and
// ends the command, which is then run again under them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/textctrl.h>

// Whether the command may go on under the `size` bytes of `passphrase`:
// true for a strong one without a question, else the user's answer (Yes);
// No and Generate... give false, and nothing is written.
bool passphraseaccepted(wxWindow* parent, const std::uint8_t* passphrase, std::size_t size);

// The question, as CommandUi::confirmweakpassphrase shows it.
class WeakPassphraseDialog : public wxDialog {
public:
    WeakPassphraseDialog(wxWindow* parent, const wxString& time);

    wxButton* yesbutton = nullptr;
    wxButton* nobutton = nullptr;
    wxButton* generatebutton = nullptr;
};

// The generated passphrase, as CommandUi::showgeneratedpassphrase shows it:
// in a read-only field, selected, with a button that copies it.
class GeneratedPassphraseDialog : public wxDialog {
public:
    GeneratedPassphraseDialog(wxWindow* parent, const wxString& passphrase, const wxString& strength);
    ~GeneratedPassphraseDialog() override;

    wxTextCtrl* passphrasefield = nullptr;
    wxButton* copybutton = nullptr;
    wxButton* closebutton = nullptr;
};
