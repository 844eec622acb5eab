// The window in German: the catalogue that the build compiles from po/de.po,
// found beside the test program as the window program finds it beside
// itself, under a German user's environment.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/stockitem.h>
#include <wx/weakref.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/guitest.h"
#include "app/keydialog.h"
#include "app/seed.h"
#include "support/recording_sink.h"

namespace {

// Decodes the bytes as UTF-8 by name; building a wxString straight from them would depend on the
// encoding of the current locale.
wxString u(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// The handler has finished when this returns, so its message can be checked at once.
void sendmenu(wxFrame* frame, wxWindowID id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// The user's own locale, made from a German user's environment, for one test.
class GermanTest : public testing::Test {
protected:
    void SetUp() override
    {
        // LC_ALL and LC_MESSAGES outrank LANG, so a value left over from the developer's shell
        // would otherwise decide the language.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LANGUAGE", "de", 1);
        // Called without a language, so it goes by the environment, which is why the variables are
        // set first.
        locale = makelocale();
    }
    void TearDown() override
    {
        // The locale goes before loadseed() runs, so that the seed is read from the untranslated
        // text again for the tests that follow.
        locale.reset();
        settle();
        loadseed();
    }

    std::unique_ptr<wxLocale> locale;
};

} // namespace

TEST_F(GermanTest, MenusHelpTextsAndAcceleratorsAreGerman)
{
    wxWeakRef<quorvelFrame> frame = new quorvelFrame(nullptr, -1);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabel(0), u("&Datei"));
    EXPECT_EQ(bar->GetMenuLabel(1), u("Symmetrischer Zorls-Algorithmus"));
    EXPECT_EQ(bar->GetMenuLabel(2), u("Schl\xc3\xbcssel"));
    EXPECT_EQ(bar->GetMenuLabel(3), u("Hilfe"));

    struct Item {
        wxWindowID id;
        const char* label;
        const char* help;
    };
    // A selection from all four menus. Items are found by identifier across the whole bar, so the
    // order here is free. Literals are split after some escapes because a hex escape takes in
    // every hex digit after it: the "be" of "ber" would become part of the character.
    const std::vector<Item> items = {
        {quorvelFrame::ID_MENUQUIT, "Beenden\tAlt-F4", "Das Programm beenden"},
        {quorvelFrame::ID_MENUHASH, "Hashwert bilden (zorls)", ""},
        {quorvelFrame::ID_MENUENCIPHER, "Verschl\xc3\xbcsseln", ""},
        {quorvelFrame::ID_MENUDECIPHER, "Entschl\xc3\xbcsseln", ""},
        {quorvelFrame::ID_MENUABOUT, "\xc3\x9c" "ber\tF1", "Informationen \xc3\xbc" "ber dieses Programm anzeigen"},
        {quorvelFrame::ID_MENUCHECKSIG, "Signaturdatei pr\xc3\xbc" "fen...",
         "Eine Datei mit ihrer Signaturdatei (DATEI.sig) vergleichen"},
        {quorvelFrame::ID_MENUNEWKEYPAIR, "Neues Schl\xc3\xbcsselpaar...",
         "\xc3\x96" "ffentlichen Schl\xc3\xbcssel und Schl\xc3\xbcsselsatz erzeugen"},
        {quorvelFrame::ID_MENUSIGN, "Signieren...", "Eine Datei mit Ihrem Schl\xc3\xbcsselsatz signieren (DATEI.rsg)"},
    };
    for (const Item& item : items) {
        wxMenuItem* found = bar->FindItem(item.id);
        ASSERT_NE(found, nullptr) << item.label;
        EXPECT_EQ(found->GetItemLabel(), u(item.label));
        EXPECT_EQ(found->GetHelp(), u(item.help));
    }

    // The translated labels keep their keys.
    const std::unique_ptr<wxAcceleratorEntry> quit(bar->FindItem(quorvelFrame::ID_MENUQUIT)->GetAccel());
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->GetKeyCode(), WXK_F4);
    EXPECT_EQ(quit->GetFlags(), wxACCEL_ALT);
    // GetAccel() returns a new entry that the caller owns, hence the unique_ptr. The translator
    // must carry over the tab and the key name after it, or the item loses its shortcut.
    const std::unique_ptr<wxAcceleratorEntry> about(bar->FindItem(quorvelFrame::ID_MENUABOUT)->GetAccel());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->GetKeyCode(), WXK_F1);

    {
        RecordingSink sink;
        sendmenu(frame, quorvelFrame::ID_MENUABOUT);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].caption, "\xc3\x9c" "ber das Programm:");
        // The whole text is compared, so a translation that drops a line break or a blank at the
        // end of a line fails as well.
        EXPECT_EQ(sink.messages[0].text,
                  "wxWidgets 2.8.10-Linux-Unicode build"
                  "\nSymmetrischer Verschl\xc3\xbcsselungs- und Hash-Algorithmus \n \xe2\x80\x9evambing zorls\xe2\x80\x9c"
                  "\n geschrieben von den quorvel-Entwicklern\nVersion 1_6,\n Kiel, Build 03//18//2011");
    }
    frame->Destroy();
    settle();
}

