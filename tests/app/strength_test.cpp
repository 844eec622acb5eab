// The question about a weak passphrase in the window's commands that make
// something new under one: encipher, a new key pair, hiding a name. Driven
// through the CommandUi seam on the real frame; the real dialogs are built
// and pressed without a modal loop.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/frame.h"
#include "app/frametest.h"
#include "app/guitest.h"
#include "app/keydialog.h"
#include "app/strength.h"
#include "files/secretbytes.h"
#include "passphrase/generate.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// The tests rest on the strength estimate questioning the first of these and passing the second; a
// change to the estimate that moves either across the line makes them fail.
const std::string weak = "anna1990";
const std::string strong = "violin tundra gravel oxidize";

// Answers the commands' questions from its fields and keeps the order of the questions in the log.
// The choosers of files and folders answer without a log entry, so the entry counts in the tests
// cover only dialogs and questions.
class ScriptedUser : public CommandUi {
public:
    // Both the plain chooser and the input chooser give this one path, so a test that switches to
    // another file sets it once.
    std::string file;       // what the choosers give
    std::string folder;
    std::string key;        // typed into the key dialog or the new-passphrase dialog
    // Taken from the front, one for each question about a weak passphrase; a test that scripts one
    // answer gets a refusal for a second question.
    std::deque<WeakPassphraseAnswer> answers;
    std::vector<std::string> log;
    std::string generated, strength; // what the generated-passphrase window showed

    wxString choosefile() override { return wxString::FromUTF8(file); }
    wxString chooseinput(wxWindow*, const wxString&, const wxString&) override { return wxString::FromUTF8(file); }
    wxString choosefolder(wxWindow*, const wxString&) override { return wxString::FromUTF8(folder); }
    void askkey(wxWindow* parent) override
    {
        log.push_back("key");
        typekey(parent, key);
    }
    bool asknewkey(wxWindow*, NewKeyRequest& request) override
    {
        log.push_back("new key");
        request = {wxS("alice"), wxS("Alice"), 1024};
        return true;
    }
    bool asknewpassphrase(wxWindow*, const wxString&, SecretBytes& pass) override
    {
        log.push_back("new passphrase");
        // The buffer gets its size before the copy, which brings over exactly the key's bytes and
        // no terminating null.
        pass.assign(key.size());
        std::memcpy(pass.data(), key.data(), key.size());
        return true;
    }
    bool confirmreplace(const wxString&) override
    {
        // The log entry makes an unexpected replace question show up in the tests that compare the
        // whole log, and the refusal keeps the existing file.
        log.push_back("replace");
        return false;
    }
    WeakPassphraseAnswer confirmweakpassphrase(wxWindow*, const wxString& time) override
    {
        // The time goes into the log as the command worded it; the tests check only the "weak: "
        // prefix, so they do not depend on the exact estimate.
        log.push_back("weak: " + time.utf8_string());
        // An unscripted question is answered as its default would be.
        if (answers.empty())
            return WeakPassphraseAnswer::refuse;
        const WeakPassphraseAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void showgeneratedpassphrase(wxWindow*, const wxString& passphrase, const wxString& about) override
    {
        log.push_back("generated");
        generated = passphrase.utf8_string();
        strength = about.utf8_string();
    }
    void beginprogress(wxWindow*, const wxString&, const wxString&) override {}
    bool updateprogress(double) override { return true; }
    void endprogress() override {}
};

class StrengthTest : public FrameTest<ScriptedUser> {
protected:
    // Each test starts from a folder holding just notes.txt, with the choosers already pointing at
    // it.
    void SetUp() override
    {
        ScratchFolder::writeall(dir / "notes.txt", "the meeting is at nine\n");
        user.file = dir / "notes.txt";
        user.folder = dir.path();
        FrameTest::SetUp();
    }

