#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/keydialog.h"
#include "app/guitest.h"
#include "support/recording_sink.h"

namespace {

// 16 ASCII bytes. Finding them in the buffer after a dialog has closed shows that the stored key
// was left alone.
const std::string previouskey = "the previous key";

// The whole buffer is cleared first, so a short key keeps no tail of a longer one. The key may
// have at most 199 bytes, so that a zero byte remains behind it.
void setkeybuffer(const std::string& key)
{
    std::memset(keybuffer, 0, keybuffersize);
    std::memcpy(keybuffer, key.data(), key.size());
}

// Takes only as many bytes as keylength() counts, so the zero bytes behind the key do not disturb
// a comparison.
std::string keybuffertext()
{
    return std::string(reinterpret_cast<const char*>(keybuffer), static_cast<std::size_t>(keylength()));
}

// Whole pieces are appended, so a character of several bytes is never cut: the three bytes of the
// euro sign taken 66 times make 198.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Builds the event that a click or the Enter key would cause. It goes to the control first and, as
// a command event, on to the parents, so handlers in the dialog are reached; they have run when
// this returns.
void send(wxWindow* control, wxEventType type)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// A shown (not modal) key dialog over a previous key; every message is recorded.
class KeyDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The known key must be in the buffer before anything is sent to the dialog, so that
        // "kept" and "replaced" can be told apart.
        setkeybuffer(previouskey);
        dialog = new CiDet(nullptr, -1);
        dialog->Show();
    }
    void TearDown() override
    {
        // Null if the dialog is already gone; one that was only hidden still exists and has to be
        // destroyed here.
        if (dialog)
            dialog->Destroy();
        settle();
        setkeybuffer("");
    }

    // ChangeValue() replaces the whole text at once and, unlike typing, sends no text event.
    void type(const std::string& key) { dialog->keyfield->ChangeValue(wxString::FromUTF8(key)); }

    // As a member it is in place before SetUp() makes the dialog and still there after TearDown(),
    // so messages from the whole test are caught.
    RecordingSink sink;
    wxWeakRef<CiDet> dialog;
};

} // namespace

TEST(CipherSettings, FixedValuesAndEmptyStart)
{
    EXPECT_EQ(feistelrounds, 4);
    EXPECT_EQ(mixpasses, 2);
    EXPECT_EQ(halfblock, 65);
    // 199 bytes for the longest key and one for the zero behind it.
    EXPECT_EQ(sizeof(keybuffer), 200u);
    EXPECT_EQ(sizeof(feistelrounds), 1u);
    // The 4 is negated as an int, stored in one signed byte and widened again, which gives -4.
    // Through an unsigned byte it would come back as 252.
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::int8_t>(-feistelrounds)), -4) << "widened with its sign";
}

TEST_F(KeyDialogTest, LayoutLabelsNamesAndStyles)
{
    EXPECT_EQ(dialog->GetTitle(), wxString());
    EXPECT_EQ(dialog->GetName(), wxString("id"));
    // Caption, system menu and close box (the toolkit adds tab traversal).
    EXPECT_EQ(dialog->GetWindowStyleFlag() & ~static_cast<long>(wxTAB_TRAVERSAL), 0x20001800L);

    wxFlexGridSizer* grid = dynamic_cast<wxFlexGridSizer*>(dialog->GetSizer());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCols(), 3);
    EXPECT_EQ(grid->GetRows(), 0);
    EXPECT_EQ(grid->GetHGap(), 0);
    EXPECT_EQ(grid->GetVGap(), 0);

    // Label, field and Ok in the first row; two empty cells, then Abort under Ok.
    const std::vector<wxWindow*> cells = {dialog->label, dialog->keyfield, dialog->okbutton, nullptr, nullptr,
                                          dialog->abortbutton};
    const wxSizerItemList& items = grid->GetChildren();
    ASSERT_EQ(items.size(), cells.size());
    std::size_t i = 0;
    for (const wxSizerItem* item : items) {
        SCOPED_TRACE(i);
        if (cells[i]) {
            EXPECT_EQ(item->GetWindow(), cells[i]);
        } else {
            EXPECT_TRUE(item->IsSpacer());
        }
        EXPECT_EQ(item->GetProportion(), 1);
        EXPECT_EQ(item->GetFlag(), 0x9F0);
        EXPECT_EQ(item->GetBorder(), 5);
        ++i;
    }

    struct Control {
        wxWindow* window;
        wxWindowID id;
        const char* name;
        const char* label;
    };
    const std::vector<Control> controls = {
        {dialog->label, CiDet::ID_STATICTEXT1, "ID_STATICTEXT1", "Key:"},
        {dialog->keyfield, CiDet::ID_TEXTCTRL1, "ID_TEXTCTRL1", nullptr},
        {dialog->okbutton, CiDet::ID_BUTTON1, "ID_BUTTON1", "Ok"},
        {dialog->abortbutton, CiDet::ID_BUTTON2, "ID_BUTTON2", "Abort"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.window->GetId(), c.id);
        EXPECT_EQ(c.window->GetName(), wxString(c.name));
        if (c.label) {
            EXPECT_EQ(c.window->GetLabel(), wxString(c.label));
        }
    }
    // The sizes the controls were given stand, the untranslated labels
    // change none of them.
    EXPECT_EQ(dialog->keyfield->GetSize(), wxSize(397, 23));
    EXPECT_EQ(dialog->abortbutton->GetSize(), wxSize(50, 24));
    EXPECT_EQ(dialog->okbutton->GetSize(), dialog->okbutton->GetBestSize()) << "Ok has the default size";
    EXPECT_EQ(dialog->okbutton->GetBackgroundColour(), wxColour(178, 244, 178));
    EXPECT_EQ(dialog->abortbutton->GetBackgroundColour(), wxColour(247, 164, 164));
}

