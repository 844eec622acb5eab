#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/frame.h"
#include "app/keydialog.h"
#include "app/longwork.h"
#include "app/frametest.h"
#include "app/guitest.h"
#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "support/bytes.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison of contents and not as an exception.
std::string readfile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writefile(const fs::path& p, const std::string& bytes)
{
    // Opening truncates an existing file, and the stream closes on return, so the bytes are in
    // place before a command reads them.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listdir(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives the entries in no particular order; sorting lets tests compare with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Stands in for the user: hands out the prepared files in turn ("" is a
// cancelled chooser) and answers the real key dialog, shown without a modal
// loop, with Ok, Abort or its close box.
class ScriptedUser : public CommandUi {
public:
    enum class answer { ok, abort, closebox };

    std::deque<std::string> files; // UTF-8 paths
    answer reply = answer::ok;
    std::string key; // typed before the reply
    bool replace = false; // the answer to "FILE exists. Replace it?"
    std::vector<std::string> log;

    bool confirmreplace(const wxString& file) override
    {
        log.push_back("replace " + file.utf8_string());
        return replace;
    }
    // Weak passphrases are questioned in strength_test; here they go on.
    WeakPassphraseAnswer confirmweakpassphrase(wxWindow*, const wxString&) override
    {
        return WeakPassphraseAnswer::use;
    }

    wxString choosefile() override
    {
        log.push_back("choose");
        // An empty queue counts as a cancelled chooser too, so a command that asks once too often
        // gets no file, but its extra "choose" stays in the log.
        if (files.empty())
            return wxString();
        const wxString path = wxString::FromUTF8(files.front());
        files.pop_front();
        return path;
    }

    void askkey(wxWindow* parent) override
    {
        log.push_back("key");
        // The dialog lives on the stack and is shown with Show, not ShowModal, so nothing waits
        // for input: the reply below is handled before this method returns.
        CiDet dialog(parent, -1);
        dialog.Show();
        // The text is entered whatever the reply is, so that a test can tell whether Abort or the
        // close box wrongly takes it over. ChangeValue sends no text event, unlike SetValue.
        dialog.keyfield->ChangeValue(wxString::FromUTF8(key));
        switch (reply) {
        case answer::ok: click(dialog.okbutton); break;
        case answer::abort: click(dialog.abortbutton); break;
        case answer::closebox: dialog.Close(); break;
        }
    }

    // The progress window: logs its coming and going, keeps every fraction
    // it was shown, and presses Cancel at update number `cancelat` (the first
    // is 0, before the work starts; -1: never).
    int cancelat = -1;
    // Its size is also the update count that cancelat is compared with. Nothing here empties it,
    // so a test that runs several commands with cancelat set must clear it before each.
    std::vector<double> fractions;
    wxWindow* progressparent = nullptr;

    void beginprogress(wxWindow* parent, const wxString& title, const wxString& text) override
    {
        log.push_back("progress " + title.utf8_string() + ": " + text.utf8_string());
        progressparent = parent;
    }
    bool updateprogress(double fraction) override
    {
        fractions.push_back(fraction);
        // With cancelat 1 the first update makes the size 1 and gives true (1 <= 1); the second
        // makes it 2, logs "cancel" and gives false. The equality logs the press once, while the
        // result stays false for later updates.
        if (cancelat >= 0 && fractions.size() == static_cast<std::size_t>(cancelat) + 1)
            log.push_back("cancel");
        return cancelat < 0 || fractions.size() <= static_cast<std::size_t>(cancelat);
    }
    void endprogress() override { log.push_back("end progress"); }
};

// The real main window with the scripted user in place of chooser and dialog,
// a fresh folder for files, and every message recorded.
class CommandTest : public FrameTest<ScriptedUser> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quorvel-cmd-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        fs::remove_all(dir);
    }

    void encipher(const fs::path& p)
    {
        user.files.push_back(p.string());
        run(quorvelFrame::ID_MENUENCIPHER);
    }
    void decipher(const fs::path& p)
    {
        user.files.push_back(p.string());
        run(quorvelFrame::ID_MENUDECIPHER);
    }

    fs::path dir;
};

