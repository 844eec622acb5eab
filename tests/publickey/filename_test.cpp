#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "longnumber/stir.h"
#include "numtheory/hextext.h"
#include "publickey/filename.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

const std::string exists = "file exists already, not renamed:\n";
const std::string escapes = "hidden name gives no file name, not renamed:\n";
const std::string widechars = "name has characters above 255,\nit would not come back, not renamed:\n";
const std::string enddot = "name ends in a dot,\nit would come back without it, not renamed:\n";
const std::string nohide = "name could not be hidden, not renamed:\n";
const std::string noreveal = "name could not be deciphered, not renamed:\n";
const std::string nofilename = "no file name in\n";

wxString wide(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string utf8(const wxString& text)
{
    return text.utf8_string();
}

bool present(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The passphrase "correct horse" as a key number, as the command line makes it.
class Key {
public:
    explicit Key(const std::string& bytes = "correct horse")
    {
        if (!bytes.empty())
            frombytes(n_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()));
    }
    operator const longnumber&() const { return n_; }

private:
    LocalNum n_;
};

// The hidden name whose block deciphers to exactly `bytes` (an even count,
// zero bytes allowed anywhere), every byte written: a crafted name.
std::string craftedhidden(const std::vector<std::uint8_t>& bytes, const longnumber& key)
{
    LocalNum n;
    frombytes(n, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    n->used = static_cast<std::uint32_t>(bytes.size());
    n->counted = 1;
    EXPECT_TRUE(feistelnum(n, key, 5, 3));
    std::string text;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = bytes.size(); i-- > 0;) {
        text += digits[n->digits[i] >> 4];
        text += digits[n->digits[i] & 15];
    }
    return text;
}

// The current folder for a scope.
class InFolder {
public:
    explicit InFolder(const std::string& dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            previous_ = buf;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(chdir(previous_.c_str()), 0); }

private:
    std::string previous_;
};

class FileNames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path().empty()); }
    void TearDown() override { userenamelinks(false); }

    std::string path(const std::string& name) const { return folder / name; }
    void make(const std::string& name, const std::string& content = "content of the file")
    {
        ScratchFolder::writeall(path(name), content + name);
    }

    ScratchFolder folder;
    Key key;
};

// Names of every sort come back as they were: extensions, several dots,
// spaces, Latin-1 letters (UTF-8 on disk), and names without an extension,
// whose clear name gets a dot that revealing takes away again.
TEST_F(FileNames, RoundTripsInTheFileFolder)
{
    const std::vector<std::string> names = {
        "report.txt",
        "archive.tar.gz",
        "with some spaces .doc",
        "caf\xc3\xa9 cr\xc3\xa8me.txt", // U+00E9, U+00E8
        // up to U+00FF
        "\xc3\x9c" "ber Gr\xc3\xb6\xc3\x9f" "e \xc3\xbf.pdf",
        "a",
        "ab",
        "README",
        "Makefile",
        "\xc3\x85lesund", // U+00C5
        ".bashrc",
        ".profile",
        "..x",
        "n31945.txt", // its block has two zero bytes on top under this key
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        make(name);
        const auto before = folder.fullsnapshot();
        wxString newpath;
        RecordingSink sink;
        ASSERT_TRUE(ciphname(wide(path(name)), key, &newpath));
        EXPECT_TRUE(sink.messages.empty());
        const std::string hidden = utf8(newpath).substr(folder.path().size() + 1);
        EXPECT_EQ(utf8(newpath), path(hidden));
        EXPECT_EQ(hidden.find_first_not_of("0123456789abcdef"), std::string::npos) << hidden;
        EXPECT_FALSE(present(path(name)));
        EXPECT_EQ(ScratchFolder::readall(path(hidden)), "content of the file" + name);

        ASSERT_TRUE(deciphname(newpath, key));
        EXPECT_EQ(sink.messages, newsonly({name}));
        EXPECT_EQ(folder.fullsnapshot(), before);
        ::remove(path(name).c_str());
    }
}