TEST_F(GermanTest, KeyDialogAndItsMessageAreGerman)
{
    wxWeakRef<CiDet> dialog = new CiDet(nullptr, -1);
    // Show() rather than ShowModal(), so the test keeps control and can answer the dialog itself.
    dialog->Show();
    EXPECT_EQ(dialog->label->GetLabel(), u("Schl\xc3\xbcssel:"));
    EXPECT_EQ(dialog->okbutton->GetLabel(), u("OK"));
    EXPECT_EQ(dialog->abortbutton->GetLabel(), u("Abbrechen"));
    // Each label shows whole, with room for the button's frame around it;
    // Abort keeps the height it was given.
    for (wxButton* button : {dialog->okbutton, dialog->abortbutton}) {
        SCOPED_TRACE(button->GetLabel());
        // Two average character widths stand for the frame, so the margin follows the font in use
        // instead of a fixed number of pixels.
        const int margin = 2 * button->GetCharWidth();
        EXPECT_LE(button->GetTextExtent(button->GetLabel()).x + margin, button->GetSize().x);
    }
    EXPECT_EQ(dialog->abortbutton->GetSize().y, 24);

    RecordingSink sink;
    // 200 ASCII characters are 200 bytes, one more than the limit of 199, so this is the shortest
    // key that must be refused.
    dialog->keyfield->ChangeValue(wxString(200, 'a'));
    wxCommandEvent ok(wxEVT_BUTTON, dialog->okbutton->GetId());
    ok.SetEventObject(dialog->okbutton);
    dialog->okbutton->GetEventHandler()->ProcessEvent(ok);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].caption, "Meldung:");
    EXPECT_EQ(sink.messages[0].text, "der Schl\xc3\xbcssel ist zu lang: h\xc3\xb6" "chstens 199 Bytes \n (Zeichen "
                                     "au\xc3\x9f" "erhalb von ASCII belegen je 2 bis 4 Bytes) \n der bisherige "
                                     "Schl\xc3\xbcssel bleibt erhalten");
    dialog->Destroy();
    settle();
}

TEST_F(GermanTest, TextsThatAreDataStayAsWrittenAndTheToolkitSpeaksGerman)
{
    // Labels written into files, parts of file names, digits and the seed:
    // files made in one language must read back in every other.
    const std::vector<const char*> data = {
        "hashing_zorls_65: ", "rsg: ", "s_65: ", "id: ", "Name: ", "e: ", "n: ", "d: ", "p: ", "q: ",
        "_c3", ".r_exp", ".r_key_c3", ".", "0", "1", " ", "default", "secrets/DiesIstMeinFilenameTest.txt",
    };
    // tr() returns a text without a translation unchanged, so this fails as soon as someone
    // translates one of these entries in the catalogue.
    for (const char* text : data)
        EXPECT_EQ(tr(u(text)), u(text));
    EXPECT_EQ(tr(wxString(defaultseedtext)), wxString(defaultseedtext));
    // No frame is built in this test, so the seed is loaded by hand, with the German locale in
    // force.
    loadseed();
    EXPECT_EQ(seednum.size, 65u);
    for (std::uint32_t i = 0; i < 65; ++i)
        EXPECT_EQ(seednum.digits[i], static_cast<std::uint8_t>(defaultseedtext[i] & 0xFF)) << "byte " << i;

    // Without this check everything above would also pass with no catalogue loaded at all, since
    // untranslated texts come back as they are.
    EXPECT_EQ(tr(wxS("News:")), u("Hinweis:")) << "quorvel's catalogue is loaded";
    // The toolkit's own catalogue, for the texts of its stock dialogs.
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), u("Abbrechen"));
}
