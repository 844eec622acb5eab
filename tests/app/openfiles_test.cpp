// Files from outside the window, dropped on it or named on the command line:
// each kind starts its command on the file through the command seam (real
// files in a scratch folder), the enciphered ones of a drop share one key
// question, and no second command starts while one is at work.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/dnd.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/frame.h"
#include "app/frametest.h"
#include "app/guitest.h"
#include "app/keydialog.h"
#include "app/longwork.h"
#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "support/bytes.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Stands in for the user: types `key` into the real key dialog (shown
// without a modal loop) and presses Ok, and answers each "what shall be
// done with this file" with the next of `picks` (-1: Cancel). Whatever it
// is asked goes into `log`.
class ScriptedUser : public CommandUi {
public:
    std::string key;
    std::deque<int> picks;
    std::vector<std::string> log;
    std::function<void()> onchoice; // runs while the choice is up

    wxString choosefile() override
    {
        log.push_back("chooser");
        return wxString();
    }
    void askkey(wxWindow* parent) override
    {
        log.push_back("key");
        typekey(parent, key);
    }
    bool confirmreplace(const wxString& file) override
    {
        log.push_back("replace " + file.utf8_string());
        return false;
    }
    // Weak passphrases are questioned in strength_test; here they go on.
    WeakPassphraseAnswer confirmweakpassphrase(wxWindow*, const wxString&) override
    {
        return WeakPassphraseAnswer::use;
    }
    int choosefileaction(wxWindow*, const wxString& file, const std::vector<wxString>& choices) override
    {
        std::string entry = "choice " + file.utf8_string() + ":";
        for (const wxString& c : choices)
            entry += " [" + c.utf8_string() + "]";
        log.push_back(entry);
        if (onchoice)
            std::exchange(onchoice, nullptr)();
        if (picks.empty())
            return -1;
        const int pick = picks.front();
        picks.pop_front();
        return pick;
    }
    void beginprogress(wxWindow*, const wxString& title, const wxString&) override
    {
        log.push_back("progress " + title.utf8_string());
    }
    int cancelat = -1; // the update that presses Cancel
    int updates = 0;
    bool updateprogress(double) override { return cancelat < 0 || updates++ < cancelat; }
    void endprogress() override {}
    // The key commands' questions: each is told and cancelled, so that the
    // command they belong to ends without a word.
    wxString chooseinput(wxWindow*, const wxString& message, const wxString&) override
    {
        log.push_back("input " + message.utf8_string());
        return wxString();
    }
    wxString choosefolder(wxWindow*, const wxString& message) override
    {
        log.push_back("folder " + message.utf8_string());
        return wxString();
    }
    bool asknewkey(wxWindow*, NewKeyRequest&) override
    {
        log.push_back("new key");
        return false;
    }
    bool asknewpassphrase(wxWindow*, const wxString& prompt, SecretBytes&) override
    {
        log.push_back("new passphrase " + prompt.utf8_string());
        return false;
    }
    bool askpassphrase(wxWindow*, const wxString& prompt, SecretBytes&) override
    {
        log.push_back("passphrase " + prompt.utf8_string());
        return false;
    }
};

constexpr int encipherpick = 0;
constexpr int hashpick = 1;

class OpenFilesTest : public FrameTest<ScriptedUser> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        FrameTest::SetUp();
    }

    // The drop target's handler, as the toolkit calls it on a drop, then
    // the event loop's turn in which the files are opened.
    void drop(const std::vector<std::string>& names)
    {
        wxArrayString files;
        for (const std::string& n : names)
            files.Add(wxString::FromUTF8(n));
        wxFileDropTarget* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
        ASSERT_NE(target, nullptr) << "the main window takes dropped files";
        EXPECT_TRUE(target->OnDropFiles(10, 10, files));
        EXPECT_TRUE(user.log.empty() && sink.messages.empty()) << "nothing is opened inside the drop";
        settle();
    }

    // `name` in the folder, enciphered under `key` from `content`; the
    // clear file is not kept.
    std::string enciphered(const std::string& name, const std::string& content, const std::string& key)
    {
        const std::string plain = dir / name;
        ScratchFolder::writeall(plain, content);
        char path[pathbuffersize] = {};
        std::memcpy(path, plain.data(), plain.size());
        EXPECT_TRUE(ciphfile(path, reinterpret_cast<const std::uint8_t*>(key.data()),
                             static_cast<std::int32_t>(key.size()), 4, 2, 65, 1));
        std::remove(plain.c_str());
        return plain + "_c3";
    }

    ScratchFolder dir;
};

