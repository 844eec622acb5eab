// quorvel-cli keygen, sign, verify, digest and --remove, run as the real
// program on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/digests.h"
#include "files/keyfile.h"
#include "files/keyset.h"
#include "numtheory/decimal.h"
#include "support/recording_sink.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;
const std::string passphrase = "long enough passphrase";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliKeys : public ::testing::Test {
protected:
    CliKeys() { ScratchFolder::writeall(dir / "pass", passphrase + "\n"); }

    ProgramResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), cli);
        return runprogram(args, {}, dir.path());
    }

    // A 1024-bit key `id` with its files in the folder.
    void keygen(const std::string& id, const std::string& name = "Me Too")
    {
        const ProgramResult r =
            run({"keygen", "--id", id, "--name", name, "--bits", "1024", "--passphrase-file", "pass"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, id + ".r_exp")) << r.out;
    }

    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }
    void write(const std::string& name, const std::string& content) { ScratchFolder::writeall(dir / name, content); }

    ScratchFolder dir;
};

TEST_F(CliKeys, KeygenWritesThePublicKeyAndAKeySetAndNothingInClear)
{
    keygen("me");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"me.r_exp", "me.r_key_c3", "pass"}));
    struct stat st;
    ASSERT_EQ(stat((dir / "me.r_key_c3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The export reads back as the public part of the key set.
    wxString id, name;
    LocalNum e, n;
    ASSERT_TRUE(readexport(wxString::FromUTF8(dir / "me.r_exp"), id, name, e, n));
    EXPECT_EQ(id, wxS("me"));
    EXPECT_EQ(name, wxS("Me Too"));
    const auto key = loadkeyset(dir / "me.r_key_c3", reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                static_cast<std::int32_t>(passphrase.size()));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->state, 3);
    EXPECT_EQ(comparenum(key->n, n), 0);
    recount(key->n, true);
    EXPECT_EQ(key->n.top, 1023); // exactly 1024 bits
    wxString ntext;
    ASSERT_TRUE(todecimal(n, ntext));
    EXPECT_FALSE(contains(read("me.r_key_c3"), ntext.utf8_string().substr(0, 24)));

    // The decipher command opens the key set, deliberately: the key's text.
    const ProgramResult r = run({"decipher", "--passphrase-file", "pass", "me.r_key_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read("me.r_key");
    EXPECT_TRUE(text.starts_with(read("me.r_exp") + " d: ")) << text;
    EXPECT_TRUE(text.ends_with(" ")) << text;
}

TEST_F(CliKeys, SignThenVerifyAndEveryWayToFail)
{
    keygen("me");
    keygen("other");
    write("doc", "the text to be signed, long enough to be more than one block of sixty-five bytes");
    write("small", "x");
    ProgramResult r = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc", "small"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "signed: doc -> doc.rsg\nsigned: small -> small.rsg\n");
    EXPECT_TRUE(read("doc.rsg").starts_with("rsg: "));

    r = run({"verify", "--key", "me.r_exp", "doc.rsg", "small.rsg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "doc: OK\nsmall: OK\n");
    r = run({"verify", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc.rsg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "doc: OK\n");

    // Another key, a changed file, a line end added by an editor.
    r = run({"verify", "--key", "other.r_exp", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "doc: FAILED\n");
    EXPECT_TRUE(contains(r.err, "WARNING: 1 of 1 signatures did NOT verify")) << r.err;
    write("small.rsg", read("small.rsg") + "\n");
    write("doc", read("doc") + ".");
    r = run({"verify", "--key", "me.r_exp", "doc.rsg", "small.rsg", "missing.rsg", "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "doc: FAILED\nsmall: OK\n");
    EXPECT_TRUE(contains(r.err, "missing.rsg: cannot open the signature file")) << r.err;
    EXPECT_TRUE(contains(r.err, "doc: not a signature file name (FILE.rsg expected)")) << r.err;
    write("bad.rsg", "rsg: 12x4");
    write("bad", "data");
    r = run({"verify", "--key", "me.r_exp", "bad.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "bad.rsg: not a signature file")) << r.err;

    // An existing signature is replaced only with --force.
    const std::string before = read("doc.rsg");
    r = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "exists; nothing is written (--force replaces it)")) << r.err;
    EXPECT_EQ(read("doc.rsg"), before);
    r = run({"sign", "-f", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run({"verify", "--key", "me.r_exp", "doc.rsg"}).out, "doc: OK\n");
}

TEST_F(CliKeys, AWrongPassphraseOrADamagedKeyFileIsRefused)
{
    keygen("me");
    write("doc", "data");
    write("wrong", "not the passphrase\n");
    const auto before = dir.fullsnapshot();
    ProgramResult r = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "wrong", "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Key set could not be deciphered (wrong passphrase?): me.r_key_c3")) << r.err;
    r = run({"verify", "--key", "me.r_key_c3", "--passphrase-file", "wrong", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.fullsnapshot(), before);

    std::string exported = read("me.r_exp");
    write("me.r_exp", exported.replace(exported.find("e: "), 3, "x: "));
    r = run({"verify", "--key", "me.r_exp", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Not a public key file: me.r_exp")) << r.err;
}

TEST_F(CliKeys, RemoveLeavesOnlyTheCounterpartWhichIsAnOrdinaryEncipheredFile)
{
    const std::string content(300, 'z');
    write("f", content);
    ProgramResult r = run({"encipher", "--remove", "--passphrase-file", "pass", "f"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enciphered: f -> f_c3 (f removed)\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f_c3", "pass"}));
    // The window's decipherment reads it with the passphrase.
    {
        char path[pathbuffersize] = {};
        const std::string c3 = dir / "f_c3";
        std::memcpy(path, c3.data(), c3.size());
        ASSERT_TRUE(deciphfile(path, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                               static_cast<std::int32_t>(passphrase.size()), 4, 2, 65, 1));
        EXPECT_EQ(read("f"), content);
        ::remove((dir / "f").c_str());
    }
    // A wrong passphrase removes nothing.
    write("wrong", "no\n");
    r = run({"decipher", "--remove", "--passphrase-file", "wrong", "f_c3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "f_c3: error deciphering, cannot proceed!")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f_c3", "pass", "wrong"}));

    r = run({"decipher", "--remove", "--passphrase-file", "pass", "f_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deciphered: f_c3 -> f (f_c3 removed)\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f", "pass", "wrong"}));
    EXPECT_EQ(read("f"), content);
}

TEST_F(CliKeys, DigestPrintsOneLinePerFileAsSha256sumDoes)
{
    write("a", std::string(100, 'a'));
    write("back\\slash", "b");
    ProgramResult r = run({"digest", "a", "back\\slash", "missing", "a"});
    EXPECT_EQ(r.status, 1);
    wxString da, db;
    {
        RecordingSink quiet;
        ASSERT_TRUE(hashtext(da, wxString::FromUTF8(dir / "a"), 0));
        ASSERT_TRUE(hashtext(db, wxString::FromUTF8(dir / "back\\slash"), 0));
    }
    EXPECT_EQ(r.out, da.utf8_string() + "  a\n\\" + db.utf8_string() + "  back\\\\slash\n" + da.utf8_string() +
                         "  a\n");
    EXPECT_TRUE(contains(r.err, "missing: No such file or directory")) << r.err;
}

TEST_F(CliKeys, UsageErrorsExitTwoAndWriteNothing)
{
    write("doc", "data");
    const auto before = dir.fullsnapshot();
    const std::vector<std::vector<std::string>> cases = {
        {"keygen", "--passphrase-file", "pass"},
        {"keygen", "--id"},
        {"keygen", "--id=", "--passphrase-file", "pass"},
        {"keygen", "--id", ".", "--passphrase-file", "pass"},
        {"keygen", "--id", "..", "--passphrase-file", "pass"},
        {"keygen", "--id", "a/b", "--passphrase-file", "pass"},
        {"keygen", "--id", "a\nb", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--name", "two\nlines", "--passphrase-file", "pass"},
        {"keygen", "--id", "a  Name: b", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--name", "x  Name: y", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--bits", "1023", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--bits", "8194", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--bits", "2k", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "doc", "--passphrase-file", "pass"},
        {"keygen", "--id", "me", "--frob", "--passphrase-file", "pass"},
        {"sign", "--passphrase-file", "pass", "doc"},
        {"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass"},
        {"verify", "--key", "me.txt", "doc.rsg"},
        {"verify", "doc.rsg"},
        {"verify", "-f", "--key", "me.r_exp", "doc.rsg"},
        {"digest"},
        {"digest", "--force", "doc"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_FALSE(r.err.empty()) << shown;
    }
    EXPECT_EQ(dir.fullsnapshot(), before);
    EXPECT_TRUE(contains(run({"--help"}).out, "keygen --id ID"));
}

TEST_F(CliKeys, KeygenNeverReplacesAKeyUnlessForcedAndWritesIntoTheOutputFolder)
{
    keygen("me");
    const auto before = dir.fullsnapshot();
    const std::string exported = read("me.r_exp"), keyset = read("me.r_key_c3");
    ProgramResult r = run({"keygen", "--id", "me", "--bits", "1024", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "exists; nothing is written (--force replaces it)")) << r.err;
    EXPECT_EQ(dir.fullsnapshot(), before);
    r = run({"keygen", "-f", "--id", "me", "--bits", "1024", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read("me.r_exp"), exported); // a new key
    EXPECT_NE(read("me.r_key_c3"), keyset);

    ASSERT_EQ(mkdir((dir / "keys").c_str(), 0700), 0);
    r = run({"keygen", "--id", "k", "--bits", "1024", "--out-dir", "keys", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ScratchFolder::listnames(dir / "keys"), (std::vector<std::string>{"k.r_exp", "k.r_key_c3"}));
    r = run({"keygen", "--id", "k", "--out-dir", "nowhere", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "is not a folder")) << r.err;
}

} // namespace

TEST_F(CliKeys, FilesEncipheredForAKeyComeBackOnlyWithItsKeySet)
{
    keygen("alice");
    keygen("bob");
    const std::string letter = "for Alice only\n" + std::string(300, 'x');
    write("letter.txt", letter);

    // Through the public key (somebody else's) and through one's own key set.
    for (const std::vector<std::string>& to :
         {std::vector<std::string>{"--to", "alice.r_exp"},
          std::vector<std::string>{"--to", "alice.r_key_c3", "--passphrase-file", "pass", "--force"}}) {
        std::vector<std::string> words = {"rsa-encipher"};
        words.insert(words.end(), to.begin(), to.end());
        words.push_back("letter.txt");
        const ProgramResult enc = run(words);
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(enc.out, "enciphered: letter.txt -> letter.txt_rsa\n");
        EXPECT_FALSE(contains(read("letter.txt_rsa"), "for Alice only"));

        // Bob's key does not open it, and nothing is written.
        const auto before = dir.fullsnapshot();
        const ProgramResult wrong =
            run({"rsa-decipher", "--key", "bob.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
        EXPECT_EQ(wrong.status, 1);
        EXPECT_TRUE(contains(wrong.err, "Could not decipher file")) << wrong.err;
        EXPECT_EQ(dir.fullsnapshot(), before);

        const ProgramResult dec =
            run({"rsa-decipher", "--key", "alice.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
        ASSERT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(dec.out, "deciphered: letter.txt_rsa -> letter.txt_p\n");
        EXPECT_EQ(read("letter.txt_p"), letter);
    }

    // Refusals: an existing output without --force, a public key for
    // deciphering, a name that is not FILE_rsa, a missing key option.
    const auto before = dir.fullsnapshot();
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"rsa-encipher", "--to", "alice.r_exp", "letter.txt"}, 1, "exists; nothing is written (--force replaces it)"},
        {{"rsa-decipher", "--key", "alice.r_exp", "letter.txt_rsa"}, 2, "the key must be a key set"},
        {{"rsa-decipher", "--key", "alice.r_key_c3", "--passphrase-file", "pass", "letter.txt"}, 1, "FILE_rsa expected"},
        {{"rsa-encipher", "letter.txt"}, 2, "the option '--to KEY' is needed"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run(c.words);
        EXPECT_EQ(r.status, c.status) << c.words[0] << " " << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_EQ(dir.fullsnapshot(), before);
    }

    // Bytes after the last block: not the file that was written.
    write("letter.txt_rsa", read("letter.txt_rsa") + "tail");
    const auto appended = dir.fullsnapshot();
    const ProgramResult r =
        run({"rsa-decipher", "--key", "alice.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel-cli: letter.txt_rsa: the file is damaged (4 bytes after its last block); nothing is "
                     "written\n");
    EXPECT_EQ(dir.fullsnapshot(), appended);
}

TEST_F(CliKeys, SignaturesAndFilesForAKeyThroughStandardInputAndOutput)
{
    keygen("me");
    const std::string doc = "signed and sealed through pipes\n" + std::string(200, '\0');
    write("doc", doc);
    const auto withinput = [&](std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin(), cli);
        return runprogram(args, input, dir.path());
    };
    // sign: the text of FILE.rsg, on standard output or under the name given.
    ASSERT_EQ(run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc"}).status, 0);
    const ProgramResult tostdout = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-o", "-", "doc"});
    ASSERT_EQ(tostdout.status, 0) << tostdout.err;
    EXPECT_EQ(tostdout.out, read("doc.rsg"));
    const ProgramResult fromstdin = withinput({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-o",
                                               "other.rsg", "-"}, doc);
    ASSERT_EQ(fromstdin.status, 0) << fromstdin.err;
    EXPECT_EQ(fromstdin.out, "signed: - -> other.rsg\n");
    EXPECT_EQ(read("other.rsg"), read("doc.rsg"));

    // rsa-encipher from standard input to standard output, and back.
    const ProgramResult sealed = withinput({"rsa-encipher", "--to", "me.r_exp", "-"}, doc);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_FALSE(contains(sealed.out, "signed and sealed"));
    const auto before = dir.fullsnapshot();
    const ProgramResult opened =
        withinput({"rsa-decipher", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-"}, sealed.out);
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, doc);
    EXPECT_EQ(dir.fullsnapshot(), before);
    // A damaged one prints nothing.
    std::string damaged = sealed.out;
    damaged[damaged.size() - 10] = static_cast<char>(damaged[damaged.size() - 10] ^ 4);
    const ProgramResult refused =
        withinput({"rsa-decipher", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-"}, damaged);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(dir.fullsnapshot(), before);
}
