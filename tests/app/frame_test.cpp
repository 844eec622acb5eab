/*
 * Drives a real main window and checks what a user would meet: menus, status bar, About box,
 * closing, the loaded seed and translated labels. The fixture builds a frame for a test, commands
 * reach it as menu events that are handled at once, and results are read from the widgets, a
 * RecordingSink or a modal-dialog hook. Window deletion is deferred by the toolkit, so settle()
 * has to run before a test can see that a frame is gone. The seed, the message sink and the locale
 * belong to the whole process, so a test that changes one puts it back for those that follow.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/keydialog.h"
#include "app/seed.h"
#include "app/guitest.h"
#include "support/recording_sink.h"

namespace {

// Keeps empty pieces, so a stray blank line in a message shows up as an extra element: "a\n\nb"
// gives "a", "", "b". Empty text gives one empty line, not an empty vector.
std::vector<std::string> splitlines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find('\n', start);
        // On the last line `end` is npos, and npos - start is still larger than what remains, so
        // substr() simply takes the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

// ProcessEvent() returns after the handler has run, so callers can check the outcome on the next
// line without waiting for an event loop.
void sendmenu(wxFrame* frame, wxWindowID id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// A main window for one test, destroyed at the end of it.
class FrameTest : public testing::Test {
protected:
    void SetUp() override { frame = new quorvelFrame(nullptr, -1); }
    void TearDown() override
    {
        // The weak reference turns null once the window is deleted, so a test that closed its
        // frame and let it go does not have it destroyed a second time here.
        if (frame)
            frame->Destroy();
        // Destroy() on a top-level window only puts it on the toolkit's list of windows to delete;
        // the idle processing in settle() empties that list before the next test builds its frame.
        settle();
    }

    wxWeakRef<quorvelFrame> frame;
};

} // namespace

TEST(FrameIds, AreTakenInOrderMainWindowFirstThenKeyDialog)
{
    const std::vector<wxWindowID> ids = {
        quorvelFrame::ID_MENUQUIT,   quorvelFrame::ID_MENUHASH,  quorvelFrame::ID_MENUENCIPHER,
        quorvelFrame::ID_MENUDECIPHER, quorvelFrame::ID_MENUABOUT, quorvelFrame::ID_STATUSBAR1,
        CiDet::ID_STATICTEXT1,       CiDet::ID_TEXTCTRL1,        CiDet::ID_BUTTON1,
        CiDet::ID_BUTTON2,
    };
    // Each identifier must be exactly one above the one listed before it, which catches a changed
    // order as well as an identifier taken in between by something else.
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1) << "identifier " << i;
}

TEST(BuildInfo, ShortAndLongForm)
{
    // The version is a literal on both lines, so buildinfo() is expected to give this text
    // whatever toolkit version the tests are built with.
    EXPECT_EQ(buildinfo(buildinfoformat::shortform), wxString("wxWidgets 2.8.10"));
    EXPECT_EQ(buildinfo(buildinfoformat::longform), wxString("wxWidgets 2.8.10-Linux-Unicode build"));
}

TEST_F(FrameTest, WindowHasEmptyTitleDefaultStyleAndItsName)
{
    EXPECT_EQ(frame->GetTitle(), wxString());
    EXPECT_EQ(frame->GetName(), wxString("id"));
    // The whole flag word is compared, so one style bit gained or lost fails the test.
    EXPECT_EQ(frame->GetWindowStyleFlag(), 0x20401E40L);
    EXPECT_EQ(frame->GetChildren().size(), 1u) << "nothing but the status bar inside the window";
}

TEST_F(FrameTest, KeepsTheDefaultFrameSizeWhenShown)
{
    // The toolkit's default frame size, before and after the frame is
    // shown and laid out (its client size is fixed in the constructor).
    EXPECT_EQ(frame->GetSize(), wxSize(400, 250));
    frame->Show();
    // Showing the frame leaves layout work pending; it has to run first, or a size change it
    // causes would be missed by the next check.
    settle();
    EXPECT_EQ(frame->GetSize(), wxSize(400, 250));
    EXPECT_GT(frame->GetClientSize().GetHeight(), 0);
}

TEST_F(FrameTest, MenusItemsAcceleratorsAndHelpTexts)
{
    struct Item {
        wxWindowID id;
        const char* label; // as given, with the accelerator after the tab
        const char* help;
        int accelflags; // 0 with accelkey 0: no accelerator
        int accelkey;
    };
    struct Menu {
        const char* title;
        std::vector<Item> items;
    };
    // The order matters: menus and items are compared by position, so this table has to list them
    // just as the window shows them.
    const std::vector<Menu> expected = {
        {"&File", {{quorvelFrame::ID_MENUQUIT, "Quit\tAlt-F4", "Quit the application", wxACCEL_ALT, WXK_F4}}},
        {"Zorls_symm_algorithm",
         {{quorvelFrame::ID_MENUHASH, "hashing zorls", "", 0, 0},
          {quorvelFrame::ID_MENUENCIPHER, "encipher", "", 0, 0},
          {quorvelFrame::ID_MENUDECIPHER, "decipher", "", 0, 0},
          // The commands beside the three follow them.
          {quorvelFrame::ID_MENUCHECKSIG, "Check signature file...",
           "Check a file against its signature file (FILE.sig)", 0, 0},
          {quorvelFrame::ID_MENUHIDENAME, "Hide file name...",
           "Rename a file to its name enciphered under a passphrase", 0, 0},
          {quorvelFrame::ID_MENUREVEALNAME, "Reveal file name...", "Give a file with a hidden name its name back", 0,
           0}}},
        {"Keys",
         {{quorvelFrame::ID_MENUNEWKEYPAIR, "New key pair...",
           "Make a key pair: a public key and a key set", 0, 0},
          {quorvelFrame::ID_MENURSAENCIPHER, "Encipher for a key holder...",
           "Encipher a file for the holder of a key (FILE_rsa)", 0, 0},
          {quorvelFrame::ID_MENURSADECIPHER, "Decipher with my key set...",
           "Decipher a file enciphered for your key (FILE_rsa)", 0, 0},
          {quorvelFrame::ID_MENUSIGN, "Sign...", "Sign a file with your key set (FILE.rsg)", 0, 0},
          {quorvelFrame::ID_MENUVERIFY, "Verify signature...",
           "Verify a signature (FILE.rsg) with the signer's key", 0, 0}}},
        {"Help", {{quorvelFrame::ID_MENUABOUT, "About\tF1", "Show info about this application", wxACCEL_NORMAL, WXK_F1}}},
    };

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // The loop indexes `expected` and the menu bar with the same number, so the test stops here if
    // the counts differ.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].title);
        EXPECT_EQ(bar->GetMenuLabel(m), wxString(expected[m].title));
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // The equal size keeps `i` inside the expected items, because the loop below walks the
        // toolkit's list and counts `i` alongside it.
        ASSERT_EQ(items.size(), expected[m].items.size());
        std::size_t i = 0;
        for (const wxMenuItem* item : items) {
            const Item& want = expected[m].items[i++];
            SCOPED_TRACE(want.label);
            EXPECT_EQ(item->GetId(), want.id);
            EXPECT_EQ(item->GetItemLabel(), wxString(want.label));
            EXPECT_EQ(item->GetHelp(), wxString(want.help));
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            EXPECT_FALSE(item->IsSubMenu());
            // GetAccel() works the entry out from the label's part after the tab and returns a new
            // object that the caller owns. "Quit\tAlt-F4" gives the flag wxACCEL_ALT and the key
            // WXK_F4; a label without a tab part gives null.
            wxAcceleratorEntry* accel = item->GetAccel();
            if (want.accelkey == 0) {
                EXPECT_EQ(accel, nullptr);
            } else {
                ASSERT_NE(accel, nullptr);
                EXPECT_EQ(accel->GetFlags(), want.accelflags);
                EXPECT_EQ(accel->GetKeyCode(), want.accelkey);
            }
            // Items without an accelerator arrive here with a null pointer, which delete accepts.
            delete accel;
        }
    }
}

TEST_F(FrameTest, StatusBarHasOneVariableFieldShowingOnlyMenuHelp)
{
    wxStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetId(), quorvelFrame::ID_STATUSBAR1);
    EXPECT_EQ(bar->GetName(), wxString("ID_STATUSBAR1"));
    ASSERT_EQ(bar->GetFieldsCount(), 1);
    // A negative width makes a field variable: it takes a share of the free space, here all of it,
    // since there is no other field.
    EXPECT_EQ(bar->GetStatusWidth(0), -1);
    EXPECT_EQ(bar->GetStatusStyle(0), wxSB_NORMAL);
    EXPECT_EQ(bar->GetStatusText(0), wxString());

    // While an item is highlighted its help text stands in the field; once
    // the menu closes the field is empty again.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, quorvelFrame::ID_MENUQUIT);
    // No menu is really opened; the frame finds the item by the identifier in the event and puts
    // its help text into the status bar.
    frame->GetEventHandler()->ProcessEvent(highlight);
    EXPECT_EQ(bar->GetStatusText(0), wxString("Quit the application"));
    wxMenuEvent close(wxEVT_MENU_CLOSE, wxID_ANY);
    frame->GetEventHandler()->ProcessEvent(close);
    // The toolkit puts back the earlier (empty) text with a NUL character as
    // its marker for "was empty"; what the field shows is nothing.
    wxString shown = bar->GetStatusText(0);
    shown.Replace(wxString(wxUniChar(0)), wxString());
    EXPECT_EQ(shown, wxString());
}

TEST_F(FrameTest, AboutShowsBuildInfoAndTheProgramLines)
{
    // The sink has to be in place before the command is sent, since the message is given while
    // sendmenu() is still running.
    RecordingSink sink;
    sendmenu(frame, quorvelFrame::ID_MENUABOUT);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].caption, "about program:");
    // The blanks at the start and end of these lines belong to the text and are compared too.
    const std::vector<std::string> expected = {
        "wxWidgets 2.8.10-Linux-Unicode build",
        "Symmetrical Encryption and Hashing Algorithm ",
        " \"vambing zorls\"",
        " written by the quorvel developers",
        "version 1_6,",
        " Kiel, build 03//18//2011",
    };
    EXPECT_EQ(splitlines(sink.messages[0].text), expected);
}

// The window program's own sink, seen from outside: the About box is the
// toolkit's modal message box with OK, centred, without parent window, and
// no text is changed on its way. A modal-dialog hook presses OK for the user.
TEST_F(FrameTest, TheWindowsSinkShowsAModalBoxWithOkCentredAndNoParent)
{
    // The toolkit calls Enter() before it shows a modal dialog. Any result other than wxID_NONE is
    // taken as the user's answer and the dialog never opens, so the test cannot hang waiting for a
    // click.
    class PressOk : public wxModalDialogHook {
    public:
        int Enter(wxDialog* dialog) override
        {
            // The four vectors grow together, one entry per message box, so one index means the
            // same box in all of them. A modal dialog of another kind would be answered as well
            // but leave no entry.
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                captions.push_back(box->GetCaption().utf8_string());
                texts.push_back(box->GetMessage().utf8_string());
                styles.push_back(box->GetMessageDialogStyle());
                parents.push_back(box->GetParent());
            }
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}

        std::vector<std::string> captions, texts;
        std::vector<long> styles;
        std::vector<wxWindow*> parents;
    };

    PressOk hook;
    hook.Register();
    // The hook is registered before this switch because from here on messages open real modal
    // boxes. The earlier sink is kept and put back before the hook goes.
    const MessageSink previous = setmessagesink(boxsink);
    sendmenu(frame, quorvelFrame::ID_MENUABOUT);
    // Blanks at both ends and around the line break would reveal any trimming or rewrapping on the
    // way to the box.
    shownews(wxS(" a line \n another line "));
    setmessagesink(previous);
    hook.Unregister();

    ASSERT_EQ(hook.captions, (std::vector<std::string>{"about program:", "News:"}));
    ASSERT_EQ(hook.texts.size(), 2u);
    EXPECT_EQ(splitlines(hook.texts[0]).front(), "wxWidgets 2.8.10-Linux-Unicode build");
    EXPECT_EQ(hook.texts[1], " a line \n another line ");
    for (std::size_t i = 0; i < 2; ++i) {
        // The mask leaves out other bits such as the icon. What remains must be OK and centring
        // alone, so a Cancel or Yes/No button fails the check.
        EXPECT_EQ(hook.styles[i] & (wxOK | wxCANCEL | wxYES_NO | wxCENTRE), wxOK | wxCENTRE) << i;
        EXPECT_EQ(hook.parents[i], nullptr) << i;
    }
}

TEST_F(FrameTest, QuitItemAndCloseBoxBothDestroyTheWindow)
{
    RecordingSink sink;
    sendmenu(frame, quorvelFrame::ID_MENUQUIT);
    settle();
    EXPECT_FALSE(frame) << "Quit closes and destroys the main window";

    // The new window goes into the fixture's own reference, so TearDown() still destroys it should
    // Close() fail to.
    frame = new quorvelFrame(nullptr, -1);
    frame->Close(); // what the close box (and Alt-F4 through the window manager) does
    settle();
    EXPECT_FALSE(frame);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(FrameTest, SeedIsLoadedFromTheDefaultSeedText)
{
    // loadseed() is not called in this test: the seed must already hold the default text once the
    // fixture has built its frame. Each digit is the low eight bits of one character.
    ASSERT_EQ(seednum.size, 65u);
    for (std::uint32_t i = 0; i < 65; ++i)
        EXPECT_EQ(seednum.digits[i], static_cast<std::uint8_t>(defaultseedtext[i] & 0xFF)) << "byte " << i;
}

// ---- translation through a message catalogue ----

namespace {

struct Translation {
    std::string original;
    std::string translated;
};

// A GNU message catalogue (.mo) with the given entries, UTF-8.
std::string makecatalogue(std::vector<Translation> entries)
{
    // By the format's convention the entry with the empty original carries the catalogue's header,
    // from which the reader learns the charset. Being the smallest string, it stays first after
    // the sort.
    entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    // Readers look originals up by binary search, so the table must be in byte order.
    std::sort(entries.begin(), entries.end(),
              [](const Translation& a, const Translation& b) { return a.original < b.original; });
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    // The header is seven words of 4 bytes, 28 in all, and a table row is 8 bytes: length and
    // offset. With four entries given and the header entry added, n is 5, so the originals' table
    // starts at 28, the translations' at 68 and the strings at 108.
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t offset = translations + 8 * n;
    // In order: magic number, format revision, number of strings, the two table offsets, then size
    // and offset of the hash table. Size 0 means there is none.
    std::vector<std::uint32_t> header = {0x950412de, 0, n, originals, translations, 0, offset};
    std::vector<std::uint32_t> table;
    std::string strings;
    // The first pass writes all originals and the second all translations, so the rows form the
    // two adjoining tables that the header points to.
    for (int pass = 0; pass < 2; ++pass)
        for (const Translation& e : entries) {
            const std::string& s = pass == 0 ? e.original : e.translated;
            // The length leaves out the closing NUL but the offset counts it: "encipher" is
            // entered with length 8 and moves the next string on by 9.
            table.push_back(static_cast<std::uint32_t>(s.size()));
            table.push_back(offset);
            strings += s;
            strings += '\0';
            offset += static_cast<std::uint32_t>(s.size() + 1);
        }
    std::string out;
    for (std::uint32_t w : header)
        out.append(reinterpret_cast<const char*>(&w), 4);
    for (std::uint32_t w : table)
        out.append(reinterpret_cast<const char*>(&w), 4);
    return out + strings;
}

} // namespace

TEST(FrameTranslation, CatalogueForTheLanguageIsUsedForLabelsMessagesAndSeed)
{
    const wxString root = wxFileName::CreateTempFileName(wxS("quorvel-locale"));
    ASSERT_FALSE(root.empty());
    // Only the unique name is wanted; the file made with it has to go so that a folder can take
    // its place.
    wxRemoveFile(root);
    const wxString dir = root + wxS("/de/LC_MESSAGES");
    ASSERT_TRUE(wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL));
    // The seed text gets a translation of its own, four bytes long, which is where the seed size 4
    // expected below comes from.
    const std::string mo = makecatalogue({
        {"encipher", "verschl\xc3\xbcsseln"},
        {"Quit\tAlt-F4", "Beenden\tAlt-F4"},
        {"about program:", "\xc3\xbc" "ber das Programm:"},
        {wxString(defaultseedtext).utf8_string(), "kurz"},
    });
    const std::string path = (dir + wxS("/quorvel.mo")).utf8_string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(mo.data(), 1, mo.size(), f), mo.size());
    std::fclose(f);

    addcataloguefolder(root);
    {
        // The block limits the life of the locale, so the checks after it see the program without
        // one. The frame is built second because its labels must already be translated when they
        // are read.
        std::unique_ptr<wxLocale> locale = makelocale(wxLANGUAGE_GERMAN);
        wxWeakRef<quorvelFrame> frame = new quorvelFrame(nullptr, -1);
        wxMenuBar* bar = frame->GetMenuBar();
        EXPECT_EQ(bar->GetMenu(1)->FindItem(quorvelFrame::ID_MENUENCIPHER)->GetItemLabel(),
                  wxString::FromUTF8("verschl\xc3\xbcsseln"));
        EXPECT_EQ(bar->GetMenu(0)->FindItem(quorvelFrame::ID_MENUQUIT)->GetItemLabel(), wxString("Beenden\tAlt-F4"));
        EXPECT_EQ(bar->GetMenu(1)->FindItem(quorvelFrame::ID_MENUHASH)->GetItemLabel(), wxString("hashing zorls"))
            << "a text the catalogue lacks stays as written";
        EXPECT_EQ(seednum.size, 4u) << "the seed follows the translated text";
        {
            RecordingSink sink;
            sendmenu(frame, quorvelFrame::ID_MENUABOUT);
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_EQ(sink.messages[0].caption, "\xc3\xbc" "ber das Programm:");
        }
        // Destroyed and deleted inside the block, while the locale that its texts came from still
        // exists.
        frame->Destroy();
        settle();
    }
    EXPECT_EQ(wxGetLocale(), nullptr);
    EXPECT_EQ(tr(wxS("encipher")), wxString("encipher"));
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
    // Later tests expect the seed as the untranslated text gives it.
    loadseed();
}
