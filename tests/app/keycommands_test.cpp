// The commands beside the three, driven through the command seam on the real
// main window, on real files in a scratch folder, and checked against the
// real quorvel-cli: what one program makes the other reads.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/frame.h"
#include "app/frametest.h"
#include "app/guitest.h"
#include "app/keycommands.h"
#include "app/keydialog.h"
#include "app/keydialogs.h"
#include "app/longwork.h"
#include "files/keyfile.h"
#include "files/secretbytes.h"
#include "publickey/keyexport.h"
#include "publickey/keygen.h"
#include "support/recording_sink.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;
// Typed in the window and written to the file "pass" for the command line, so that keys made by
// one program open in the other. TearDown() searches messages and log for it, so it must not be a
// phrase that a message could contain for other reasons.
const std::string passphrase = "a passphrase long enough";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Stands in for the user: hands out the prepared files, folders, key pair
// request and passphrases in turn (an empty one cancels), answers the
// replace question, and presses Cancel in the progress window when told.
// The log names each question, never a passphrase.
class ScriptedUser : public CommandUi {
public:
    // The file choosers take from the front, so the entries stand in the order in which a command
    // asks for them. A queue that has run out also counts as Cancel.
    std::deque<std::string> inputs;  // "" cancels the chooser
    std::deque<std::string> folders; // "" cancels
    std::deque<std::string> passphrases; // "" cancels
    // 1024 bits is the least that the real dialog offers, which keeps the key search short.
    NewKeyRequest newkey{wxS("alice"), wxS("Alice Liddell"), 1024};
    bool givekey = true;
    // No by default, so a test that expects an output to be replaced has to say so.
    bool replace = false;
    int cancelat = -1; // the progress update that presses Cancel (0: before the work)
    // Counts the updates of the current progress window only; beginprogress() sets it back to 0.
    int updates = 0;
    std::vector<std::string> log;
    std::vector<std::string> wildcards;

    void askkey(wxWindow*) override { log.push_back("key"); } // never a real dialog
    wxString choosefile() override // the hash command's
    {
        log.push_back("choose");
        return next(inputs);
    }
    wxString chooseinput(wxWindow*, const wxString&, const wxString& wildcard) override
    {
        log.push_back("choose");
        wildcards.push_back(wildcard.utf8_string());
        return next(inputs);
    }
    wxString choosefolder(wxWindow*, const wxString&) override
    {
        log.push_back("folder");
        return next(folders);
    }
    bool asknewkey(wxWindow*, NewKeyRequest& request) override
    {
        log.push_back("new key");
        request = newkey;
        return givekey;
    }
    bool asknewpassphrase(wxWindow*, const wxString&, SecretBytes& pass) override
    {
        // Logged under another name than askpassphrase(), so a test can tell whether a command
        // asked for a new passphrase or for an existing one. Both draw on the same queue.
        log.push_back("new passphrase");
        return give(pass);
    }
    bool askpassphrase(wxWindow*, const wxString&, SecretBytes& pass) override
    {
        log.push_back("passphrase");
        return give(pass);
    }
    // Weak passphrases are questioned in strength_test; here they go on.
    WeakPassphraseAnswer confirmweakpassphrase(wxWindow*, const wxString&) override
    {
        // Leaves no log entry, so the expected logs do not depend on whether a test's passphrase
        // counts as weak.
        return WeakPassphraseAnswer::use;
    }
    bool confirmreplace(const wxString& file) override
    {
        log.push_back("replace " + file.utf8_string());
        return replace;
    }
    void beginprogress(wxWindow*, const wxString& title, const wxString& text) override
    {
        log.push_back("progress " + title.utf8_string() + ": " + text.utf8_string());
        updates = 0;
    }
    bool updateprogress(double) override
    {
        // With cancelat 0 the very first update returns false; with 1 the first returns true and
        // the second false. Every later update also returns false, but "cancel" is logged once, as
        // the counter matches only once. With -1 all updates return true and nothing is logged.
        const bool go = cancelat < 0 || updates < cancelat;
        if (updates++ == cancelat)
            log.push_back("cancel");
        return go;
    }
    void endprogress() override { log.push_back("end progress"); }

private:
    // Gives the same empty string for a queue that has run out and for a prepared "", but only the
    // latter uses up an entry.
    static wxString next(std::deque<std::string>& queue)
    {
        if (queue.empty())
            return {};
        const std::string front = queue.front();
        queue.pop_front();
        return wxString::FromUTF8(front);
    }
    // On Cancel `pass` is left untouched and false returned. Otherwise it receives the UTF-8 bytes
    // alone, with no closing NUL.
    bool give(SecretBytes& pass)
    {
        const wxString typed = next(passphrases);
        if (typed.empty())
            return false;
        const std::string bytes = typed.utf8_string();
        pass.assign(bytes.size());
        std::memcpy(pass.data(), bytes.data(), bytes.size());
        return true;
    }
};