using Messages = std::vector<RecordedMessage>;
using Log = std::vector<std::string>;

// What the window offers for a file of no kind of its own, in this order.
const std::string choices = ": [encipher] [hashing zorls] [Encipher for a key holder...] [Sign...]";

} // namespace

TEST_F(OpenFilesTest, EachKindOfFileRunsItsCommand)
{
    const std::string content = randomtext(3000, 4);
    const std::string c3 = enciphered("letter.txt", content, "key");
    const std::string plain = dir / "report.pdf";
    ScratchFolder::writeall(plain, "a report");
    const std::string choice = "choice " + plain + choices;
    for (const char* name : {"a_rsa", "a.sig", "a.rsg", "alice.r_exp", "alice.r_key_c3"})
        ScratchFolder::writeall(dir / name, "something");
    mkdir((dir / "folder_c3").c_str(), 0700);
    const std::string keyfile = "Not opened, a key file is chosen where a command asks for a key:\n";
    const std::string nofile = "Not opened, no such file or not a plain file:\n";

    struct Case {
        std::string file;
        Log log;
        Messages messages;
    };
    const std::vector<Case> cases = {
        {c3, {"key"}, {{"Message:", "deciphered"}}},
        {plain, {choice}, {}}, // cancelled
        // The key set's chooser, cancelled: the command ends without a word.
        {dir / "a_rsa", {"input Choose your key set"}, {}},
        // A signature file is read before any key is asked for.
        {dir / "a.sig", {},
         {{"Message:", dir / "a.sig" + ": not a signature file (expected 'hashing_zorls_65: ' and decimal digits)"}}},
        {dir / "a.rsg", {}, {{"Message:", dir / "a.rsg" + ": not a signature file (expected 'rsg: ' and decimal digits)"}}},
        {dir / "alice.r_exp", {}, {{"Message:", keyfile + (dir / "alice.r_exp")}}},
        {dir / "alice.r_key_c3", {}, {{"Message:", keyfile + (dir / "alice.r_key_c3")}}},
        {dir / "gone_c3", {}, {{"Message:", nofile + (dir / "gone_c3")}}},
        {dir / "folder_c3", {}, {{"Message:", nofile + (dir / "folder_c3")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        user.log.clear();
        sink.clear();
        user.key = "key";
        drop({c.file});
        EXPECT_EQ(user.log, c.log);
        EXPECT_EQ(sink.messages, c.messages);
    }
    EXPECT_EQ(ScratchFolder::readall(dir / "letter.txt"), content);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.rsg", "a.sig", "a_rsa", "alice.r_exp", "alice.r_key_c3",
                                                     "folder_c3", "letter.txt", "letter.txt_c3", "report.pdf"}));
}

// The command line goes the same road as a drop, after the window is up.
TEST_F(OpenFilesTest, FilesNamedOnTheCommandLineAreOpenedOnceTheEventLoopComesRound)
{
    const std::string c3 = enciphered("data", "the data", "pass");
    user.key = "pass";
    frame->openfiles({wxString::FromUTF8(c3)});
    EXPECT_TRUE(user.log.empty());
    settle();
    EXPECT_EQ(user.log, Log{"key"});
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"deciphered"});
    EXPECT_EQ(ScratchFolder::readall(dir / "data"), "the data");
}

