// The question about a weak passphrase and the generated passphrase, and
// the real dialogs behind their CommandUi methods.
#include "app/strength.h"

#include <string.h>
#include <string>
#include <vector>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/commands.h"
#include "passphrase/generate.h"
#include "passphrase/strength.h"
#include "report/messages.h"

namespace {

// One above the toolkit's own range of ids, so it cannot equal wxID_YES or wxID_NO when the answer
// is told apart by id.
constexpr int generateid = wxID_HIGHEST + 1;
// Used both for the draw and for its strength. The message in passphraseaccepted spells the number
// out as "Six words", so the two change together.
constexpr std::size_t generatedwords = 6;

// A button that ends the dialog with its id, shown modally or not.
void endswith(wxDialog* dialog, wxButton* button)
{
    // Read once here and captured by value, so the handler needs only the dialog pointer and this
    // number.
    const int id = button->GetId();
    button->Bind(wxEVT_BUTTON, [dialog, id](wxCommandEvent&) {
        if (dialog->IsModal())
            dialog->EndModal(id);
        else {
            // EndModal may be called only while a modal loop runs. Otherwise the answer is left in
            // the return code and the window is hidden, not destroyed, so its owner can still read
            // it.
            dialog->SetReturnCode(id);
            dialog->Hide();
        }
    });
}

// The sign `art` and `text` beside it (with `extra` below), over `buttons`.
void layout(wxDialog* dialog, const wxArtID& art, wxStaticText* text, wxWindow* extra, wxSizer* buttons)
{
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(dialog, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)), 0,
             wxALL, 10);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    // Wrapped before the sizers measure anything, since the fit below takes the label's size as it
    // then is.
    text->Wrap(420);
    column->Add(text, 0, wxTOP | wxRIGHT, 10);
    if (extra)
        column->Add(extra, 0, wxEXPAND | wxTOP | wxRIGHT, 10);
    row->Add(column, 1, wxEXPAND);
    wxBoxSizer* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(row, 1, wxEXPAND);
    whole->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    // Fitted first, because centring depends on the final size.
    dialog->SetSizerAndFit(whole);
    dialog->CentreOnParent();
}

} // namespace

WeakPassphraseDialog::WeakPassphraseDialog(wxWindow* parent, const wxString& time)
    : wxDialog(parent, wxID_ANY, tr(wxS("Weak passphrase")))
{
    wxStaticText* text =
        new wxStaticText(this, wxID_ANY,
                         tr(wxS("This passphrase could be guessed in about ")) + time + tr(wxS(". Use it anyway?")) +
                             wxS("\n\n") +
                             tr(wxS("One machine tries that many guesses against a file enciphered under it. "
                                    "Generate... shows a passphrase that holds.")));
    // The order of creation is also the order in which Tab visits the buttons.
    generatebutton = new wxButton(this, generateid, tr(wxS("&Generate...")));
    nobutton = new wxButton(this, wxID_NO, tr(wxS("&No")));
    yesbutton = new wxButton(this, wxID_YES, tr(wxS("&Yes")));
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(generatebutton, 0, wxRIGHT, 30);
    buttons->Add(nobutton, 0, wxRIGHT, 6);
    buttons->Add(yesbutton);
    for (wxButton* b : {generatebutton, nobutton, yesbutton})
        endswith(this, b);
    // Enter, pressed out of habit, and Escape keep the file from being
    // written under a passphrase that does not hold.
    nobutton->SetDefault();
    // Escape and the window's close box act as a press of No, and so end in the same handler as
    // the button.
    SetEscapeId(wxID_NO);
    // Holds the refusal from the start, for a dialog shown without a modal loop and read before
    // any button is pressed.
    SetReturnCode(wxID_NO);
    layout(this, wxART_WARNING, text, nullptr, buttons);
    nobutton->SetFocus();
}