using Messages = std::vector<RecordedMessage>;

} // namespace

TEST_F(CommandTest, EncipherThenDecipherRestoresTheFile)
{
    const std::string content = randomtext(5000, 7);
    const fs::path plain = dir / "notes.bin";
    writefile(plain, content);

    user.key = "correct horse";
    encipher(plain);
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));
    EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key"})) << "file first, then key";
    const fs::path enciphered = dir / "notes.bin_c3";
    ASSERT_TRUE(fs::exists(enciphered));
    // The enciphered file consists of whole 130-byte blocks. This leaves their number open; the
    // deciphering below is what proves the content.
    EXPECT_EQ(fs::file_size(enciphered) % 130, 0u);
    EXPECT_NE(readfile(enciphered).substr(0, content.size()), content);

    // With the plain file still there, decipher would ask whether to replace it, and the scripted
    // user says no by default.
    fs::remove(plain);
    sink.clear();
    decipher(enciphered);
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "deciphered"}}));
    EXPECT_EQ(readfile(plain), content);
}

TEST_F(CommandTest, NonAsciiKeyIsHandedOverAsItsUtf8Bytes)
{
    const std::string content = "a short text to protect\n";
    const fs::path plain = dir / "kurz.txt";
    writefile(plain, content);
    // Nine ASCII characters, one of two bytes and one of three: 9 + 2 + 3 = 14 bytes. A key cut to
    // its character count would lose the last three.
    const std::string key = "Schl\xc3\xbcssel \xe2\x82\xac"; // 11 characters, 14 bytes

    user.key = key;
    encipher(plain);
    ASSERT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));
    fs::remove(plain);

    // The file service alone, with the key's bytes, must open it again.
    char path[pathbuffersize] = {};
    const std::string name = (dir / "kurz.txt_c3").string();
    // The copy brings no terminator; the zeros that path was filled with end the string.
    std::memcpy(path, name.data(), name.size());
    ASSERT_TRUE(deciphfile(path, reinterpret_cast<const std::uint8_t*>(key.data()),
                           static_cast<std::int32_t>(key.size()), 4, 2, 65, 1));
    EXPECT_EQ(readfile(plain), content);
}

// The first command confirms a key. The later ones type another and then leave the dialog by Abort
// or its close box; that the file still opens shows the typed text was dropped and the confirmed
// key kept.
TEST_F(CommandTest, AbortOrCloseBoxUseTheKeyConfirmedEarlier)
{
    const std::string content = randomtext(777, 3);
    const fs::path plain = dir / "data";
    writefile(plain, content);
    user.key = "first key";
    encipher(plain);
    ASSERT_EQ(sink.texts(), std::vector<std::string>{"enciphered"});
    fs::remove(plain);

    for (ScriptedUser::answer reply : {ScriptedUser::answer::abort, ScriptedUser::answer::closebox}) {
        sink.clear();
        user.reply = reply;
        user.key = "another key, never confirmed";
        decipher(dir / "data_c3");
        EXPECT_EQ(sink.texts(), std::vector<std::string>{"deciphered"});
        EXPECT_EQ(readfile(plain), content);
        // Removed in each turn, so that the next one has to write it anew and meets no question
        // about replacing it.
        fs::remove(plain);
    }
}

TEST_F(CommandTest, WrongKeyReportsTheServiceMessageThenTheFailure)
{
    const fs::path plain = dir / "secret";
    writefile(plain, randomtext(400, 11));
    user.key = "right";
    encipher(plain);
    // Without the plain file in place, the last check can tell that a failed deciphering leaves no
    // output behind.
    fs::remove(plain);
    sink.clear();

    user.key = "wrong";
    decipher(dir / "secret_c3");
    // The service's own text comes under "News:", the command's verdict after it under "Message:".
    // The comparison covers the captions and the order as well as the texts.
    EXPECT_EQ(sink.messages, (Messages{{"News:", "Could not decipher file"}, {"Message:", "error deciphering"}}));
    EXPECT_FALSE(fs::exists(plain));
}