TEST_F(OpenFilesTest, TheEncipheredFilesOfADropShareOneKeyQuestion)
{
    const std::string a = enciphered("a", "first", "shared key");
    const std::string b = enciphered("b", "second", "shared key");
    const std::string c = enciphered("c", "third", "another key");
    const std::string plain = dir / "plain";
    ScratchFolder::writeall(plain, "plain");
    ScratchFolder::writeall(dir / "a_rsa", "for a key holder");
    user.key = "shared key";

    // In the order dropped, the enciphered files at the place of the first;
    // each keeps its own message, a wrong key's failure included.
    drop({dir / "a_rsa", a, plain, b, c});
    EXPECT_EQ(user.log, (Log{"input Choose your key set", "key", "choice " + plain + choices}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "deciphered"},
                                       {"Message:", "deciphered"},
                                       {"News:", "Could not decipher file"},
                                       {"Message:", "error deciphering"}}));
    EXPECT_EQ(ScratchFolder::readall(dir / "a"), "first");
    EXPECT_EQ(ScratchFolder::readall(dir / "b"), "second");

    // Without a key the question is not repeated for every file: one word,
    // and nothing is written.
    for (const char* name : {"a", "b"})
        std::remove((dir / name).c_str());
    user.log.clear();
    sink.clear();
    user.key = "";
    drop({a, b});
    EXPECT_EQ(user.log, Log{"key"});
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "no key given: enter a key in the key dialog"}}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a_c3", "a_rsa", "b_c3", "c_c3", "plain"}));
}

TEST_F(OpenFilesTest, APlainFileOffersToEncipherOrHashIt)
{
    const std::string content = randomtext(2000, 8);
    const std::string plain = dir / "notes.txt";
    ScratchFolder::writeall(plain, content);
    const std::string choice = "choice " + plain + choices;

    // Encipher: the key dialog, the service, its message; the file chooser
    // never comes.
    user.key = "my key";
    user.picks = {encipherpick};
    drop({plain});
    EXPECT_EQ(user.log, (Log{choice, "key"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));
    std::remove(plain.c_str());
    char path[pathbuffersize] = {};
    const std::string c3 = plain + "_c3";
    std::memcpy(path, c3.data(), c3.size());
    ASSERT_TRUE(deciphfile(path, reinterpret_cast<const std::uint8_t*>("my key"), 6, 4, 2, 65, 1));
    EXPECT_EQ(ScratchFolder::readall(plain), content);

    // Hash: no key, no message, the signature file beside it.
    user.log.clear();
    sink.clear();
    user.picks = {hashpick};
    drop({plain});
    EXPECT_EQ(user.log, Log{choice});
    EXPECT_TRUE(sink.messages.empty());
    const std::string sig = ScratchFolder::readall(plain + ".sig");
    ASSERT_TRUE(writesignature(wxString::FromUTF8(plain)));
    EXPECT_EQ(ScratchFolder::readall(plain + ".sig"), sig);
    EXPECT_EQ(sig.rfind("hashing_zorls_65: ", 0), 0u) << sig;

    // The commands' own rules stay: an existing output is asked about.
    user.log.clear();
    user.picks = {encipherpick};
    drop({plain});
    EXPECT_EQ(user.log, (Log{choice, "key", "replace " + c3}));
    EXPECT_TRUE(sink.messages.empty());
}

// Files that come while others are being opened wait for them; files that
// come while a menu command's service is at work are refused, and that work
// goes on undisturbed.
TEST_F(OpenFilesTest, NoSecondCommandStartsWhileOneIsAtWork)
{
    const std::string first = dir / "first";
    const std::string second = dir / "second";
    ScratchFolder::writeall(first, "1");
    ScratchFolder::writeall(second, "2");
    user.key = "k";
    user.picks = {encipherpick, encipherpick};
    user.onchoice = [&] {
        wxArrayString names;
        names.Add(wxString::FromUTF8(second));
        dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget())->OnDropFiles(0, 0, names);
        settle();
    };
    drop({first});
    EXPECT_EQ(user.log, (Log{"choice " + first + choices, "key",
                             "choice " + second + choices, "key"}));
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"enciphered", "enciphered"}));

    const std::uint64_t before = setlongfilesize(100);
    ScratchFolder::writeall(dir / "large", randomtext(5000, 1));
    user.log.clear();
    sink.clear();
    bool ran = false;
    frame->CallAfter([&] {
        ran = workrunning();
        wxArrayString names;
        names.Add(wxString::FromUTF8(second));
        dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget())->OnDropFiles(0, 0, names);
        wxTheApp->ProcessPendingEvents();
    });
    // The menu's hash command on the worker, with its own user.
    struct MenuUser : ScriptedUser {
        std::string file;
        wxString choosefile() override { return wxString::FromUTF8(file); }
    } menuuser;
    menuuser.file = dir / "large";
    setcommandui(&menuuser);
    wxCommandEvent event(wxEVT_MENU, quorvelFrame::ID_MENUHASH);
    frame->GetEventHandler()->ProcessEvent(event);
    setcommandui(&user);
    settle();
    setlongfilesize(before);

    EXPECT_TRUE(ran) << "the drop came while the service was at work";
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "Not opened, the window is at work on another file:\n" + second}}));
    EXPECT_EQ(menuuser.log, Log{"progress hashing zorls"});
    EXPECT_TRUE(user.log.empty());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"first", "first_c3", "large", "large.sig", "second",
                                                     "second_c3"}));
}

