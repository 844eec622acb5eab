// The key dialog and the key buffer.
//
// `keybuffer` holds the passphrase last confirmed in the key dialog, as UTF-8
// text ended by a zero byte, for the rest of the run: a key entered once is
// used by every later command until another one is confirmed. Beside it lie
// the fixed settings that the encipher and decipher commands hand to the file
// services with the key.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

inline constexpr std::size_t keybuffersize = 200;

// The longest key in UTF-8 bytes: one byte is kept for the ending zero.
inline constexpr std::size_t maxkeybytes = keybuffersize - 1;

// Starts empty.
extern std::uint8_t keybuffer[keybuffersize];

extern const std::int8_t feistelrounds; // 4: Feistel rounds per block
extern const std::int32_t mixpasses;    // 2: keyed mixing passes per round
extern const std::int32_t halfblock;    // 65: half the block, in bytes

// Bytes of keybuffer before its first zero byte.
std::int32_t keylength();

// The key dialog: "Key:", a hidden key field and Ok in one row, Abort below
// Ok. Ok (or Enter in the field) stores the field's text in keybuffer and
// closes; Abort and the close box close and leave keybuffer as it was. The
// field starts empty every time. A button whose translated label is wider
// than its original grows to show it whole.
class CiDet : public wxDialog {
public:
    CiDet(wxWindow* parent, wxWindowID id = -1);
    ~CiDet() override;

    // Taken from wxNewId before main, in this order.
    static const wxWindowID ID_STATICTEXT1;
    static const wxWindowID ID_TEXTCTRL1;
    static const wxWindowID ID_BUTTON1;
    static const wxWindowID ID_BUTTON2;

    // Owned by the dialog's window tree.
    wxButton* okbutton = nullptr;
    wxStaticText* label = nullptr;
    wxButton* abortbutton = nullptr;
    wxTextCtrl* keyfield = nullptr;

private:
    void onok(wxCommandEvent& event);
    void onabort(wxCommandEvent& event);

    // Empty: the handlers are connected in the constructor.
    wxDECLARE_EVENT_TABLE();
};