    ScratchFolder dir;
};

using Log = std::vector<std::string>;
using Names = std::vector<std::string>;
using Messages = std::vector<RecordedMessage>;

TEST_F(StrengthTest, EncipherUnderAWeakPassphraseOnlyWhenTheUserSaysSo)
{
    user.key = weak;
    // Taken before the command runs, so that the later comparison shows any file the refused
    // command left or changed.
    const auto before = dir.fullsnapshot();
    run(quorvelFrame::ID_MENUENCIPHER); // No, the default
    ASSERT_EQ(user.log.size(), 2u);
    EXPECT_EQ(user.log[0], "key") << "the key dialog as ever, then the question";
    EXPECT_TRUE(user.log[1].starts_with("weak: ")) << user.log[1];
    EXPECT_TRUE(sink.messages.empty()) << "a No ends the command quietly";
    EXPECT_EQ(dir.fullsnapshot(), before) << "nothing written";

    user.log.clear();
    user.answers = {WeakPassphraseAnswer::use};
    run(quorvelFrame::ID_MENUENCIPHER);
    // The second entry is compared with itself because its time is not fixed here; what this
    // checks is that there are two entries and that the key came first.
    EXPECT_EQ(user.log, (Log{"key", user.log.back()}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));
    EXPECT_EQ(dir.names(), (Names{"notes.txt", "notes.txt_c3"}));
}

TEST_F(StrengthTest, AStrongPassphraseIsNeverQuestioned)
{
    user.key = strong;
    run(quorvelFrame::ID_MENUENCIPHER);
    EXPECT_EQ(user.log, (Log{"key"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));

    sink.clear();
    user.log.clear();
    run(quorvelFrame::ID_MENUHIDENAME);
    EXPECT_EQ(user.log, (Log{"new passphrase"}));
    ASSERT_EQ(sink.messages.size(), 1u);
    // Still two after hiding: the enciphered copy from the first command, and the notes under
    // their new name.
    EXPECT_EQ(dir.names().size(), 2u);
}

TEST_F(StrengthTest, DecipheringNeverAsks)
{
    user.key = weak;
    // Enciphering uses up this one answer, so a question during deciphering would be logged and
    // would break the exact log comparison below.
    user.answers = {WeakPassphraseAnswer::use};
    run(quorvelFrame::ID_MENUENCIPHER);
    ASSERT_EQ(dir.names(), (Names{"notes.txt", "notes.txt_c3"}));
    // The clear file is removed so that deciphering has a free name to write to.
    std::remove((dir / "notes.txt").c_str());
    user.log.clear();
    sink.clear();
    user.file = dir / "notes.txt_c3";
    run(quorvelFrame::ID_MENUDECIPHER);
    EXPECT_EQ(user.log, (Log{"key"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "deciphered"}}));
}

TEST_F(StrengthTest, GenerateShowsAPassphraseThatHoldsAndWritesNothing)
{
    user.key = weak;
    user.answers = {WeakPassphraseAnswer::generate};
    const auto before = dir.fullsnapshot();
    run(quorvelFrame::ID_MENUENCIPHER);
    ASSERT_EQ(user.log.size(), 3u);
    EXPECT_EQ(user.log[2], "generated");
    EXPECT_EQ(dir.fullsnapshot(), before);
    EXPECT_TRUE(sink.messages.empty());
    // Five blanks separate six words, matching the number named in the strength text.
    EXPECT_EQ(std::count(user.generated.begin(), user.generated.end(), ' '), 5) << user.generated;
    EXPECT_EQ(user.strength, "Six words drawn at random: one machine would need 24 billion years to try them all.");

    // It is what it says: enciphering under it asks nothing.
    user.log.clear();
    // No scripted answers are left, so a question here would be refused and notes.txt_c3 would not
    // appear.
    user.key = user.generated;
    run(quorvelFrame::ID_MENUENCIPHER);
    EXPECT_EQ(user.log, (Log{"key"}));
    EXPECT_EQ(dir.names(), (Names{"notes.txt", "notes.txt_c3"}));
}

TEST_F(StrengthTest, NewKeyPairAndHideAskToo)
{
    user.key = weak;
    const auto before = dir.fullsnapshot();
    run(quorvelFrame::ID_MENUNEWKEYPAIR);
    // The log runs on through both commands: "new key", "new passphrase" and the question make
    // three, then hiding adds its own passphrase and question for five.
    ASSERT_EQ(user.log.size(), 3u);
    EXPECT_EQ(user.log[1], "new passphrase") << "after the id and the folder";
    EXPECT_TRUE(user.log[2].starts_with("weak: "));
    run(quorvelFrame::ID_MENUHIDENAME);
    EXPECT_EQ(user.log.size(), 5u);
    EXPECT_EQ(dir.fullsnapshot(), before) << "no key made, nothing renamed";
    EXPECT_TRUE(sink.messages.empty());

    user.answers = {WeakPassphraseAnswer::use};
    run(quorvelFrame::ID_MENUHIDENAME);
    // One name, and not the old one: the file was renamed, not copied.
    EXPECT_EQ(dir.names().size(), 1u);
    EXPECT_NE(dir.names().front(), "notes.txt");
}

TEST_F(StrengthTest, TheRealQuestionDefaultsToNo)
{
    WeakPassphraseDialog dialog(frame, wxS("3 minutes"));
    EXPECT_EQ(dialog.GetTitle(), wxS("Weak passphrase"));
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.nobutton);
    EXPECT_EQ(dialog.GetEscapeId(), wxID_NO);
    // Read before any button is pressed, so a dialog that closes without a choice counts as No.
    EXPECT_EQ(dialog.GetReturnCode(), wxID_NO);
    bool found = false;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            wxString said = text->GetLabel(); // wrapped at blanks
            said.Replace(wxS("\n"), wxS(" "));
            found = found || said.StartsWith(wxS("This passphrase could be guessed in about 3 minutes. Use it anyway?"));
        }
    EXPECT_TRUE(found);
    struct Case {
        wxButton* button;
        int code;
    };
    // A press hides the dialog, so each round shows it again. Yes comes first, so the No round has
    // to change the code from Yes and cannot pass on the initial value.
    for (const Case& c : {Case{dialog.yesbutton, wxID_YES}, Case{dialog.nobutton, wxID_NO}}) {
        dialog.Show();
        click(c.button);
        EXPECT_EQ(dialog.GetReturnCode(), c.code);
        EXPECT_FALSE(dialog.IsShown());
    }
    dialog.Show();
    // The loop left the code at No, so this button must set a code of its own for the command to
    // tell it from both answers.
    click(dialog.generatebutton);
    EXPECT_NE(dialog.GetReturnCode(), wxID_YES);
    EXPECT_NE(dialog.GetReturnCode(), wxID_NO);
}

TEST_F(StrengthTest, TheGeneratedPassphraseIsShownSelectedToCopy)
{
    GeneratedPassphraseDialog dialog(frame, wxString::FromUTF8(strong), wxS("about it"));
    EXPECT_EQ(dialog.passphrasefield->GetValue(), wxString::FromUTF8(strong));
    EXPECT_FALSE(dialog.passphrasefield->IsEditable());
    long from = 0, to = 0;
    dialog.passphrasefield->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    // The passphrase is plain ASCII, so its byte count equals the character position where the
    // selection ends: 28 here.
    EXPECT_EQ(to, static_cast<long>(strong.size()));
}

} // namespace