TEST_F(KeyDialogTest, FieldHidesTheKeyReportsEnterStartsEmptyAndTakes200Characters)
{
    EXPECT_TRUE(dialog->keyfield->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog->keyfield->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_FALSE(dialog->keyfield->IsMultiLine());
    EXPECT_EQ(dialog->keyfield->GetValue(), wxString());
    dialog->keyfield->SetFocus();
    // Typing goes on up to 200 characters and no further.
    for (int i = 0; i < 201; ++i)
        dialog->keyfield->WriteText(wxS("k"));
    // 201 letters were written, so the last one must have been dropped. This limit counts
    // characters, while the limit of 199 bytes is checked when Ok is pressed.
    EXPECT_EQ(dialog->keyfield->GetValue().length(), 200u);
}

TEST_F(KeyDialogTest, OkStoresTheUtf8BytesAndCloses)
{
    struct Case {
        const char* what;
        std::string key;
        std::int32_t bytes;
    };
    // The byte counts are written out and not taken from the strings. In the third case 10
    // single-byte characters and one each of 2, 3 and 4 bytes make 19; in the last, 66 times 3
    // bytes and one letter make 199.
    const std::vector<Case> cases = {
        {"empty key", "", 0},
        {"ASCII", "open sesame", 11},
        {"non-ASCII counts bytes", "Schl\xc3\xbcssel \xe2\x82\xac \xf0\x9f\x94\x91", 19},
        {"199 ASCII bytes fit exactly", std::string(199, 'a'), 199},
        {"199 bytes with three-byte characters", repeat("\xe2\x82\xac", 66) + "a", 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setkeybuffer(repeat("x", 199)); // a longer key before: no tail may remain
        // Ok in the round before only hid the dialog, so the same one is brought back for the next
        // key.
        dialog->Show();
        type(c.key);
        send(dialog->okbutton, wxEVT_BUTTON);
        EXPECT_EQ(keylength(), c.bytes);
        EXPECT_EQ(keybuffertext(), c.key);
        // Every byte from the end of the key to the end of the buffer must be zero: 11 to 199 for
        // "open sesame", and just the last one for a key of 199 bytes.
        for (std::size_t i = static_cast<std::size_t>(c.bytes); i < keybuffersize; ++i)
            ASSERT_EQ(keybuffer[i], 0) << "byte " << i;
        EXPECT_FALSE(dialog->IsShown()) << "Ok closes the dialog";
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KeyDialogTest, EnterInTheFieldDoesWhatOkDoes)
{
    const std::string key = "gr\xc3\xbc\xc3\x9f" "e";
    type(key);
    send(dialog->keyfield, wxEVT_TEXT_ENTER);
    EXPECT_EQ(keybuffertext(), key);
    // Five characters but 7 bytes, since the u with dots and the sharp s take two bytes each.
    EXPECT_EQ(keylength(), 7);
    EXPECT_FALSE(dialog->IsShown());
}

TEST_F(KeyDialogTest, AbortAndTheCloseBoxKeepThePreviousKey)
{
    type("something else");
    send(dialog->abortbutton, wxEVT_BUTTON);
    EXPECT_EQ(keybuffertext(), previouskey);
    EXPECT_FALSE(dialog->IsShown());

    // Abort hid the dialog without destroying it, so it can be shown again for the second way out.
    dialog->Show();
    type("something else");
    dialog->Close(); // the window manager's close box
    EXPECT_EQ(keybuffertext(), previouskey);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(KeyDialogTest, KeyLongerThan199BytesIsRefusedAndTheBufferKept)
{
    // None of these has more than 200 characters, so the field's own limit would let them all
    // through; only the count of bytes can refuse them.
    const std::vector<std::string> keys = {
        std::string(200, 'a'),            // as many characters as the field takes
        repeat("\xc3\xa9", 100),          // 100 characters, 200 bytes
        repeat("\xe2\x82\xac", 67),       // 67 characters, 201 bytes
        repeat("\xf0\x9f\x94\x91", 200),  // 200 characters, 800 bytes
    };
    for (const std::string& key : keys) {
        SCOPED_TRACE(key.size());
        // Emptied for each key, so that a size of 1 below means one message for this key.
        sink.clear();
        type(key);
        send(dialog->okbutton, wxEVT_BUTTON);
        EXPECT_EQ(keybuffertext(), previouskey);
        // The byte right behind the kept key must still be zero, so that no part of the refused
        // key lengthens it.
        EXPECT_EQ(keybuffer[previouskey.size()], 0);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].caption, "Message:");
        EXPECT_EQ(sink.messages[0].text, "the key is too long: at most 199 bytes \n (characters outside ASCII take 2 "
                                         "to 4 bytes each) \n the previous key is kept");
        EXPECT_TRUE(dialog->IsShown()) << "the dialog stays open for a shorter key";
    }
}

// The real dialog behind the command seam: shown modally, ended by Ok.
// Timers stand in for the user; a last one ends the dialog should a step fail,
// so the test can never hang.
TEST(KeyDialogModal, OkEndsTheModalDialogAndATooLongKeyKeepsItOpen)
{
    setkeybuffer(previouskey);
    RecordingSink sink;
    std::vector<std::string> steps;

    // The test holds no pointer to the dialog that askkey() runs, so the timers look for it among
    // the toolkit's top-level windows. The result is null when no key dialog is modal, and the
    // timers then leave it alone.
    auto finddialog = []() -> CiDet* {
        for (wxWindow* w : wxTopLevelWindows)
            if (CiDet* d = dynamic_cast<CiDet*>(w); d && d->IsModal())
                return d;
        return nullptr;
    };
    wxTimer toolong, ok, rescue;
    // The timer handlers run inside the dialog's modal event loop, while the test itself waits in
    // askkey(). This first one tries 200 bytes and notes whether the dialog is still modal
    // afterwards.
    toolong.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CiDet* d = finddialog()) {
            d->keyfield->ChangeValue(wxString(200, 'z'));
            send(d->okbutton, wxEVT_BUTTON);
            steps.push_back(d->IsModal() ? "open after too long" : "closed after too long");
        }
        // Started only here, so the good key cannot overtake the long one. It stands outside the
        // condition, so the next step follows even if no dialog was found.
        ok.StartOnce(50);
    });
    ok.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CiDet* d = finddialog()) {
            d->keyfield->ChangeValue(wxString::FromUTF8("m\xc3\xb6we"));
            send(d->okbutton, wxEVT_BUTTON);
            steps.push_back("ok");
        }
    });
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CiDet* d = finddialog()) {
            // The extra entry makes the comparison of steps fail, so a dialog that had to be
            // rescued cannot pass for one that Ok ended.
            steps.push_back("rescued");
            d->EndModal(wxID_CANCEL);
        }
    });
    // Both timers must be started before askkey(), because no line after that call runs until the
    // dialog has ended.
    toolong.StartOnce(50);
    rescue.StartOnce(15000);

    CommandUi real;
    real.askkey(nullptr);
    rescue.Stop();
    settle();

    EXPECT_EQ(steps, (std::vector<std::string>{"open after too long", "ok"}));
    EXPECT_EQ(keybuffertext(), "m\xc3\xb6we");
    // The one message belongs to the key that was too long; the accepted key must bring none.
    EXPECT_EQ(sink.messages.size(), 1u);
    setkeybuffer("");
}