TEST_F(CommandTest, CancelledChooserStillAsksForTheKeyThenFails)
{
    struct Case {
        wxWindowID command;
        const char* failure;
    };
    for (const Case& c : {Case{quorvelFrame::ID_MENUENCIPHER, "error enciphering"},
                          Case{quorvelFrame::ID_MENUDECIPHER, "error deciphering"}}) {
        SCOPED_TRACE(c.failure);
        sink.clear();
        user.log.clear();
        // A usable key is given on purpose: the failure can then come only from the missing file,
        // not from the refusal of an empty key.
        user.key = "some key";
        user.files.push_back(""); // cancelled
        run(c.command);
        EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key"}));
        EXPECT_EQ(sink.messages, (Messages{{"Message:", c.failure}}));
        EXPECT_TRUE(listdir(dir).empty());
    }
}

TEST_F(CommandTest, EmptyKeyIsRefusedBeforeAnyFileIsTouched)
{
    const fs::path plain = dir / "file.txt";
    writefile(plain, "content");
    const fs::path fake = dir / "other_c3";
    // One block long, so its size alone does not rule it out as an enciphered file.
    writefile(fake, std::string(130, 'x'));

    struct Case {
        const char* what;
        wxWindowID command;
        fs::path file;
        ScriptedUser::answer reply;
    };
    // The second case depends on the buffer holding no key: SetUp cleared it and the first case
    // confirmed only an empty one. A case with a real key placed before it would change its
    // meaning.
    const std::vector<Case> cases = {
        {"encipher, empty key confirmed", quorvelFrame::ID_MENUENCIPHER, plain, ScriptedUser::answer::ok},
        {"encipher, no key ever given", quorvelFrame::ID_MENUENCIPHER, plain, ScriptedUser::answer::abort},
        {"decipher, empty key confirmed", quorvelFrame::ID_MENUDECIPHER, fake, ScriptedUser::answer::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.clear();
        user.key = "";
        user.reply = c.reply;
        user.files.push_back(c.file.string());
        run(c.command);
        EXPECT_EQ(sink.messages, (Messages{{"Message:", "no key given: enter a key in the key dialog"}}));
        // Neither an enciphered "file.txt_c3" nor a deciphered "other" has appeared, so the
        // refusal came before any output was created.
        EXPECT_EQ(listdir(dir), (std::vector<std::string>{"file.txt", "other_c3"}));
    }
}

TEST_F(CommandTest, PathLengthLimitsCountUtf8Bytes)
{
    // A name in our folder whose whole path has exactly `bytes` UTF-8 bytes,
    // made of ASCII letters or of two-byte characters plus padding.
    auto pathof = [&](std::size_t bytes, bool twobyte) {
        // Joining with an empty name leaves a slash at the end, so the base length already counts
        // the separator.
        const std::string base = (dir / "").string();
        std::string name;
        // Adds a two-byte character only while it still fits, else one letter. From a base of 30
        // bytes, 197 needs 167 more: 83 two-byte characters and one "n". The result thus hits the
        // wanted length exactly for odd remainders too.
        while (base.size() + name.size() < bytes)
            name += (twobyte && base.size() + name.size() + 2 <= bytes) ? "\xc3\xa4" : "n";
        return fs::path(base + name);
    };
    const std::string content = randomtext(300, 5);
    user.key = "k";

    // 196 bytes is the longest path that encipher hands over: its "_c3"
    // output has 199 bytes, the longest that decipher hands over.
    for (bool twobyte : {false, true}) {
        SCOPED_TRACE(twobyte ? "two-byte characters" : "ASCII");
        sink.clear();
        const fs::path p = pathof(196, twobyte);
        ASSERT_EQ(p.string().size(), 196u);
        writefile(p, content);
        encipher(p);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{"enciphered"});
        // Added to the string, because the path operator / would put a separator in between. 196 +
        // 3 gives the 199 bytes of the decipher limit.
        const fs::path c3 = p.string() + "_c3";
        ASSERT_TRUE(fs::exists(c3));
        fs::remove(p);
        decipher(c3);
        // The sink was not cleared between the two commands, so both messages are in it.
        EXPECT_EQ(sink.texts(), (std::vector<std::string>{"enciphered", "deciphered"}));
        EXPECT_EQ(readfile(p), content);
        fs::remove(p);
        fs::remove(c3);
    }

    // One byte more: the key dialog still comes, then the failure, and
    // nothing is written.
    struct Case {
        wxWindowID command;
        std::size_t bytes;
        bool twobyte;
        const char* failure;
    };
    // 197 bytes fail for encipher because the output would need 200. The two-byte cases have far
    // fewer characters than bytes, so a limit that counted characters would let them through and
    // the test would notice. Even the 240-byte path keeps its file name under the usual limit of
    // 255 bytes.
    const std::vector<Case> toolong = {
        {quorvelFrame::ID_MENUENCIPHER, 197, false, "error enciphering"},
        {quorvelFrame::ID_MENUENCIPHER, 197, true, "error enciphering"},
        {quorvelFrame::ID_MENUENCIPHER, 240, false, "error enciphering"},
        {quorvelFrame::ID_MENUDECIPHER, 200, false, "error deciphering"},
        {quorvelFrame::ID_MENUDECIPHER, 200, true, "error deciphering"},
    };
    for (const Case& c : toolong) {
        SCOPED_TRACE(c.bytes);
        sink.clear();
        user.log.clear();
        const fs::path p = pathof(c.bytes, c.twobyte);
        ASSERT_EQ(p.string().size(), c.bytes);
        // The input really exists, so the failure comes from the length of its path and not from a
        // missing file.
        writefile(p, content);
        user.files.push_back(p.string());
        run(c.command);
        EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key"}));
        EXPECT_EQ(sink.messages, (Messages{{"Message:", c.failure}}));
        EXPECT_EQ(listdir(dir), std::vector<std::string>{p.filename().string()});
        fs::remove(p);
    }
}