// The real question behind the seam: a list of the choices over the main
// window, the file named, the first choice taken at the start; Cancel gives
// -1. A modal-dialog hook answers for the user.
TEST_F(OpenFilesTest, TheRealChoiceIsASmallListOverTheWindow)
{
    class Answer : public wxModalDialogHook {
    public:
        int Enter(wxDialog* dialog) override
        {
            wxSingleChoiceDialog* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
            if (!choice)
                return wxID_CANCEL;
            ++seen;
            caption = choice->GetTitle().utf8_string();
            for (wxWindow* child : choice->GetChildren()) {
                if (wxStaticText* text = dynamic_cast<wxStaticText*>(child)) // one a line
                    message += (message.empty() ? "" : "\n") + text->GetLabel().utf8_string();
                if (wxListBox* list = dynamic_cast<wxListBox*>(child))
                    for (const wxString& item : list->GetStrings())
                        items.push_back(item);
            }
            parent = choice->GetParent();
            first = choice->GetSelection();
            if (pick < 0)
                return wxID_CANCEL;
            choice->SetSelection(pick);
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}

        int pick = -1;
        int seen = 0;
        int first = -2;
        std::string caption, message;
        std::vector<wxString> items;
        wxWindow* parent = nullptr;
    };

    // Shown: a dialog over a window that is not on the screen has no parent.
    frame->Show();
    settle();
    const std::vector<wxString> choices = {"encipher", "hashing zorls", "a third"};
    for (int pick : {-1, 0, 2}) {
        SCOPED_TRACE(pick);
        Answer hook;
        hook.pick = pick;
        hook.Register();
        const int chosen = CommandUi().choosefileaction(frame, wxS("/some/where/file.txt"), choices);
        hook.Unregister();
        EXPECT_EQ(chosen, pick);
        EXPECT_EQ(hook.seen, 1);
        EXPECT_EQ(hook.caption, "Open file");
        EXPECT_EQ(hook.message, "/some/where/file.txt\nWhat shall be done with this file?");
        EXPECT_EQ(hook.parent, frame.get());
        EXPECT_EQ(hook.first, 0);
        EXPECT_EQ(hook.items, choices);
    }
    EXPECT_TRUE(sink.messages.empty());
}