using Log = std::vector<std::string>;
using Messages = std::vector<RecordedMessage>;

// The real main window with the scripted user, a scratch folder and every
// message recorded.
class KeyCommandTest : public FrameTest<ScriptedUser> {
protected:
    void SetUp() override
    {
        // Stops before anything is written if the scratch folder could not be made, as all paths
        // are built on it.
        ASSERT_FALSE(dir.path().empty());
        // The file ends in a newline while the scripted user types the bare passphrase, so the
        // tests hold only if the command line leaves the line end out.
        write("pass", passphrase + "\n");
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        // The frame goes first, so that anything said while it closes is searched too.
        FrameTest::TearDown();
        // The passphrase is never shown, nor in the user's log.
        for (const RecordedMessage& m : sink.messages)
            EXPECT_FALSE(contains(m.text, passphrase)) << m.text;
        for (const std::string& entry : user.log)
            EXPECT_FALSE(contains(entry, passphrase)) << entry;
    }

    ProgramResult quorvelcli(std::vector<std::string> args)
    {
        // Callers pass only the arguments; the program's own path goes in front. It runs in the
        // scratch folder, so plain names such as "doc" work there, whereas the window is given
        // full paths.
        args.insert(args.begin(), cli);
        return runprogram(args, {}, dir.path());
    }
    // A 1024-bit key pair `id` made by quorvel-cli under the passphrase.
    void clikeygen(const std::string& id)
    {
        // Every pair carries the name "Bob" whatever its id, which is why later messages read
        // "carol (Bob)".
        const ProgramResult r =
            quorvelcli({"keygen", "--id", id, "--name", "Bob", "--bits", "1024", "--passphrase-file", "pass"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string path(const std::string& name) const { return dir / name; }
    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }
    void write(const std::string& name, const std::string& content) { ScratchFolder::writeall(dir / name, content); }
    // Starts a test step afresh.
    void clear()
    {
        // Forgets what was said and asked but keeps the prepared answers, `replace` and
        // `cancelat`. Answers may therefore be set before or after this call.
        sink.clear();
        user.log.clear();
    }

    ScratchFolder dir;
};

// 82 bytes, so longer than one block of 65: results on this file come without the warning about a
// file that is too small.
const std::string document = "the text to be signed, more than one block of sixty-five bytes long, word for word";

} // namespace

TEST_F(KeyCommandTest, AKeyPairMadeInTheWindowSignsAFileThatTheCliVerifies)
{
    // All answers have to be queued before run(), because the command asks its questions while
    // run() is still executing.
    user.folders = {dir.path()};
    user.passphrases = {passphrase};
    run(quorvelFrame::ID_MENUNEWKEYPAIR);
    // The passphrase is asked before the search begins, so the user need not wait for the key to
    // answer. No replace question appears, since the folder holds no files of that id yet.
    EXPECT_EQ(user.log, (Log{"new key", "folder", "new passphrase", "progress New key pair: alice (1024 bits)",
                             "end progress"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "new key pair of 1024 bits:\npublic key to hand out: " +
                                                        path("alice.r_exp") +
                                                        "\nkey set, kept under your passphrase: " +
                                                        path("alice.r_key_c3")}}));
    // "pass" is the passphrase file from SetUp(); nothing else, such as a temporary file, may be
    // left beside the two key files.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"alice.r_exp", "alice.r_key_c3", "pass"}));
    struct stat st;
    ASSERT_EQ(stat(path("alice.r_key_c3").c_str(), &st), 0);
    // The key set may be read and written by its owner only. The mask drops the file type bits,
    // which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Signed in the window, file first, then the key set and its passphrase.
    write("doc", document);
    clear();
    user.inputs = {path("doc"), path("alice.r_key_c3")};
    user.passphrases = {passphrase};
    run(quorvelFrame::ID_MENUSIGN);
    // No progress entries here: the file is shorter than the size from which a file counts as
    // long, which a later test lowers with setlongfilesize().
    EXPECT_EQ(user.log, (Log{"choose", "choose", "passphrase"}));
    EXPECT_EQ(sink.messages,
              (Messages{{"Message:", "signed with the key set alice (Alice Liddell):\n" + path("doc.rsg")}}));
    ProgramResult r = quorvelcli({"verify", "--key", "alice.r_exp", "doc.rsg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "doc: OK\n");

    // The file changed: the command line and the window say FAILED.
    write("doc", document + ".");
    r = quorvelcli({"verify", "--key", "alice.r_exp", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "doc: FAILED\n");
    clear();
    // The user picks only the signature and the key. The signed file is found from the signature's
    // name, "doc.rsg" without its ending.
    user.inputs = {path("doc.rsg"), path("alice.r_exp")};
    run(quorvelFrame::ID_MENUVERIFY);
    EXPECT_EQ(user.log, (Log{"choose", "choose"})) << "a public key asks for no passphrase";
    EXPECT_EQ(sink.messages, (Messages{{"Message:", path("doc") + ": signature FAILED\nnot signed with this key, "
                                                                  "or changed since it was signed"}}));
}

TEST_F(KeyCommandTest, ASignatureFromTheCliIsVerifiedInTheWindow)
{
    clikeygen("bob");
    write("doc", document);
    write("small", "x");
    // Two files signed in one run; "small" has a single byte, to bring out the warning about short
    // files.
    ProgramResult r = quorvelcli({"sign", "--key", "bob.r_key_c3", "--passphrase-file", "pass", "doc", "small"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Bob's modulus with the exponent 1: a key that protects nothing, which
    // verify takes with a warning.
    {
        wxString id, name;
        LocalNum e(8), n(8);
        ASSERT_TRUE(readexport(wxString::FromUTF8(path("bob.r_exp")), id, name, e, n));
        // Raising a number to the power 1 leaves it as it is, so anyone could write a signature
        // that this key opens. The modulus stays Bob's, so the exponent is the only thing wrong
        // with the key.
        setint(e, 1);
        write("weak.r_exp", exporttext(wxS("weak"), wxS(""), e, n));
    }

    // With the public key, with the key set, and a file too short for the
    // digest's block, whose warning comes with the result.
    struct Case {
        const char* what;
        const char* signature;
        const char* key;
        Log log;
        std::string text;
    };
    // A warning is joined to the result after an empty line instead of coming as a message of its
    // own, so each case expects exactly one message. The last one fails because Bob's signature
    // was made to be opened with his real exponent, not with 1.
    const std::vector<Case> cases = {
        {"public key", "doc.rsg", "bob.r_exp", {"choose", "choose"},
         path("doc") + ": signature OK\nsigned with the key bob (Bob)"},
        {"key set", "doc.rsg", "bob.r_key_c3", {"choose", "choose", "passphrase"},
         path("doc") + ": signature OK\nsigned with the key bob (Bob)"},
        {"small file", "small.rsg", "bob.r_exp", {"choose", "choose"},
         path("small") + ": signature OK\nsigned with the key bob (Bob)\n\nwarning!!\n File is too small!!\npatching "
                         "necessary"},
        {"unusable key", "doc.rsg", "weak.r_exp", {"choose", "choose"},
         path("doc") + ": signature FAILED\nnot signed with this key, or changed since it was signed\n\nwarning: " +
             path("weak.r_exp") + ": unusable key (exponent 1): anyone may have made its signatures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        user.inputs = {path(c.signature), path(c.key)};
        // Set for every case though only the key set uses it up; assigning the queue anew removes
        // what the case before left over.
        user.passphrases = {passphrase};
        run(quorvelFrame::ID_MENUVERIFY);
        EXPECT_EQ(user.log, c.log);
        EXPECT_EQ(sink.messages, (Messages{{"Message:", c.text}}));
    }

    // Given from outside, the signature needs no chooser.
    clear();
    user.inputs = {path("bob.r_exp")};
    // The file passed in takes the place of the first chooser, so only the key is asked for and
    // the log has one "choose" instead of two.
    verifysignature(frame, wxString::FromUTF8(path("doc.rsg")));
    EXPECT_EQ(user.log, (Log{"choose"}));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{path("doc") + ": signature OK\nsigned with the key bob (Bob)"});
}

TEST_F(KeyCommandTest, FilesForAKeyHolderGoBothWaysBetweenWindowAndCli)
{
    clikeygen("carol");
    const std::string letter = "Dear Carol,\nthis is for your eyes only.\n" + std::string(500, '.');
    write("letter", letter);

    // Enciphered in the window for the public key: the key, then the file.
    user.inputs = {path("carol.r_exp"), path("letter")};
    // This command asks for the key first and the file second, the reverse of signing and
    // deciphering, so the inputs are queued that way round.
    run(quorvelFrame::ID_MENURSAENCIPHER);
    EXPECT_EQ(user.log, (Log{"choose", "choose"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "enciphered for carol (Bob):\n" + path("letter_rsa")}}));
    ProgramResult r = quorvelcli({"rsa-decipher", "--key", "carol.r_key_c3", "--passphrase-file", "pass", "letter_rsa"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Deciphering turns the ending "_rsa" into "_p", so the original "letter" is still there and
    // cannot be mistaken for the result.
    EXPECT_EQ(read("letter_p"), letter);

    // Enciphered by the command line, deciphered in the window: the file,
    // then the key set and its passphrase.
    const std::string note = "a note enciphered on the command line";
    write("note", note);
    r = quorvelcli({"rsa-encipher", "--to", "carol.r_exp", "note"});
    ASSERT_EQ(r.status, 0) << r.err;
    clear();
    user.inputs = {path("note_rsa"), path("carol.r_key_c3")};
    user.passphrases = {passphrase};
    run(quorvelFrame::ID_MENURSADECIPHER);
    EXPECT_EQ(user.log, (Log{"choose", "choose", "passphrase"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "deciphered with the key set carol (Bob):\n" + path("note_p")}}));
    EXPECT_EQ(read("note_p"), note);

    // With the key set as the holder's key, and the file given from
    // outside: only the key is asked for.
    clear();
    // The command before used up both inputs, so the chooser finds an empty queue, which counts as
    // Cancel.
    rsaencipherfile(frame, wxString::FromUTF8(path("note")));
    // (no key chosen: the command ends quietly)
    EXPECT_EQ(user.log, (Log{"choose"}));
    EXPECT_TRUE(sink.messages.empty());
    user.inputs = {path("carol.r_key_c3")};
    user.passphrases = {passphrase};
    // "note_rsa" is still there from the command line's run, so this time the replace question
    // comes and needs a Yes.
    user.replace = true;
    clear();
    rsaencipherfile(frame, wxString::FromUTF8(path("note")));
    // The key set is opened before the replace question, so a wrong passphrase would end the
    // command without the user being asked about the file.
    EXPECT_EQ(user.log, (Log{"choose", "passphrase", "replace " + path("note_rsa")}));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"enciphered for carol (Bob):\n" + path("note_rsa")});
    // Removes the result of the earlier deciphering, so that the text read below can only come
    // from this run.
    std::remove(path("note_p").c_str());
    r = quorvelcli({"rsa-decipher", "--key", "carol.r_key_c3", "--passphrase-file", "pass", "note_rsa"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("note_p"), note);
}

TEST_F(KeyCommandTest, CheckSignatureFileSaysOkAndFailed)
{
    write("report", std::string(1000, 'r'));
    user.inputs = {path("report")};
    run(quorvelFrame::ID_MENUHASH);
    // Hashing from the menu writes "report.sig" and reports nothing when it succeeds.
    ASSERT_TRUE(sink.messages.empty());

    clear();
    user.inputs = {path("report.sig")};
    run(quorvelFrame::ID_MENUCHECKSIG);
    EXPECT_EQ(user.log, (Log{"choose"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", path("report") + ": OK\nthe file is as it was when its "
                                                                     "signature file was written"}}));

    // The command line agrees, both ways.
    write("report", std::string(999, 'r') + "R");
    // The changed file still has 1000 bytes and differs only in the last one, so its length alone
    // does not give the change away.
    EXPECT_EQ(quorvelcli({"check", "report.sig"}).out, "report: FAILED\n");
    clear();
    checksignature(frame, wxString::FromUTF8(path("report.sig")));
    EXPECT_TRUE(user.log.empty());
    EXPECT_EQ(sink.texts(), std::vector<std::string>{path("report") + ": FAILED\nthe file has changed since its "
                                                                      "signature file was written"});
    // Writes a new signature file for the changed report, so the same check that failed just
    // before must now succeed.
    ASSERT_EQ(quorvelcli({"hash", "report"}).status, 0);
    clear();
    checksignature(frame, wxString::FromUTF8(path("report.sig")));
    EXPECT_EQ(sink.texts().size(), 1u);
    EXPECT_TRUE(sink.texts().front().starts_with(path("report") + ": OK\n"));

    // What is not a signature, or has no data file, is said as such.
    write("letter.sig", "Dear reader");
    write("letter", "text");
    // A well-formed signature whose data file does not exist, so the refusal has to come from the
    // missing "orphan" and not from the signature's format.
    write("orphan.sig", read("report.sig"));
    // The first name is refused for its ending, though the file exists. "letter.sig" has the right
    // ending and a data file beside it, so its content is the only thing left to refuse.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"report", path("report") + " is not a signature file name (FILE.sig)"},
        {"letter.sig", path("letter.sig") + ": not a signature file (expected 'hashing_zorls_65: ' and decimal "
                                            "digits)"},
        {"orphan.sig", path("orphan") + ": No such file or directory"},
    };
    for (const auto& [name, text] : refusals) {
        SCOPED_TRACE(name);
        clear();
        checksignature(frame, wxString::FromUTF8(path(name)));
        EXPECT_EQ(sink.messages, (Messages{{"Message:", text}}));
    }
}

TEST_F(KeyCommandTest, HiddenNamesComeBackInTheWindowAndOnTheCommandLine)
{
    write("plan.txt", "the plan");
    // Taken before the name is hidden; both ways of revealing it must bring the folder back to
    // exactly this state.
    const auto before = dir.fullsnapshot();
    user.inputs = {path("plan.txt")};
    user.passphrases = {passphrase};
    run(quorvelFrame::ID_MENUHIDENAME);
    EXPECT_EQ(user.log, (Log{"choose", "new passphrase"})) << "a new passphrase is asked twice";
    std::vector<std::string> names = dir.names();
    ASSERT_EQ(names.size(), 2u);
    // The folder holds two files, so the hidden one is whichever is not the passphrase file.
    const std::string hidden = names.front() == "pass" ? names.back() : names.front();
    EXPECT_EQ(hidden.find_first_not_of("0123456789abcdef"), std::string::npos) << hidden;
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "name hidden:\n" + path("plan.txt") + "\n-> " + hidden}}));

    // The command line gives it back, hides it again, and the window
    // reveals it; a wrong passphrase renames nothing.
    ProgramResult r = quorvelcli({"unhide", "--passphrase-file", "pass", hidden});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.fullsnapshot(), before);
    // The steps below go on using the name that the window made, so the command line must turn the
    // same name and passphrase into the same hidden name.
    ASSERT_EQ(quorvelcli({"hide", "--passphrase-file", "pass", "plan.txt"}).status, 0);
    const auto hiddenstate = dir.fullsnapshot();
    clear();
    user.inputs = {path(hidden)};
    user.passphrases = {"not the passphrase"};
    run(quorvelFrame::ID_MENUREVEALNAME);
    EXPECT_EQ(user.log, (Log{"choose", "passphrase"}));
    ASSERT_EQ(sink.messages.size(), 1u);
    // Only the start and the end of the message are fixed here: which file it concerns and that
    // nothing was renamed.
    EXPECT_TRUE(sink.messages[0].text.starts_with(path(hidden) + ":")) << sink.messages[0].text;
    EXPECT_TRUE(sink.messages[0].text.ends_with("nothing is renamed")) << sink.messages[0].text;
    EXPECT_EQ(dir.fullsnapshot(), hiddenstate);

    clear();
    user.passphrases = {passphrase};
    // Called directly with the file, so the passphrase is the only question.
    revealfilename(frame, wxString::FromUTF8(path(hidden)));
    EXPECT_EQ(user.log, (Log{"passphrase"}));
    EXPECT_EQ(sink.messages, (Messages{{"Message:", "name revealed:\n" + path(hidden) + "\n-> plan.txt"}}));
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// Keys that protect nothing, a wrong passphrase, an output the user will not
// have replaced, a name of the wrong kind: one message (or, for a No,
// none), and the folder as it was.
TEST_F(KeyCommandTest, RefusalsLeaveTheFolderAsItWas)
{
    clikeygen("dave");
    write("doc", document);
    // These two stand in the way of signing and enciphering "doc", which brings up the replace
    // question. They also serve as inputs: the first is no real signature, and the second has the
    // right name for deciphering.
    write("doc.rsg", "an earlier signature");
    write("doc_rsa", "an earlier file for a key");
    // The same modulus with the exponent 1: the number would stay in clear.
    {
        wxString id, name;
        LocalNum e(8), n(8);
        ASSERT_TRUE(readexport(wxString::FromUTF8(path("dave.r_exp")), id, name, e, n));
        setint(e, 1);
        write("weak.r_exp", exporttext(wxS("weak"), wxS("Weak"), e, n));
    }
    // Taken after all preparations and compared after every case, so a case that leaves something
    // behind is named by its own trace.
    const auto before = dir.fullsnapshot();

    struct Case {
        const char* what;
        wxWindowID command;
        std::deque<std::string> inputs;
        std::deque<std::string> passphrases;
        Log log;
        std::vector<std::string> texts;
    };
    // The logs also fix how early a command gives up. An unusable key ends enciphering before the
    // file is asked for, and a public key given for signing is refused before any passphrase is
    // asked for. A replace question answered No ends the command with no message.
    const std::vector<Case> cases = {
        {"encipher for an unusable key", quorvelFrame::ID_MENURSAENCIPHER, {path("weak.r_exp")}, {}, {"choose"},
         {path("weak.r_exp") + ": unusable key (exponent 1): nothing is written"}},
        {"sign with a wrong passphrase", quorvelFrame::ID_MENUSIGN, {path("doc"), path("dave.r_key_c3")},
         {"wrong passphrase"}, {"choose", "choose", "passphrase"},
         {"Key set could not be deciphered (wrong passphrase?): " + path("dave.r_key_c3")}},
        {"sign, the signature kept", quorvelFrame::ID_MENUSIGN, {path("doc"), path("dave.r_key_c3")}, {passphrase},
         {"choose", "choose", "passphrase", "replace " + path("doc.rsg")}, {}},
        {"encipher, the old file kept", quorvelFrame::ID_MENURSAENCIPHER, {path("dave.r_exp"), path("doc")}, {},
         {"choose", "choose", "replace " + path("doc_rsa")}, {}},
        {"sign with a public key", quorvelFrame::ID_MENUSIGN, {path("doc"), path("dave.r_exp")}, {},
         {"choose", "choose"}, {path("dave.r_exp") + " is not a key set (ID.r_key_c3)"}},
        {"decipher what is no _rsa", quorvelFrame::ID_MENURSADECIPHER, {path("doc")}, {}, {"choose"},
         {path("doc") + " is not a file enciphered for a key (FILE_rsa)"}},
        {"verify what is no signature", quorvelFrame::ID_MENUVERIFY, {path("doc.rsg")}, {}, {"choose"},
         {path("doc.rsg") + ": not a signature file (expected 'rsg: ' and decimal digits)"}},
        {"the passphrase cancelled", quorvelFrame::ID_MENURSADECIPHER, {path("doc_rsa"), path("dave.r_key_c3")},
         {""}, {"choose", "choose", "passphrase"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        // The queues are copied from the table, because the command empties the user's own while
        // it runs.
        user.inputs = c.inputs;
        user.passphrases = c.passphrases;
        run(c.command);
        EXPECT_EQ(user.log, c.log);
        EXPECT_EQ(sink.texts(), c.texts);
        EXPECT_EQ(dir.fullsnapshot(), before);
    }

    // A key pair over an existing one is asked about before any key is
    // searched; No keeps both.
    clear();
    user.newkey.id = wxS("dave");
    user.folders = {dir.path()};
    run(quorvelFrame::ID_MENUNEWKEYPAIR);
    // The question about the first of the two files is enough: No ends the command before a
    // passphrase is asked for and before the progress window opens.
    EXPECT_EQ(user.log, (Log{"new key", "folder", "replace " + path("dave.r_exp")}));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(dir.fullsnapshot(), before);

    // An id that could not name the key files, and a wrong number of bits.
    for (const NewKeyRequest& request :
         {NewKeyRequest{wxS("a/b"), wxS(""), 1024}, NewKeyRequest{wxS("ok"), wxS(""), 512}}) {
        clear();
        user.newkey = request;
        run(quorvelFrame::ID_MENUNEWKEYPAIR);
        // Both requests are refused straight after the dialog, before a folder is asked for. "a/b"
        // contains a slash; "ok" is a usable id, so there the 512 bits, below the minimum of 1024,
        // are the reason.
        EXPECT_EQ(user.log, Log{"new key"});
        EXPECT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

// Cancel in the progress window stops the key search or the file's work:
// nothing is written and nothing is said.
TEST_F(KeyCommandTest, CancelStopsTheWorkAndLeavesTheFolderAsItWas)
{
    clikeygen("erin");
    write("big", std::string(5000, 'b'));
    const auto before = dir.fullsnapshot();
    // "big" has 5000 bytes, so with the limit lowered to 1000 it counts as long and its commands
    // open the progress window. The call returns the old limit.
    const std::uint64_t previoussize = setlongfilesize(1000);
    // Puts the limit back when the test is left in whatever way, including the early return of a
    // failed ASSERT below.
    struct Restore {
        std::uint64_t size;
        ~Restore() { setlongfilesize(size); }
    } restore{previoussize};

    // 0 cancels at the first update, before the work starts; 1 lets that one pass and cancels at
    // the next, with the search under way.
    for (int cancelat : {0, 1}) {
        SCOPED_TRACE(cancelat);
        clear();
        user.cancelat = cancelat;
        user.newkey = {wxS("frank"), wxS(""), 8192}; // long enough to be under way at the first look
        user.folders = {dir.path()};
        user.passphrases = {passphrase};
        run(quorvelFrame::ID_MENUNEWKEYPAIR);
        // "end progress" after "cancel" shows that the progress window is closed on this path too.
        EXPECT_EQ(user.log, (Log{"new key", "folder", "new passphrase", "progress New key pair: frank (8192 bits)",
                                 "cancel", "end progress"}));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(dir.fullsnapshot(), before);
    }

    struct Case {
        const char* what;
        wxWindowID command;
        std::deque<std::string> inputs;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"encipher for a key holder", quorvelFrame::ID_MENURSAENCIPHER, {path("erin.r_exp"), path("big")},
         "progress Encipher for a key holder: big"},
        {"sign", quorvelFrame::ID_MENUSIGN, {path("big"), path("erin.r_key_c3")}, "progress Sign: big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        user.cancelat = 0;
        user.inputs = c.inputs;
        // Only signing uses this up, for the key set; enciphering with the public key never asks
        // for it.
        user.passphrases = {passphrase};
        run(c.command);
        // Guards the iterator arithmetic below, which would reach before the start of a shorter
        // log.
        ASSERT_GE(user.log.size(), 3u);
        // The questions before the progress window differ between the two commands, so only the
        // last three entries are compared.
        EXPECT_EQ(Log(user.log.end() - 3, user.log.end()), (Log{c.title, "cancel", "end progress"}));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

TEST(KeyCommandIds, FollowTheKeyDialogsInMenuOrder)
{
    // Begins with the key dialog's last identifier, so the new ones must continue the earlier row
    // without a gap. The five commands of the Keys menu come first, then the three that stand in
    // the second menu.
    const std::vector<wxWindowID> ids = {
        CiDet::ID_BUTTON2,          quorvelFrame::ID_MENUNEWKEYPAIR, quorvelFrame::ID_MENURSAENCIPHER,
        quorvelFrame::ID_MENURSADECIPHER, quorvelFrame::ID_MENUSIGN, quorvelFrame::ID_MENUVERIFY,
        quorvelFrame::ID_MENUCHECKSIG, quorvelFrame::ID_MENUHIDENAME, quorvelFrame::ID_MENUREVEALNAME,
    };
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1) << "identifier " << i;
}

// The real dialogs, shown without a modal loop and answered by clicks.
TEST(KeyDialogs, NewKeyPairStartsAtTheCommandLinesDefaultAndRefusesAnUnusableId)
{
    RecordingSink sink;
    wxWeakRef<NewKeyDialog> dialog = new NewKeyDialog(nullptr);
    dialog->Show();
    EXPECT_EQ(dialog->bitsfield->GetMin(), 1024);
    EXPECT_EQ(dialog->bitsfield->GetMax(), 8192);
    EXPECT_EQ(dialog->bitsfield->GetValue(), 3072);
    // The command line's help states the same range and default, so changing them in only one of
    // the two programs fails here.
    const ProgramResult help = runprogram({cli, "keygen", "--help"});
    EXPECT_TRUE(contains(help.out, "1024 to 8192 (3072)")) << help.out;

    // Contains a slash, so it could lead out of the chosen folder and must not be accepted as a
    // file name.
    dialog->idfield->ChangeValue(wxS("../up"));
    click(dialog->okbutton);
    EXPECT_TRUE(dialog->IsShown()) << "the dialog stays for the user to mend the id";
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              "the id must be a plain file name: not empty, no '/', \n no control characters, not '.' or '..'");

    // The same dialog is filled in again after the refusal, which shows that a refused id does not
    // spoil the next attempt.
    dialog->idfield->ChangeValue(wxS("me"));
    dialog->namefield->ChangeValue(wxS("Me Myself"));
    dialog->bitsfield->SetValue(4096);
    click(dialog->okbutton);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    // Read after OK has hidden the dialog but before Destroy(), while its fields still exist.
    const NewKeyRequest request = dialog->request();
    EXPECT_EQ(request.id, wxS("me"));
    EXPECT_EQ(request.name, wxS("Me Myself"));
    EXPECT_EQ(request.bits, 4096u);
    dialog->Destroy();
    settle();
}

TEST(KeyDialogs, APassphraseIsHiddenAndANewOneMustBeTypedTheSameTwice)
{
    RecordingSink sink;
    // The last argument asks for a new passphrase and brings the second field; with false, as at
    // the end of this test, `again` is null.
    wxWeakRef<PassphraseDialog> dialog = new PassphraseDialog(nullptr, wxS("Passphrase for x"), true);
    dialog->Show();
    ASSERT_NE(dialog->again, nullptr);
    EXPECT_TRUE(dialog->field->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog->again->HasFlag(wxTE_PASSWORD));

    struct Case {
        std::string first, second, said; // said empty: taken
    };
    // The accepted pair stands last because taking it hides the dialog. The long one has 200
    // bytes, one over the limit, and is the same in both fields so that only its length can be the
    // reason.
    const std::vector<Case> cases = {
        {"", "", "the passphrase is empty"},
        {"one", "two", "the two passphrases differ: type the same one twice"},
        {std::string(200, 'p'), std::string(200, 'p'),
         "the passphrase is too long: at most 199 bytes \n (characters outside ASCII take 2 to 4 bytes each)"},
        {"Schl\xc3\xbcssel", "Schl\xc3\xbcssel", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        sink.clear();
        dialog->field->ChangeValue(wxString::FromUTF8(c.first));
        dialog->again->ChangeValue(wxString::FromUTF8(c.second));
        click(dialog->okbutton);
        EXPECT_EQ(sink.texts(), c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        // The dialog must stay open exactly when something was said, and close when nothing was.
        EXPECT_EQ(dialog->IsShown(), !c.said.empty());
    }
    SecretBytes taken;
    ASSERT_TRUE(dialog->take(taken));
    // The taken bytes have no closing NUL to rely on, so the string is built with their size: 10
    // bytes for 9 characters, the umlaut taking two.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(taken.data()), taken.size()), "Schl\xc3\xbcssel");
    EXPECT_EQ(dialog->field->GetValue(), wxString()) << "the fields are emptied once it is taken";
    EXPECT_EQ(dialog->again->GetValue(), wxString());
    dialog->Destroy();

    // The first dialog is only waiting to be deleted. The weak reference does not own it, so
    // pointing it at the second one loses nothing, and settle() clears away both.
    dialog = new PassphraseDialog(nullptr, wxS("Passphrase of y"), false);
    EXPECT_EQ(dialog->again, nullptr);
    dialog->Destroy();
    settle();
}

// The real choosers and dialogs behind the seam, answered Cancel by a
// modal-dialog hook: an open chooser over the window for an existing file
// or folder, and Cancel gives nothing.
TEST(KeyDialogs, TheRealChoosersAndDialogsAreModalOverTheWindowAndCancelGivesNothing)
{
    class Cancel : public wxModalDialogHook {
    public:
        int Enter(wxDialog* dialog) override
        {
            // Each cast gives null for a dialog of another class, so the first match names the
            // kind. Both passphrase questions use the same class and so appear under the same
            // name.
            kinds.push_back(dynamic_cast<wxFileDialog*>(dialog)        ? "file"
                            : dynamic_cast<wxDirDialog*>(dialog)       ? "folder"
                            : dynamic_cast<NewKeyDialog*>(dialog)      ? "new key"
                            : dynamic_cast<PassphraseDialog*>(dialog) ? "passphrase"
                                                                       : "other");
            // Recorded for the file chooser alone, so the dialogs that come after it do not
            // overwrite its wildcard and style.
            if (wxFileDialog* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
                wildcard = chooser->GetWildcard();
                style = chooser->GetWindowStyleFlag();
            }
            parents.push_back(dialog->GetParent());
            // Any answer but wxID_NONE keeps the toolkit from showing the dialog, so none of the
            // five calls below waits for a person.
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}

        std::vector<std::string> kinds;
        std::vector<wxWindow*> parents;
        wxString wildcard;
        long style = 0;
    };

    RecordingSink sink;
    wxWeakRef<quorvelFrame> frame = new quorvelFrame(nullptr, -1);
    frame->Show(); // a hidden window is no parent for a chooser
    settle();
    Cancel hook;
    hook.Register();
    // The real CommandUi, not the scripted user, so these calls build the dialogs that the window
    // program shows.
    CommandUi ui;
    EXPECT_EQ(ui.chooseinput(frame, wxS("Choose a key"), wxS("Keys (*.r_exp)|*.r_exp")), wxString());
    EXPECT_EQ(ui.choosefolder(frame, wxS("Choose a folder")), wxString());
    NewKeyRequest request;
    EXPECT_FALSE(ui.asknewkey(frame, request));
    SecretBytes pass;
    EXPECT_FALSE(ui.asknewpassphrase(frame, wxS("new"), pass));
    EXPECT_FALSE(ui.askpassphrase(frame, wxS("old"), pass));
    // Both passphrase questions were cancelled with this same object, and neither may have put
    // anything into it.
    EXPECT_TRUE(pass.empty());
    hook.Unregister();

    // Has to follow the order of the calls above; an "other" here would mean that a call opened
    // something unexpected.
    EXPECT_EQ(hook.kinds, (std::vector<std::string>{"file", "folder", "new key", "passphrase", "passphrase"}));
    for (std::size_t i = 0; i < hook.parents.size(); ++i)
        EXPECT_EQ(hook.parents[i], frame.get()) << i;
    EXPECT_EQ(hook.wildcard, wxS("Keys (*.r_exp)|*.r_exp"));
    // Neither saving nor picking several files: the chooser is for opening a single file, and the
    // next check requires that it exists.
    EXPECT_EQ(hook.style & (wxFD_SAVE | wxFD_MULTIPLE), 0);
    EXPECT_NE(hook.style & wxFD_FILE_MUST_EXIST, 0);
    EXPECT_TRUE(sink.messages.empty());
    frame->Destroy();
    settle();
}