TEST_F(CommandTest, HashWritesTheSignatureBesideTheFileAndReplacesIt)
{
    const fs::path file = dir / "report.pdf";
    writefile(file, randomtext(1000, 9));
    const fs::path sig = dir / "report.pdf.sig";
    // Text of another form than a signature, so the label check below fails if the old file is
    // left in place.
    writefile(sig, "an old signature that must go");

    user.files.push_back(file.string());
    run(quorvelFrame::ID_MENUHASH);
    EXPECT_TRUE(sink.messages.empty()) << "the signature file is the whole result";
    EXPECT_EQ(user.log, std::vector<std::string>{"choose"}) << "no key dialog";
    const std::string first = readfile(sig);
    const std::string label = "hashing_zorls_65: ";
    // An assertion that ends the test, because the checks below start reading behind the label.
    ASSERT_EQ(first.compare(0, label.size(), label), 0) << first;
    EXPECT_GT(first.size(), label.size());
    // Finding no other character means digits up to the very end, without even a closing line
    // break.
    EXPECT_EQ(first.find_first_not_of("0123456789", label.size()), std::string::npos);

    user.files.push_back(file.string());
    run(quorvelFrame::ID_MENUHASH);
    // The same file gives the same signature again, and the first signature file is no obstacle to
    // writing the second.
    EXPECT_EQ(readfile(sig), first);
    EXPECT_EQ(listdir(dir), (std::vector<std::string>{"report.pdf", "report.pdf.sig"}));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(CommandTest, HashCancelledShowsOnlyItsMessage)
{
    // Plants a four-byte key; the zeros from SetUp behind it end it. The length check at the end
    // shows that the hash command leaves a confirmed key alone.
    std::memcpy(keybuffer, "kept", 4);
    user.files.push_back("");
    run(quorvelFrame::ID_MENUHASH);
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "cacelled by user"}}));
    EXPECT_EQ(user.log, std::vector<std::string>{"choose"});
    EXPECT_TRUE(listdir(dir).empty());
    EXPECT_EQ(keylength(), 4);
}

