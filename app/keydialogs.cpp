// The Keys menu's dialogs, and the real choosers and dialogs behind the
// CommandUi methods that those commands use.
#include "app/keydialogs.h"

#include <cstring>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

#include "app/keydialog.h"
#include "files/keypair.h"
#include "publickey/keygen.h"
#include "report/messages.h"

namespace {

// The buttons of both dialogs, in the order the platform wants them.
wxSizer* okcancel(wxDialog* dialog, wxButton*& ok, wxButton*& cancel)
{
    // The standard ids matter: each dialog binds its own onok to wxID_OK, while wxID_CANCEL is
    // left to wxDialog, which closes with that code.
    ok = new wxButton(dialog, wxID_OK, tr(wxS("Ok")));
    cancel = new wxButton(dialog, wxID_CANCEL, tr(wxS("Cancel")));
    ok->SetDefault();
    // This sizer recognises the buttons by their ids and places them in Realize, so Realize has to
    // follow both AddButton calls.
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(ok);
    buttons->AddButton(cancel);
    buttons->Realize();
    return buttons;
}

void say(const wxString& text)
{
    showmessage(text, tr(wxS("Message:")));
}

// The field's text as UTF-8, wiped when it goes.
class Utf8Field {
public:
    // GetValue returns a temporary string, so the bytes are kept in an owning buffer that outlives
    // this initialiser.
    explicit Utf8Field(const wxTextCtrl* field) : bytes_(field->GetValue().utf8_str()) {}
    // explicit_bzero is used because a compiler may drop a plain memset on memory that is about to
    // be freed.
    ~Utf8Field() { explicit_bzero(bytes_.data(), bytes_.length()); }
    // wxCharBuffer copies share one counted block, so destroying a copy of this object would wipe
    // the bytes under the other one.
    Utf8Field(const Utf8Field&) = delete;
    Utf8Field& operator=(const Utf8Field&) = delete;

    const char* data() const { return bytes_.data(); }
    // Bytes, not characters, and without the ending zero: "é" counts as 2.
    std::size_t size() const { return bytes_.length(); }
    bool operator==(const Utf8Field& other) const
    {
        // The sizes are compared first, so memcmp never reads past the shorter buffer.
        return size() == other.size() && std::memcmp(data(), other.data(), size()) == 0;
    }

private:
    wxCharBuffer bytes_;
};

} // namespace

NewKeyDialog::NewKeyDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, tr(wxS("New key pair")))
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    wxStaticText* about = new wxStaticText(
        this, wxID_ANY,
        tr(wxS("The id names the two key files: ID.r_exp, the public key to hand out, and ID.r_key_c3, the "
               "key set, kept under a passphrase.")));
    about->Wrap(400); // in any language, as wide as the fields below
    column->Add(about, 0, wxALL, 10);

    // Two columns and as many rows as needed: cells fill left to right in the order of the Add
    // calls, so each label must be added just before its field. Spare width goes to the second
    // column.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 6, 10);
    grid->AddGrowableCol(1);
    idfield = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, -1));
    namefield = new wxTextCtrl(this, wxID_ANY);
    bitsfield = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                               static_cast<int>(keygenminbits), static_cast<int>(keygenmaxbits),
                               static_cast<int>(keygendefaultbits));
    // The arrows go from one usual size to the next; any count in between
    // may be typed.
    bitsfield->SetIncrement(1024);
    const int labelflags = wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT;
    grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("Id:"))), 0, labelflags);
    grid->Add(idfield, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("Name:"))), 0, labelflags);
    grid->Add(namefield, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("Bits:"))), 0, labelflags);
    grid->Add(bitsfield, 0);
    // An empty first cell, which puts the hint in the second column, under the bits field.
    grid->AddSpacer(0);
    // The range is written out in this text apart from the limits given to bitsfield, so a change
    // to one needs the other.
    grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("from 1024 to 8192; a longer key takes longer to make"))));
    column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(okcancel(this, okbutton, cancelbutton), 0, wxEXPAND | wxALL, 10);

    // Fitting measures the children, so it comes after everything is added and the text above is
    // wrapped.
    SetSizerAndFit(column);
    idfield->SetFocus();
    // onok does not call Skip, so wxDialog's own handling of Ok, which would close the dialog,
    // does not run. That is what lets a refused entry keep it open.
    Bind(wxEVT_BUTTON, &NewKeyDialog::onok, this, wxID_OK);
}

// Reads the fields as they are at the moment of the call, untrimmed. asknewkey calls it after the
// dialog has closed, which works because the controls live as long as the dialog object.
NewKeyRequest NewKeyDialog::request() const
{
    return {idfield->GetValue(), namefield->GetValue(), static_cast<std::uint32_t>(bitsfield->GetValue())};
}

// Only the id and the name are checked; the bits are bounded by the spin control. A problem
// returns before EndDialog, so the dialog stays up with the typed text intact.
void NewKeyDialog::onok(wxCommandEvent&)
{
    const NewKeyRequest asked = request();
    const KeyLabelProblem problem = keylabelproblem(asked.id.utf8_string(), asked.name.utf8_string());
    if (problem != KeyLabelProblem::none) {
        say(keylabeltext(problem));
        return;
    }
    SetReturnCode(wxID_OK); // shown without a modal loop, EndDialog only hides it
    EndDialog(wxID_OK);
}