// The hidden name is tohex's text of the enciphered clear name, and when the
// block's top bytes are zero it still holds every byte of the block.
TEST_F(FileNames, HiddenNameIsTheHexTextOfTheEncipheredName)
{
    for (const std::string name : {"report.txt", "n28.txt", "n31945.txt", "README"}) {
        SCOPED_TRACE(name);
        LocalNum n;
        // A name without an extension is enciphered with a dot after it.
        fromwide(n, wide(name.find('.') == std::string::npos ? name + "." : name));
        ASSERT_TRUE(feistelnum(n, key, 5, 3));
        const std::uint32_t block = n->used;
        wxString hex;
        ASSERT_TRUE(tohex(n, hex));
        wxString hidden;
        ASSERT_TRUE(hidename(wide(path(name)), key, hidden));
        if (name == "n31945.txt") {
            // Two zero bytes on top: tohex drops them, and a block read
            // from that text would be two bytes short.
            EXPECT_EQ(block, 10u);
            EXPECT_EQ(n->used, 8u);
            EXPECT_EQ(utf8(hidden), "0000" + utf8(hex).insert(0, 16 - hex.length(), '0'));
            EXPECT_EQ(hidden.length(), 20u);
        } else {
            EXPECT_EQ(hidden, hex); // n28.txt: one zero byte on top, read back as an odd length
        }
        wxString clear;
        ASSERT_TRUE(revealname(wide(path(utf8(hidden))), key, clear));
        EXPECT_EQ(utf8(clear), name);
    }
}

// A clear name whose block enciphers to zero bytes only: hidden as a zero
// digit for every digit of the block, and read back.
TEST_F(FileNames, NameEncipheredToZerosComesBack)
{
    // The block that the zero block of L bytes deciphers to, for the first
    // L where that is a clear name hidename takes as it is: no zero byte, no
    // separator, and a dot after its first byte and before its last.
    std::string name;
    for (std::uint32_t length = 2; length <= 400 && name.empty(); length += 2) {
        LocalNum n(length);
        n->used = length;
        n->counted = 1;
        ASSERT_TRUE(feistelnum(n, key, 5, -3));
        std::string bytes(reinterpret_cast<const char*>(n->digits), length);
        const std::size_t dot = bytes.rfind('.');
        if (bytes.find('\0') == std::string::npos && bytes.find('/') == std::string::npos && dot != std::string::npos &&
            dot > 0 && dot + 1 < bytes.size())
            name = bytes;
    }
    ASSERT_FALSE(name.empty());
    wxString clear; // one character per byte
    for (const char c : name)
        clear += static_cast<wxChar>(static_cast<unsigned char>(c));

    RecordingSink sink;
    wxString hidden;
    ASSERT_TRUE(hidename(clear, key, hidden));
    EXPECT_EQ(utf8(hidden), std::string(2 * name.size(), '0'));
    wxString back;
    ASSERT_TRUE(revealname(hidden, key, back));
    EXPECT_EQ(back, clear);
    EXPECT_TRUE(sink.messages.empty());
}

// A bare name stays in the current folder; a path in the root keeps its one
// separator.
TEST_F(FileNames, BareNameStaysInTheCurrentFolder)
{
    make("notes.txt");
    const auto before = folder.fullsnapshot();
    InFolder here(folder.path());
    RecordingSink sink;
    wxString newpath;
    ASSERT_TRUE(ciphname(wxS("notes.txt"), key, &newpath));
    EXPECT_EQ(newpath.find('/'), wxString::npos) << utf8(newpath);
    EXPECT_TRUE(present(path(utf8(newpath))));
    ASSERT_TRUE(deciphname(newpath, key));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(folder.fullsnapshot(), before);

    EXPECT_EQ(besidepath(wxS("/notes.txt"), wxS("abc")), wxS("/abc"));
    EXPECT_EQ(besidepath(wxS("a/b/notes.txt"), wxS("abc")), wxS("a/b/abc"));
    EXPECT_EQ(besidepath(wxS("notes.txt"), wxS("abc")), wxS("abc"));
}