// The real chooser behind the seam: a plain open-file chooser with the
// command's message; cancelling it gives an empty path. A modal-dialog hook
// looks at the chooser and answers Cancel for the user.
TEST_F(CommandTest, AnExistingOutputIsReplacedOnlyWhenTheUserSaysYes)
{
    const fs::path plain = dir / "letter.txt";
    const fs::path enciphered = dir / "letter.txt_c3";
    writefile(plain, "first version");
    user.key = "key";
    encipher(plain);
    ASSERT_EQ(sink.texts(), std::vector<std::string>{"enciphered"});
    // Kept for comparison: after No the file must still equal it, after Yes it must differ.
    const std::string firstcipher = readfile(enciphered);

    // Encipher again over the old _c3, then decipher over the edited file.
    writefile(plain, "second version, edited since");
    // No comes first, while the old output is still there to be preserved; Yes then replaces that
    // same file. The log also fixes the order: the question about replacing follows the key.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        sink.clear();
        user.log.clear();
        user.replace = yes;
        encipher(plain);
        EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key", "replace " + enciphered.string()}));
        if (yes) {
            EXPECT_EQ(sink.texts(), std::vector<std::string>{"enciphered"});
            EXPECT_NE(readfile(enciphered), firstcipher);
        } else {
            EXPECT_TRUE(sink.messages.empty()) << "No ends the command quietly";
            EXPECT_EQ(readfile(enciphered), firstcipher);
        }
    }
    // The plain file now differs from the second version held in the enciphered file, so the
    // content afterwards tells which of the two survived.
    writefile(plain, "third version, not yet enciphered");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        sink.clear();
        user.log.clear();
        user.replace = yes;
        decipher(enciphered);
        EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key", "replace " + plain.string()}));
        EXPECT_EQ(sink.texts(), yes ? std::vector<std::string>{"deciphered"} : std::vector<std::string>{});
        EXPECT_EQ(readfile(plain), yes ? "second version, edited since" : "third version, not yet enciphered");
    }
    EXPECT_EQ(listdir(dir), (std::vector<std::string>{"letter.txt", "letter.txt_c3"}));
}

TEST_F(CommandTest, AnOutputThatIsALinkIsRefusedWithoutAQuestion)
{
    const fs::path plain = dir / "data";
    writefile(plain, "data to keep");
    writefile(dir / "other", "another file");
    fs::create_symlink("other", dir / "data_c3");
    // This link leads back to the input itself: writing the signature through it would destroy the
    // file being hashed. The other link leads to an unrelated file. Both targets are relative and
    // resolve inside the folder.
    fs::create_symlink("data", dir / "data.sig");
    user.key = "key";
    encipher(plain);
    user.files.push_back(plain.string());
    run(quorvelFrame::ID_MENUHASH);
    const std::string link = " is a symbolic link: nothing is written";
    EXPECT_EQ(sink.messages, (Messages{{"Message:", (dir / "data_c3").string() + link},
                                       {"Message:", (dir / "data.sig").string() + link}}));
    EXPECT_EQ(readfile(plain), "data to keep");
    EXPECT_EQ(readfile(dir / "other"), "another file");
    // Searching backwards from position 0 can match only at the start, so this checks that no
    // entry begins with "replace".
    for (const std::string& entry : user.log)
        EXPECT_EQ(entry.rfind("replace", 0), std::string::npos);
}

