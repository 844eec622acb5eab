#include "app/keydialog.h"

#include <cstring>

#include <wx/sizer.h>

#include "report/messages.h"

std::uint8_t keybuffer[keybuffersize] = {};
const std::int8_t feistelrounds = 4;
const std::int32_t mixpasses = 2;
const std::int32_t halfblock = 65;

std::int32_t keylength()
{
    std::int32_t n = 0;
    while (static_cast<std::size_t>(n) < keybuffersize && keybuffer[n] != 0)
        ++n;
    return n;
}

namespace {

// A button is sized for its original label. When the translation is wider,
// that size would cut it ("bbreche" for "Abbrechen"): the button then takes
// the width the toolkit wants for the translated label, and keeps its
// height. An untranslated label keeps exactly the size it was given.
void fittranslation(wxButton* button, const wxString& original)
{
    if (button->GetTextExtent(button->GetLabel()).x <= button->GetTextExtent(original).x)
        return;
    const wxSize given = button->GetSize();
    const int wanted = button->GetBestSize().x;
    if (wanted > given.x)
        button->SetMinSize(wxSize(wanted, given.y));
}

} // namespace

wxBEGIN_EVENT_TABLE(CiDet, wxDialog)
wxEND_EVENT_TABLE()

CiDet::CiDet(wxWindow* parent, wxWindowID id)
{
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, wxS("id"));

    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int cellflags = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

    label = new wxStaticText(this, ID_STATICTEXT1, tr(wxS("Key:")), wxDefaultPosition, wxDefaultSize, 0,
                             wxS("ID_STATICTEXT1"));
    grid->Add(label, 1, cellflags, 5);

    // The passphrase is never shown in the clear, and Enter in the field
    // confirms it like Ok.
    keyfield = new wxTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxSize(397, 23),
                              wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, wxS("ID_TEXTCTRL1"));
    keyfield->SetMaxLength(200);
    keyfield->SetFocus();
    grid->Add(keyfield, 1, cellflags, 5);

    okbutton = new wxButton(this, ID_BUTTON1, tr(wxS("Ok")), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("ID_BUTTON1"));
    okbutton->SetBackgroundColour(wxColour(178, 244, 178));
    grid->Add(okbutton, 1, cellflags, 5);

    grid->Add(-1, -1, 1, cellflags, 5);
    grid->Add(-1, -1, 1, cellflags, 5);

    abortbutton = new wxButton(this, ID_BUTTON2, tr(wxS("Abort")), wxDefaultPosition, wxSize(50, 24), 0,
                               wxDefaultValidator, wxS("ID_BUTTON2"));
    abortbutton->SetBackgroundColour(wxColour(247, 164, 164));
    grid->Add(abortbutton, 1, cellflags, 5);

    fittranslation(okbutton, wxS("Ok"));
    fittranslation(abortbutton, wxS("Abort"));

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);

    Bind(wxEVT_TEXT_ENTER, &CiDet::onok, this, ID_TEXTCTRL1);
    Bind(wxEVT_BUTTON, &CiDet::onok, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &CiDet::onabort, this, ID_BUTTON2);
}

CiDet::~CiDet() = default;

void CiDet::onok(wxCommandEvent&)
{
    wxCharBuffer utf8 = keyfield->GetValue().utf8_str();
    const std::size_t length = utf8.length();
    if (length > maxkeybytes) {
        // Refused whole: a key cut short would not be the key the user typed.
        // The dialog stays open so that the user can shorten it or abort.
        explicit_bzero(utf8.data(), length);
        showmessage(tr(wxS("the key is too long: at most 199 bytes \n (characters outside ASCII take 2 to 4 "
                           "bytes each) \n the previous key is kept")),
                    tr(wxS("Message:")));
        return;
    }
    std::memcpy(keybuffer, utf8.data(), length);
    // Zero the rest as well, so no tail of a longer previous key stays behind.
    std::memset(keybuffer + length, 0, keybuffersize - length);
    explicit_bzero(utf8.data(), length);
    Close();
}

void CiDet::onabort(wxCommandEvent&)
{
    Close();
}