wxString keylabeltext(KeyLabelProblem problem)
{
    // There is no default label, so a compiler that checks enum switches can point out a new
    // problem without a text. none leaves the switch for the empty string below.
    switch (problem) {
    case KeyLabelProblem::id:
        return tr(wxS("the id must be a plain file name: not empty, no '/', \n no control characters, not '.' "
                      "or '..'"));
    case KeyLabelProblem::name:
        return tr(wxS("the name must be text without control characters"));
    case KeyLabelProblem::inseparable:
        return tr(wxS("the id and the name cannot be stored apart in a key file \n (is \"  Name: \" in them?)"));
    case KeyLabelProblem::none:
        break;
    }
    return {};
}

PassphraseDialog::PassphraseDialog(wxWindow* parent, const wxString& prompttext, bool twice)
    : wxDialog(parent, wxID_ANY, tr(wxS("Passphrase")))
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    prompt = new wxStaticText(this, wxID_ANY, prompttext);
    column->Add(prompt, 0, wxALL, 10);

    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 6, 10);
    grid->AddGrowableCol(1);
    // Hidden as the key dialog's field is; the same longest length.
    field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), wxTE_PASSWORD);
    // This limit counts characters and is one above maxkeybytes on purpose. A longer paste is cut
    // to 200 characters, which are at least 200 bytes, so onok refuses it; with a limit of 199 a
    // cut passphrase could pass unnoticed.
    field->SetMaxLength(keybuffersize);
    grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("Passphrase:"))), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    grid->Add(field, 1, wxEXPAND);
    // again stays nullptr when asked once; onok and take both test it before use.
    if (twice) {
        again = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
        again->SetMaxLength(keybuffersize);
        grid->Add(new wxStaticText(this, wxID_ANY, tr(wxS("Again:"))), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
        grid->Add(again, 1, wxEXPAND);
    }
    column->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(okcancel(this, okbutton, cancelbutton), 0, wxEXPAND | wxALL, 10);

    SetSizerAndFit(column);
    field->SetFocus();
    Bind(wxEVT_BUTTON, &PassphraseDialog::onok, this, wxID_OK);
}

void PassphraseDialog::onok(wxCommandEvent&)
{
    const Utf8Field first(field);
    if (first.size() == 0) {
        say(tr(wxS("the passphrase is empty")));
        return;
    }
    // The field's own limit cannot replace this test: 100 times "é" fits in the field but makes
    // 200 bytes and is refused, while 99 times makes 198 and passes.
    if (first.size() > maxkeybytes) {
        say(tr(wxS("the passphrase is too long: at most 199 bytes \n (characters outside ASCII take 2 to 4 bytes "
                   "each)")));
        return;
    }
    // The second field's bytes live in a temporary that ends with this condition, so they are
    // wiped before the message is shown.
    if (again && !(Utf8Field(again) == first)) {
        say(tr(wxS("the two passphrases differ: type the same one twice")));
        return;
    }
    SetReturnCode(wxID_OK); // shown without a modal loop, EndDialog only hides it
    EndDialog(wxID_OK);
}

// Copies the first field only, since onok has already found the second equal to it. The fields are
// emptied even when the copy fails, so a second call would give an empty passphrase.
bool PassphraseDialog::take(SecretBytes& out)
{
    bool ok;
    {
        // The inner block ends here for typed: its bytes are wiped before the fields are cleared.
        const Utf8Field typed(field);
        ok = out.assign(typed.size());
        // A cancelled dialog may come here with an empty field; skipping memcpy then avoids
        // handing it a pointer that may be null.
        if (ok && typed.size() > 0)
            std::memcpy(out.data(), typed.data(), typed.size());
    }
    // ChangeValue, unlike SetValue, sends no text event.
    field->ChangeValue(wxEmptyString);
    if (again)
        again->ChangeValue(wxEmptyString);
    return ok;
}

// The result is an empty string when the user cancels; callers must test for that.
wxString CommandUi::chooseinput(wxWindow* parent, const wxString& message, const wxString& wildcard)
{
    return wxFileSelector(message, wxEmptyString, wxEmptyString, wxEmptyString, wildcard,
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST, parent);
}

wxString CommandUi::choosefolder(wxWindow* parent, const wxString& message)
{
    return wxDirSelector(message, wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, parent);
}

// request is written only after Ok, so a cancelled dialog leaves the caller's values alone.
bool CommandUi::asknewkey(wxWindow* parent, NewKeyRequest& request)
{
    NewKeyDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    request = dialog.request();
    return true;
}

namespace {

bool passphrase(wxWindow* parent, const wxString& prompt, bool twice, SecretBytes& out)
{
    PassphraseDialog dialog(parent, prompt, twice);
    const bool confirmed = dialog.ShowModal() == wxID_OK;
    SecretBytes discarded; // the fields are emptied either way
    // On Cancel, take runs only to empty the fields: its result is dropped and the comma
    // expression gives false. False therefore means either cancelled or no memory, and the caller
    // cannot tell which.
    return confirmed ? dialog.take(out) : (dialog.take(discarded), false);
}

} // namespace

// Asked twice, because a typing slip in a hidden field would otherwise go unseen.
bool CommandUi::asknewpassphrase(wxWindow* parent, const wxString& prompt, SecretBytes& out)
{
    return passphrase(parent, prompt, true, out);
}

bool CommandUi::askpassphrase(wxWindow* parent, const wxString& prompt, SecretBytes& out)
{
    return passphrase(parent, prompt, false, out);
}