TEST(RealChooser, IsAnOpenChooserAndCancelGivesAnEmptyPath)
{
    // While registered, it is asked before a modal dialog is shown. Any answer other than
    // wxID_NONE becomes the result of ShowModal, and the dialog never opens, so the test cannot
    // hang on it.
    class CancelChooser : public wxModalDialogHook {
    public:
        int Enter(wxDialog* dialog) override
        {
            if (wxFileDialog* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
                ++seen;
                message = chooser->GetMessage();
                wildcard = chooser->GetWildcard();
                directory = chooser->GetDirectory();
                filename = chooser->GetFilename();
                style = chooser->GetWindowStyleFlag();
                parent = chooser->GetParent();
            }
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}

        int seen = 0;
        wxString message, wildcard, directory, filename;
        // With all bits set, the style check below fails if the hook never met a chooser.
        long style = -1;
        wxWindow* parent = nullptr;
    };

    RecordingSink sink;
    CancelChooser hook;
    hook.Register();
    const wxString chosen = CommandUi().choosefile();
    // Taken out before the checks, since a registered hook answers for every modal dialog in the
    // process.
    hook.Unregister();

    EXPECT_EQ(hook.seen, 1);
    EXPECT_EQ(chosen, wxString());
    EXPECT_EQ(hook.message, wxString("Choose a file to open"));
    EXPECT_EQ(hook.wildcard, wxString(wxFileSelectorDefaultWildcardStr));
    EXPECT_EQ(hook.filename, wxString());
    EXPECT_EQ(hook.parent, nullptr);
    EXPECT_EQ(hook.style & (wxFD_SAVE | wxFD_MULTIPLE | wxFD_OVERWRITE_PROMPT), 0);
    EXPECT_TRUE(sink.messages.empty());
}

// The real replace question, answered by a hook in place of the user: its
// text and buttons, and No as the button that Enter presses.
TEST(RealReplaceQuestion, AsksYesOrNoWithNoTheDefault)
{
    class Answer : public wxModalDialogHook {
    public:
        int Enter(wxDialog* dialog) override
        {
            if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                message = box->GetMessage();
                caption = box->GetTitle();
                style = box->GetMessageDialogStyle();
            }
            return answer;
        }
        void Exit(wxDialog*) override {}

        int answer = wxID_NONE;
        wxString message, caption;
        long style = 0;
    };

    struct Case {
        int answer;
        bool replace;
    };
    for (const Case c : {Case{wxID_YES, true}, Case{wxID_NO, false}}) {
        SCOPED_TRACE(c.answer);
        RecordingSink sink;
        Answer hook;
        hook.answer = c.answer;
        hook.Register();
        const bool replace = CommandUi().confirmreplace(wxS("/scratch/report.pdf_c3"));
        hook.Unregister();

        EXPECT_EQ(replace, c.replace);
        EXPECT_EQ(hook.message, wxString("/scratch/report.pdf_c3 exists. Replace it?"));
        EXPECT_EQ(hook.caption, wxString("Message:"));
        EXPECT_TRUE(hook.style & wxYES_NO);
        EXPECT_FALSE(hook.style & wxCANCEL);
        EXPECT_TRUE(hook.style & wxNO_DEFAULT) << "Enter would replace the file";
        EXPECT_TRUE(sink.messages.empty());
    }
}

namespace {

// The smallest size that goes to the worker, which keeps these tests as short as they can be.
constexpr std::size_t justabove = defaultlongfile + 1;

// An enciphered file (untagged, as older files are) whose header promises
// `length` bytes under `key`: only block 0 is enciphered for real, the other
// blocks are random, so a large one costs nothing to make and deciphers
// into random bytes.
std::string craftedcipher(std::size_t length, const std::string& key)
{
    const Format format(key);
    const std::size_t blocks = blocksfor(length);
    // For 1,048,577 bytes the header text is "si3:1048577 ", with the closing space as part of it.
    const Bytes head = craftstream("si3:" + std::to_string(length) + " ", 1);
    std::string file = format.enciphered(head, true);
    // Block 0 is already in place, so one block fewer than the total is added.
    file += randomtext((blocks - 1) * block, 17);
    return file;
}

bool nondecreasing(const std::vector<double>& v)
{
    // Once the values are known to be sorted, the first and last bound all the others. An empty
    // list passes.
    return std::is_sorted(v.begin(), v.end()) && (v.empty() || (v.front() >= 0.0 && v.back() <= 1.0));
}

} // namespace