// Every refusal shows why and leaves the folder exactly as it was.
TEST_F(FileNames, RefusalsRenameNothing)
{
    make("a.txt");
    wxString hidden;
    ASSERT_TRUE(hidename(wide(path("a.txt")), key, hidden));
    // Hidden names whose clear names would leave the folder or name none.
    // (Revealing takes away the dot at the end that hiding adds.)
    const std::string up = craftedhidden({'.', '.', '.', 0}, key);
    const std::string dot = craftedhidden({'.', '.'}, key);
    const std::string empty = craftedhidden({0, 0}, key);
    const std::string slash = craftedhidden({'x', '/', 'y', 0}, key);
    const std::string escape = craftedhidden({'.', '.', '/', 'e', '.', 't'}, key);
    for (const std::string& name : {up, dot, empty, slash, escape, std::string("report.txt")})
        make(name);
    make(utf8(hidden)); // the hidden name of a.txt is taken
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    make("notes.");
    make("a.b.");
    make("\xe2\x82\xac" "uro.txt");  // U+20AC
    make("\xe6\x97\xa5\xe6\x9c\xac.txt"); // two CJK characters

    struct Case {
        std::string what;
        bool hide;
        std::string path;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"hidden name exists", true, path("a.txt"), {exists + path(utf8(hidden))}},
        {"a dot at the end", true, path("notes."), {enddot + path("notes.")}},
        {"a dot at the end after an extension", true, path("a.b."), {enddot + path("a.b.")}},
        {"euro sign", true, path("\xe2\x82\xac" "uro.txt"), {widechars + path("\xe2\x82\xac" "uro.txt")}},
        {"CJK", true, path("\xe6\x97\xa5\xe6\x9c\xac.txt"), {widechars + path("\xe6\x97\xa5\xe6\x9c\xac.txt")}},
        {"folder path", true, path("sub") + "/", {nofilename + path("sub") + "/"}},
        {"dot dot", true, path("sub") + "/..", {nofilename + path("sub") + "/.."}},
        {"missing file", true, path("gone.txt"),
         {"could not rename\n" + path("gone.txt") + "\nNo such file or directory"}},
        {"clear name ..", false, path(up), {"..", escapes + path(up)}},
        {"clear name .", false, path(dot), {".", escapes + path(dot)}},
        {"empty clear name", false, path(empty), {"", escapes + path(empty)}},
        {"clear name with a slash", false, path(slash), {"x/y", escapes + path(slash)}},
        {"clear name ../e.t", false, path(escape), {"../e.t", escapes + path(escape)}},
        {"clear name exists", false, path(utf8(hidden)), {"a.txt", exists + path("a.txt")}},
        {"not hexadecimal", false, path("report.txt"),
         {"non_hexnumber encountered\n at position 5", "longnumber too small", noreveal + path("report.txt")}},
        {"trailing separator", false, path("sub") + "/", {nofilename + path("sub") + "/"}},
    };
    for (const bool links : {false, true}) {
        userenamelinks(links);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (links ? " (links)" : ""));
            const auto before = folder.fullsnapshot();
            RecordingSink sink;
            if (c.hide) {
                wxString newpath = wxS("untouched");
                EXPECT_FALSE(ciphname(wide(c.path), key, &newpath));
            } else {
                EXPECT_FALSE(deciphname(wide(c.path), key));
            }
            EXPECT_EQ(sink.messages, newsonly(c.messages));
            EXPECT_EQ(folder.fullsnapshot(), before);
        }
    }
}