GeneratedPassphraseDialog::GeneratedPassphraseDialog(wxWindow* parent, const wxString& passphrase,
                                                     const wxString& strength)
    : wxDialog(parent, wxID_ANY, tr(wxS("Generated passphrase")))
{
    wxStaticText* text = new wxStaticText(
        this, wxID_ANY,
        strength + wxS("\n\n") +
            tr(wxS("Copy it and keep it where nobody else can read it; then run the command again and give it. "
                   "Nothing was written.")));
    passphrasefield = new wxTextCtrl(this, wxID_ANY, passphrase, wxDefaultPosition, wxSize(420, -1), wxTE_READONLY);
    copybutton = new wxButton(this, wxID_COPY, tr(wxS("&Copy")));
    closebutton = new wxButton(this, wxID_CLOSE, tr(wxS("Close")));
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(copybutton, 0, wxRIGHT, 6);
    buttons->Add(closebutton);
    // Not given to endswith: copying leaves the dialog open, and only Close ends it.
    copybutton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(passphrasefield->GetValue()));
            wxTheClipboard->Close();
        }
    });
    endswith(this, closebutton);
    SetEscapeId(wxID_CLOSE);
    closebutton->SetDefault();
    layout(this, wxART_INFORMATION, text, passphrasefield, buttons);
    passphrasefield->SetFocus();
    // With the focus and the whole text selected, the keyboard's copy command works at once.
    passphrasefield->SelectAll();
}

GeneratedPassphraseDialog::~GeneratedPassphraseDialog()
{
    // The child controls still exist here, as the base class destroys them later. ChangeValue,
    // unlike SetValue, sends no text event.
    passphrasefield->ChangeValue(wxString());
}

WeakPassphraseAnswer CommandUi::confirmweakpassphrase(wxWindow* parent, const wxString& time)
{
    WeakPassphraseDialog dialog(parent, time);
    const int answer = dialog.ShowModal();
    // Anything but the two named ids counts as a refusal, so an unexpected return code cannot let
    // the command go on.
    return answer == wxID_YES ? WeakPassphraseAnswer::use
           : answer == generateid ? WeakPassphraseAnswer::generate
                                  : WeakPassphraseAnswer::refuse;
}

void CommandUi::showgeneratedpassphrase(wxWindow* parent, const wxString& passphrase, const wxString& strength)
{
    GeneratedPassphraseDialog dialog(parent, passphrase, strength);
    dialog.ShowModal();
}

bool passphraseaccepted(wxWindow* parent, const std::uint8_t* passphrase, std::size_t size)
{
    const PassphraseStrength strength = estimatestrength(passphrase, size);
    if (!strength.weak())
        return true;
    switch (commandui().confirmweakpassphrase(parent, guessingtime(strength.seconds))) {
    case WeakPassphraseAnswer::use: return true;
    case WeakPassphraseAnswer::refuse: return false;
    // Leaves the switch for the drawing below, which returns false on every path.
    case WeakPassphraseAnswer::generate: break;
    }
    const std::vector<std::string>* words = nullptr;
    wxString problem;
    std::string drawn;
    // The words are drawn only once the list has loaded. drawwords is given no `problem` to fill,
    // so an empty one is taken to mean that the random source failed.
    if (!shippedwordlist(words, problem) || !drawwords(*words, generatedwords, drawn)) {
        showmessage(problem.empty() ? tr(wxS("the system's random source failed; no passphrase made")) : problem,
                    tr(wxS("Message:")));
        return false;
    }
    // Reckoned from the number of draws and the length of the list, not by running
    // estimatestrength over the text.
    const PassphraseStrength made = strengthofbits(drawnbits(generatedwords, words->size()));
    const wxString about = tr(wxS("Six words drawn at random: one machine would need ")) +
                           guessingtime(made.seconds) + tr(wxS(" to try them all."));
    wxString shown = wxString::FromUTF8(drawn);
    // Comes after the copy into `shown`, which needs these bytes. Unlike a plain memset, this call
    // is not dropped by the compiler as a dead store.
    explicit_bzero(drawn.data(), drawn.size());
    commandui().showgeneratedpassphrase(parent, shown, about);
    shown.clear();
    return false;
}