// Above 1 MiB the service runs under the progress window, headed by the
// command's name and the file's name, and ends as it always did: the same
// messages, the same files.
TEST_F(CommandTest, AboveOneMebibyteTheProgressWindowComesAndTheResultsStayTheSame)
{
    // Pins the default limit, on which the size of the file below depends.
    EXPECT_EQ(longfilesize(), 1024u * 1024u);
    const std::string content = randomtext(justabove, 21);
    const fs::path plain = dir / "big.bin";
    writefile(plain, content);
    user.key = "long haul";

    encipher(plain);
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered"}}));
    // The window text is the bare file name, without its folder.
    EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key", "progress encipher: big.bin", "end progress"}));
    EXPECT_EQ(user.progressparent, frame.get());
    EXPECT_TRUE(nondecreasing(user.fractions));

    fs::remove(plain);
    sink.clear();
    user.log.clear();
    decipher(dir / "big.bin_c3");
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "deciphered"}}));
    EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key", "progress decipher: big.bin_c3", "end progress"}));
    EXPECT_EQ(readfile(plain), content);

    // The signature made on the worker is the one the service writes on
    // the event thread.
    sink.clear();
    user.log.clear();
    // A new command starts again from a low fraction; values left from the earlier ones would
    // break the ascending order.
    user.fractions.clear();
    user.files.push_back(plain.string());
    run(quorvelFrame::ID_MENUHASH);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "progress hashing zorls: big.bin", "end progress"}));
    EXPECT_TRUE(nondecreasing(user.fractions));
    // Read before the direct call below, which writes to the same file.
    const std::string signature = readfile(dir / "big.bin.sig");
    ASSERT_TRUE(writesignature(wxString::FromUTF8(plain.string())));
    EXPECT_EQ(readfile(dir / "big.bin.sig"), signature);

    // The size itself stays on the event thread, one byte more does not
    // (shown on a lowered size, to be quick).
    const std::uint64_t previoussize = setlongfilesize(1000);
    // Only a size above the limit goes to the worker: with the limit at 1,000, a file of 1,000
    // bytes logs just "choose" and one of 1,001 also the progress window.
    for (std::size_t bytes : {std::size_t{1000}, std::size_t{1001}}) {
        SCOPED_TRACE(bytes);
        writefile(plain, content.substr(0, bytes));
        user.log.clear();
        user.files.push_back(plain.string());
        run(quorvelFrame::ID_MENUHASH);
        const std::vector<std::string> small = {"choose"};
        const std::vector<std::string> large = {"choose", "progress hashing zorls: big.bin", "end progress"};
        EXPECT_EQ(user.log, bytes == 1000 ? small : large);
    }
    // Puts the former limit back, so that later tests see the usual one.
    setlongfilesize(previoussize);
}

// A service's own message comes first, the command's after it, as ever.
TEST_F(CommandTest, AServiceMessageOnTheWorkerComesBeforeTheCommandsMessage)
{
    // Enciphered under another key than the one typed next, which makes the service itself report
    // the failure while it runs on the worker.
    writefile(dir / "big_c3", craftedcipher(justabove, "right"));
    user.key = "wrong";
    decipher(dir / "big_c3");
    EXPECT_EQ(sink.messages, (Messages{{"News:", "Could not decipher file"}, {"Message:", "error deciphering"}}));
    EXPECT_EQ(user.log, (std::vector<std::string>{"choose", "key", "progress decipher: big_c3", "end progress"}));
    EXPECT_EQ(listdir(dir), std::vector<std::string>{"big_c3"});
}