// A renaming is looked at whole before anything is renamed: each way it
// could not be undone is refused, and the folder stays as it was.
TEST_F(FileNames, PlansAreCheckedWithoutRenamingAnything)
{
    make("a.txt");
    make("b.txt");
    make(std::string(200, 'l') + ".txt");
    wxString hidden;
    ASSERT_TRUE(hidename(wide(path("b.txt")), key, hidden));
    make(utf8(hidden)); // taken: b.txt cannot be hidden
    make("notes.");
    make("ABCD");
    const std::string slash = craftedhidden({'x', '/', 'y', 0}, key);
    make(slash);
    const Key other("another passphrase");
    const std::string underother = craftedhidden({'o', '.', 'k', 0}, other);
    make(underother);
    ASSERT_TRUE(hidename(wide(path("a.txt")), key, hidden));
    const std::string hiddena = utf8(hidden);

    struct Case {
        std::string what;
        bool hide;
        std::string name;
        RenameRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"hide", true, "a.txt", RenameRefusal::none},
        {"hidden name taken", true, "b.txt", RenameRefusal::exists},
        {"hidden name too long", true, std::string(200, 'l') + ".txt", RenameRefusal::toolong},
        {"no such file", true, "gone.txt", RenameRefusal::missing},
        {"a dot at the end", true, "notes.", RenameRefusal::cannothide},
        {"not hexadecimal", false, "a.txt", RenameRefusal::nothidden},
        {"upper-case digits", false, "ABCD", RenameRefusal::nothidden},
        {"no plain name", false, slash, RenameRefusal::noname},
        {"under another passphrase", false, underother, RenameRefusal::otherkey},
    };
    const auto before = folder.fullsnapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        const RenamePlan plan = planrename(wide(path(c.name)), c.hide, key);
        EXPECT_EQ(plan.refusal, c.refusal);
        if (c.refusal == RenameRefusal::none) {
            EXPECT_EQ(utf8(plan.newname), hiddena);
            EXPECT_EQ(utf8(plan.newpath), path(hiddena));
            EXPECT_TRUE(sink.messages.empty());
        }
        if (c.refusal == RenameRefusal::missing) {
            EXPECT_EQ(plan.error, ENOENT);
        }
        EXPECT_EQ(folder.fullsnapshot(), before);
    }
    // The hidden file's plan gives its name back.
    ASSERT_TRUE(ciphname(wide(path("a.txt")), key));
    const RenamePlan back = planrename(wide(path(hiddena)), false, key);
    EXPECT_EQ(back.refusal, RenameRefusal::none);
    EXPECT_EQ(utf8(back.newpath), path("a.txt"));
}

// No key, no hiding: a name written in plain hexadecimal would hide nothing.
TEST_F(FileNames, ZeroKeyIsRefused)
{
    make("a.txt");
    const auto before = folder.fullsnapshot();
    const Key none("");
    RecordingSink sink;
    EXPECT_FALSE(ciphname(wide(path("a.txt")), none));
    EXPECT_EQ(sink.messages, newsonly({"error in bytmixmalloc", nohide + path("a.txt")}));
    EXPECT_EQ(folder.fullsnapshot(), before);
}

// Without RENAME_NOREPLACE the link-and-unlink way gives the same names.
TEST_F(FileNames, LinkWayRoundTrip)
{
    userenamelinks(true);
    make("linked name.txt");
    const auto before = folder.fullsnapshot();
    RecordingSink sink;
    wxString newpath;
    ASSERT_TRUE(ciphname(wide(path("linked name.txt")), key, &newpath));
    EXPECT_FALSE(present(path("linked name.txt")));
    ASSERT_TRUE(deciphname(newpath, key));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"linked name.txt"});
    EXPECT_EQ(folder.fullsnapshot(), before);
}

TEST_F(FileNames, SelfTest)
{
    InFolder here(folder.path());
    {
        RecordingSink sink;
        EXPECT_FALSE(nametest());
        EXPECT_EQ(sink.messages, newsonly({"File not found cannot test"}));
        EXPECT_TRUE(folder.names().empty());
    }
    ASSERT_EQ(mkdir(path("secrets").c_str(), 0755), 0);
    make("secrets/DiesIstMeinFilenameTest.txt");
    const auto before = folder.fullsnapshot();
    {
        RecordingSink sink;
        EXPECT_TRUE(nametest());
        EXPECT_EQ(sink.messages, newsonly({"DiesIstMeinFilenameTest.txt"}));
        EXPECT_EQ(folder.fullsnapshot(), before);
    }
    // With the hidden name taken nothing is renamed, and the test fails.
    ASSERT_EQ(mkdir(path("hide").c_str(), 0755), 0);
    make("hide/DiesIstMeinFilenameTest.txt");
    std::string hidden;
    {
        InFolder there(path("hide"));
        RecordingSink quiet;
        wxString newpath;
        LocalNum testkey;
        setint(testkey, nametestkey);
        ASSERT_TRUE(ciphname(wxS("DiesIstMeinFilenameTest.txt"), testkey, &newpath));
        hidden = utf8(newpath);
    }
    make("secrets/" + hidden);
    const auto taken = folder.fullsnapshot();
    RecordingSink sink;
    EXPECT_FALSE(nametest());
    EXPECT_EQ(sink.messages, newsonly({exists + "secrets/" + hidden}));
    EXPECT_EQ(folder.fullsnapshot(), taken);
}

} // namespace