// Keys typed for real (through the X server's test extension) into the
// shown dialog: the typed text ends up in keybuffer and Return confirms it,
// as Enter in the field is meant to.
TEST(KeyDialogModal, TypedKeyAndReturnInTheFieldConfirm)
{
    setkeybuffer(previouskey);
    RecordingSink sink;
    bool typed = false, rescued = false;
    wxTimer typing, rescue;
    typing.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (CiDet* d = dynamic_cast<CiDet*>(w); d && d->IsModal()) {
                d->Raise();
                d->keyfield->SetFocus();
                wxUIActionSimulator user;
                // The simulator takes positions on the screen, so the field's rectangle is asked
                // for in screen coordinates.
                const wxRect field = d->keyfield->GetScreenRect();
                user.MouseMove(field.GetLeft() + field.GetWidth() / 2, field.GetTop() + field.GetHeight() / 2);
                // Lets the raising, the change of focus and the movement of the mouse take effect
                // before the first key is sent.
                wxYield();
                // Return is sent only if the text could be sent. The flag tells that the keys were
                // given out, not that they arrived; the buffer shows that later.
                typed = user.Text("Sesame42") && user.Char(WXK_RETURN);
            }
    });
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (CiDet* d = dynamic_cast<CiDet*>(w); d && d->IsModal()) {
                rescued = true;
                d->EndModal(wxID_CANCEL);
            }
    });
    typing.StartOnce(200);
    rescue.StartOnce(15000);

    CommandUi real;
    real.askkey(nullptr);
    rescue.Stop();
    settle();

    EXPECT_TRUE(typed);
    EXPECT_FALSE(rescued) << "Return in the key field did not end the dialog";
    // The simulated keys must arrive with their capital letter and digits intact. Had Return been
    // lost, the rescue would have ended the dialog and the previous key would still be here.
    EXPECT_EQ(keybuffertext(), "Sesame42");
    EXPECT_TRUE(sink.messages.empty());
    setkeybuffer("");
}