// Cancel, before the first byte or while the service is under way, stops
// it: the folder stays exactly as it was (an existing output included, which
// the user had agreed to replace) and nothing more is said.
TEST_F(CommandTest, CancelLeavesTheFolderAsItWasAndSaysNothingMore)
{
    // Just above 1 MiB: the services need more than half a second for it on
    // one thread, so the first look (after 50 ms) comes while they work;
    // they stop within 256 KiB of it. A decipherment on every core of a
    // large machine, optimised, could be over before that look.
    setcipherthreads(1);
    struct AllThreads {
        ~AllThreads() { setcipherthreads(0); }
    } allthreads;
    const std::size_t size = justabove;
    writefile(dir / "data", randomtext(size, 5));
    writefile(dir / "data_c3", craftedcipher(size, "key"));
    writefile(dir / "data.sig", "an earlier signature");
    fs::permissions(dir / "data", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto before = ScratchFolder::folderstate(dir.string());

    struct Case {
        const char* what;
        wxWindowID command;
        const char* input;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"encipher", quorvelFrame::ID_MENUENCIPHER, "data", "encipher"},
        {"decipher", quorvelFrame::ID_MENUDECIPHER, "data_c3", "decipher"},
        {"hash", quorvelFrame::ID_MENUHASH, "data", "hashing zorls"},
    };
    for (const Case& c : cases) {
        for (int cancelat : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (cancelat == 0 ? ", Cancel at once" : ", Cancel under way"));
            sink.clear();
            user.log.clear();
            user.fractions.clear();
            user.key = "key";
            user.replace = true;
            user.cancelat = cancelat;
            user.files.push_back((dir / c.input).string());
            run(c.command);
            EXPECT_TRUE(sink.messages.empty());
            std::vector<std::string> expected = {"choose"};
            if (c.command != quorvelFrame::ID_MENUHASH)
                expected.insert(expected.end(), {"key", "replace " + (dir / (c.command == quorvelFrame::ID_MENUENCIPHER
                                                                                ? "data_c3"
                                                                                : "data"))
                                                                        .string()});
            expected.insert(expected.end(),
                            {std::string("progress ") + c.title + ": " + c.input, "cancel", "end progress"});
            EXPECT_EQ(user.log, expected);
            EXPECT_EQ(user.fractions.size(), static_cast<std::size_t>(cancelat) + 1)
                << "the work stopped at the first look after Cancel";
            EXPECT_EQ(ScratchFolder::folderstate(dir.string()), before);
        }
    }
}

// While the worker works the window goes on handling events (a queued call
// runs), but a menu command asks for nothing and the window does not close.
TEST_F(CommandTest, WhileTheWorkerWorksEventsAreHandledButNoSecondCommandStarts)
{
    writefile(dir / "data", randomtext(justabove, 6));
    bool handled = false;
    bool runningthen = false;
    // Queued now but run only when events are next handled, which happens while the command below
    // waits for its worker.
    frame->CallAfter([&] {
        handled = true;
        runningthen = workrunning();
        // Gives a wrongly started command a file to take, so it would leave a second "choose" in
        // the log. The outer command has taken its own path by then.
        user.files.push_back((dir / "data").string());
        for (wxWindowID id : {quorvelFrame::ID_MENUENCIPHER, quorvelFrame::ID_MENUDECIPHER, quorvelFrame::ID_MENUHASH,
                              quorvelFrame::ID_MENUQUIT})
            run(id);
        frame->Close();
    });
    // Ends the work at the first update after the starting one, so the test need not wait for the
    // whole file.
    user.cancelat = 1;
    user.files.push_back((dir / "data").string());
    run(quorvelFrame::ID_MENUHASH);

    EXPECT_TRUE(handled);
    EXPECT_TRUE(runningthen) << "the queued call ran while the service was at work";
    EXPECT_EQ(user.log,
              (std::vector<std::string>{"choose", "progress hashing zorls: data", "cancel", "end progress"}));
    EXPECT_TRUE(sink.messages.empty());
    // Gives a wrongly accepted Close the chance to delete the window, which would turn the weak
    // reference checked next into null.
    settle();
    EXPECT_TRUE(frame) << "the window refused to close while the service ran";
    EXPECT_EQ(listdir(dir), std::vector<std::string>{"data"});
}
