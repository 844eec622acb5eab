// quorvel-cli keygen, sign, verify, digest and --remove, run as the real
// program on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/digests.h"
#include "files/hybridfile.h"
#include "files/keyfile.h"
#include "files/keyset.h"
#include "numtheory/decimal.h"
#include "publickey/keyexport.h"
#include "publickey/rsablock.h"
#include "publickey/testkeys.h"
#include "support/recording_sink.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// Each test runs the command line program in a scratch folder and judges it by its exit status,
// its two output streams and what the folder holds afterwards. The fixture writes the passphrase
// file first, and keygen() makes key files that later commands name relative to that folder. Where
// the program's own word is not enough, results are read back or prepared through the library,
// with the same passphrase bytes. Refusals are mostly proved by a snapshot of the folder that must
// be equal before and after the run, so a snapshot has to be taken after the test's last own
// change.
const std::string cli = QUORVEL_CLI_PATH;
// The file "pass" holds these bytes plus a line end, while the library calls below pass the bytes
// alone. Key sets written by the program open in the library only because the program leaves the
// line end out of the passphrase.
const std::string passphrase = "long enough passphrase";

// An empty part is found in any text, so a check with one would prove nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so keys and files made in one test are not
// there in the next. A test starts with a folder that holds just "pass".
class CliKeys : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so dir is ready to be written to.
    CliKeys() { ScratchFolder::writeall(dir / "pass", passphrase + "\n"); }

    // Takes the words after the program's name, by value because the program's path is put in
    // front of them. Standard input is empty here; a test that needs input calls runprogram()
    // itself.
    ProgramResult run(std::vector<std::string> args)
    {
        args.insert(args.begin(), cli);
        return runprogram(args, {}, dir.path());
    }

    // A 1024-bit key `id` with its files in the folder.
    void keygen(const std::string& id, const std::string& name = "Me Too")
    {
        // 1024 bits is the shortest modulus the program takes: 1023 is a usage error further down,
        // and a 512-bit key is refused as "fewer than 1024".
        const ProgramResult r =
            run({"keygen", "--id", id, "--name", name, "--bits", "1024", "--passphrase-file", "pass"});
        // A failed ASSERT leaves this helper but not the test that called it, which goes on
        // without the key files.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, id + ".r_exp")) << r.out;
    }

    std::string read(const std::string& name) const { return ScratchFolder::readall(dir / name); }
    void write(const std::string& name, const std::string& content) { ScratchFolder::writeall(dir / name, content); }

    ScratchFolder dir;
};

// Looks at the new key from three sides: the files and their mode, the numbers read through the
// library, and the clear text that the decipher command gives.
TEST_F(CliKeys, KeygenWritesThePublicKeyAndAKeySetAndNothingInClear)
{
    keygen("me");
    // Whole lists are compared, so one file too many fails as well. A clear "me.r_key" left behind
    // would show here.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"me.r_exp", "me.r_key_c3", "pass"}));
    struct stat st;
    // ASSERT, because st has no defined content when stat() fails.
    ASSERT_EQ(stat((dir / "me.r_key_c3").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The export reads back as the public part of the key set.
    wxString id, name;
    LocalNum e, n;
    ASSERT_TRUE(readexport(wxString::FromUTF8(dir / "me.r_exp"), id, name, e, n));
    EXPECT_EQ(id, wxS("me"));
    EXPECT_EQ(name, wxS("Me Too"));
    // Opens the key set without the program, so a mistake made alike in its writing and reading
    // cannot hide.
    const auto key = loadkeyset(dir / "me.r_key_c3", reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                static_cast<std::int32_t>(passphrase.size()));
    ASSERT_TRUE(key);
    // The same state that the hand-made keys of the last test must reach before they are used.
    EXPECT_EQ(key->state, 3);
    // The modulus of the secret file and that of the public file must be one number, or signatures
    // would not verify with the export.
    EXPECT_EQ(comparenum(key->n, n), 0);
    recount(key->n, true);
    EXPECT_EQ(key->n.top, 1023); // exactly 1024 bits
    wxString ntext;
    ASSERT_TRUE(todecimal(n, ntext));
    // The modulus has over 300 decimal digits; finding just its first 24 in the key set would show
    // that the text was stored in clear.
    EXPECT_FALSE(contains(read("me.r_key_c3"), ntext.utf8_string().substr(0, 24)));

    // The decipher command opens the key set, deliberately: the key's text.
    const ProgramResult r = run({"decipher", "--passphrase-file", "pass", "me.r_key_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read("me.r_key");
    // The clear key text is the export, unchanged, followed by the secret part. This also fixes
    // that the export ends without a line end, since " d: " follows it directly.
    EXPECT_TRUE(text.starts_with(read("me.r_exp") + " d: ")) << text;
    EXPECT_TRUE(text.ends_with(" ")) << text;
}

// Follows two signatures through success, then through a wrong key, a changed file, a missing or
// malformed signature, and replacement. The steps build on each other: doc is changed halfway and
// is only valid again after it is signed anew.
TEST_F(CliKeys, SignThenVerifyAndEveryWayToFail)
{
    keygen("me");
    keygen("other");
    // 80 bytes, one full block of 65 and 15 more; "small" below is a single byte, so both a long
    // and a very short input are signed.
    write("doc", "the text to be signed, long enough to be more than one block of sixty-five bytes");
    write("small", "x");
    ProgramResult r = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc", "small"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each file, in the order given, with ".rsg" added to the full name.
    EXPECT_EQ(r.out, "signed: doc -> doc.rsg\nsigned: small -> small.rsg\n");
    EXPECT_TRUE(read("doc.rsg").starts_with("rsg: "));

    // verify is given the signature files and finds the signed file by dropping ".rsg", which is
    // also the name it prints.
    r = run({"verify", "--key", "me.r_exp", "doc.rsg", "small.rsg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "doc: OK\nsmall: OK\n");
    // A key set serves for verifying too, but then its passphrase is needed.
    r = run({"verify", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc.rsg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "doc: OK\n");

    // Another key, a changed file, a line end added by an editor.
    r = run({"verify", "--key", "other.r_exp", "doc.rsg"});
    // A signature that does not verify gives status 1, not the 2 of a usage error. The verdict
    // goes to standard output, the warning to standard error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "doc: FAILED\n");
    EXPECT_TRUE(contains(r.err, "WARNING: 1 of 1 signatures did NOT verify")) << r.err;
    // The line end goes into the signature file, which must still verify; the dot on the next line
    // goes into the signed file, which must not.
    write("small.rsg", read("small.rsg") + "\n");
    write("doc", read("doc") + ".");
    // Four arguments with four outcomes in one run. The two that can be judged get a line on
    // standard output, the other two a message, and small is still checked after doc has failed.
    // One failure is enough for status 1.
    r = run({"verify", "--key", "me.r_exp", "doc.rsg", "small.rsg", "missing.rsg", "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "doc: FAILED\nsmall: OK\n");
    EXPECT_TRUE(contains(r.err, "missing.rsg: cannot open the signature file")) << r.err;
    EXPECT_TRUE(contains(r.err, "doc: not a signature file name (FILE.rsg expected)")) << r.err;
    // The number breaks off at the x. The file must be refused as a whole and not read as 12.
    // "bad" is written too, so that a missing signed file cannot be the reason for the failure.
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
    // The refused run must leave the old signature byte for byte.
    EXPECT_EQ(read("doc.rsg"), before);
    r = run({"sign", "-f", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc"});
    EXPECT_EQ(r.status, 0) << r.err;
    // doc got a dot above and its old signature no longer fitted, so OK here proves that the
    // signature was really replaced.
    EXPECT_EQ(run({"verify", "--key", "me.r_exp", "doc.rsg"}).out, "doc: OK\n");
}

// A key file that cannot be used is refused with status 1 and a message that names it.
TEST_F(CliKeys, AWrongPassphraseOrADamagedKeyFileIsRefused)
{
    keygen("me");
    write("doc", "data");
    write("wrong", "not the passphrase\n");
    // Taken after "wrong" is written, so that the comparison after both runs covers just what the
    // program did.
    const auto before = dir.fullsnapshot();
    ProgramResult r = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "wrong", "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Key set could not be deciphered (wrong passphrase?): me.r_key_c3")) << r.err;
    // verify opens the key set with a passphrase as sign does and must fail on it alike.
    r = run({"verify", "--key", "me.r_key_c3", "--passphrase-file", "wrong", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.fullsnapshot(), before);

    std::string exported = read("me.r_exp");
    // Swaps the label "e: " for "x: " of the same length, so the numbers stay as they were and
    // just the label is wrong. replace() changes exported in place and returns it; were the label
    // not found, it would throw and fail the test.
    write("me.r_exp", exported.replace(exported.find("e: "), 3, "x: "));
    r = run({"verify", "--key", "me.r_exp", "doc.rsg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Not a public key file: me.r_exp")) << r.err;
}

// Takes one file to its enciphered form and back with --remove. Between the two come runs that
// must fail, and after each of them the enciphered file, by then the sole copy of the content,
// must still be there.
TEST_F(CliKeys, RemoveLeavesOnlyTheCounterpartWhichIsAnOrdinaryEncipheredFile)
{
    const std::string content(300, 'z');
    write("f", content);
    ProgramResult r = run({"encipher", "--remove", "--passphrase-file", "pass", "f"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The removal is reported on the same line as the result.
    EXPECT_EQ(r.out, "enciphered: f -> f_c3 (f removed)\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f_c3", "pass"}));
    // The window's decipherment reads it with the passphrase.
    {
        // Zero-filled, so the copied path is terminated without copying a terminator; this holds
        // as long as the path is shorter than the buffer.
        char path[pathbuffersize] = {};
        const std::string c3 = dir / "f_c3";
        std::memcpy(path, c3.data(), c3.size());
        ASSERT_TRUE(deciphfile(path, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                               static_cast<std::int32_t>(passphrase.size()), 4, 2, 65, 1));
        // Once the content is confirmed, f is deleted again, so that the next steps start from
        // f_c3 alone.
        EXPECT_EQ(read("f"), content);
        ::remove((dir / "f").c_str());
    }
    // A wrong passphrase removes nothing.
    write("wrong", "no\n");
    r = run({"decipher", "--remove", "--passphrase-file", "wrong", "f_c3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "f_c3: error deciphering, cannot proceed!")) << r.err;
    // Neither may f_c3 be gone nor a partly written f be left.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f_c3", "pass", "wrong"}));

    // An existing counterpart is neither a damaged file nor fragments to clean.
    write("f", "an older f");
    r = run({"decipher", "--remove", "--passphrase-file", "pass", "f_c3"});
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared and not searched, so an added message about damage
    // or left-over fragments would fail here.
    EXPECT_EQ(r.err, "quorvel-cli: f_c3: the output 'f' exists; nothing is written (--force replaces it); "
                     "nothing removed\n");
    EXPECT_EQ(read("f"), "an older f");
    ::remove((dir / "f").c_str());

    // The same command as before succeeds once the older f is out of the way, which shows that the
    // refused run left f_c3 usable.
    r = run({"decipher", "--remove", "--passphrase-file", "pass", "f_c3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deciphered: f_c3 -> f (f_c3 removed)\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f", "pass", "wrong"}));
    EXPECT_EQ(read("f"), content);
}

// The expected digests come from the library, so this test is about the lines, the escaping and
// the agreement of program and library.
TEST_F(CliKeys, DigestPrintsOneLinePerFileAsSha256sumDoes)
{
    write("a", std::string(100, 'a'));
    // In the C++ text the backslash is doubled; the file's name has a single one.
    write("back\\slash", "b");
    // "a" is given twice and must get two lines. The missing file in between makes the status 1
    // but does not stop those after it.
    ProgramResult r = run({"digest", "a", "back\\slash", "missing", "a"});
    EXPECT_EQ(r.status, 1);
    wxString da, db;
    {
        RecordingSink quiet;
        ASSERT_TRUE(hashtext(da, wxString::FromUTF8(dir / "a"), 0));
        ASSERT_TRUE(hashtext(db, wxString::FromUTF8(dir / "back\\slash"), 0));
    }
    // For a name with a backslash the line itself starts with a backslash and the one in the name
    // is doubled: the file back\slash is printed as back\\slash. sha256sum marks such names the
    // same way, so that a reader can undo it.
    EXPECT_EQ(r.out, da.utf8_string() + "  a\n\\" + db.utf8_string() + "  back\\\\slash\n" + da.utf8_string() +
                         "  a\n");
    EXPECT_TRUE(contains(r.err, "missing: No such file or directory")) << r.err;
}

// Each case must be refused for its words alone, with status 2. No key files exist in this folder,
// so a case that got as far as opening a key would end differently.
TEST_F(CliKeys, UsageErrorsExitTwoAndWriteNothing)
{
    write("doc", "data");
    const auto before = dir.fullsnapshot();
    // The ids cover what cannot become a plain file name (empty, ".", "..", a slash) and what
    // would break the key's text (a line end, or "  Name: " inside an id or a name). For the bits,
    // 1023 is below the range, 8194 above it, and "2k" is not a number. "me.txt" has neither
    // ending of a key file.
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
        // The words joined together, so that a failure tells which case it was.
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_FALSE(r.err.empty()) << shown;
    }
    // Compared once for the whole list; a failure tells that some case wrote, not which.
    EXPECT_EQ(dir.fullsnapshot(), before);
    EXPECT_TRUE(contains(run({"--help"}).out, "keygen --id ID"));
}

// A second key under the same id would make files enciphered for the first one unreadable, so
// replacing has to be asked for.
TEST_F(CliKeys, KeygenNeverReplacesAKeyUnlessForcedAndWritesIntoTheOutputFolder)
{
    keygen("me");
    const auto before = dir.fullsnapshot();
    const std::string exported = read("me.r_exp"), keyset = read("me.r_key_c3");
    // --name is left out, which is allowed: this run fails over the existing file, and the forced
    // one below succeeds without a name as well.
    ProgramResult r = run({"keygen", "--id", "me", "--bits", "1024", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "exists; nothing is written (--force replaces it)")) << r.err;
    EXPECT_EQ(dir.fullsnapshot(), before);
    r = run({"keygen", "-f", "--id", "me", "--bits", "1024", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read("me.r_exp"), exported); // a new key
    EXPECT_NE(read("me.r_key_c3"), keyset);

    // The test makes the folder itself, since --out-dir expects one that exists.
    ASSERT_EQ(mkdir((dir / "keys").c_str(), 0700), 0);
    r = run({"keygen", "--id", "k", "--bits", "1024", "--out-dir", "keys", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ScratchFolder::listnames(dir / "keys"), (std::vector<std::string>{"k.r_exp", "k.r_key_c3"}));
    // A folder that does not exist is found out when the command is carried out, so the status is
    // 1 and not the 2 of a usage error.
    r = run({"keygen", "--id", "k", "--out-dir", "nowhere", "--passphrase-file", "pass"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "is not a folder")) << r.err;
}

} // namespace

// This test stands after the unnamed namespace has closed; the names in it, CliKeys among them,
// stay visible to the end of the file.
TEST_F(CliKeys, FilesEncipheredForAKeyComeBackOnlyWithItsKeySet)
{
    keygen("alice");
    keygen("bob");
    // The first line is a phrase to look for in the enciphered file; the 300 further bytes make
    // the content longer than one block of 65.
    const std::string letter = "for Alice only\n" + std::string(300, 'x');
    write("letter.txt", letter);

    // Through the public key (somebody else's) and through one's own key set.
    for (const std::vector<std::string>& to :
         {std::vector<std::string>{"--to", "alice.r_exp"},
          std::vector<std::string>{"--to", "alice.r_key_c3", "--passphrase-file", "pass", "--force"}}) {
        // The first round creates letter.txt_rsa. The second finds it there, which is why its
        // words include --force.
        std::vector<std::string> words = {"rsa-encipher"};
        words.insert(words.end(), to.begin(), to.end());
        words.push_back("letter.txt");
        const ProgramResult enc = run(words);
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(enc.out, "enciphered: letter.txt -> letter.txt_rsa\n");
        EXPECT_FALSE(contains(read("letter.txt_rsa"), "for Alice only"));

        // Bob's key does not open it, and nothing is written.
        const auto before = dir.fullsnapshot();
        // With -f an existing output is no reason to refuse, so the failure must come from the
        // key. In the second round letter.txt_p is there from the first and must survive this
        // forced but failed run.
        const ProgramResult wrong =
            run({"rsa-decipher", "--key", "bob.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
        EXPECT_EQ(wrong.status, 1);
        EXPECT_TRUE(contains(wrong.err, "Could not decipher file")) << wrong.err;
        EXPECT_EQ(dir.fullsnapshot(), before);

        const ProgramResult dec =
            run({"rsa-decipher", "--key", "alice.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
        ASSERT_EQ(dec.status, 0) << dec.err;
        // "_rsa" is replaced by "_p", so the original letter.txt is never the output and can be
        // compared with the result.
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
    // Status 2 is for what the words themselves show to be wrong, such as a public key given for
    // deciphering; status 1 is for an output that exists or an input with the wrong ending.
    // letter.txt_rsa, which the first case runs into, is left from the loop above.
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
    // Taken after the tail is added. letter.txt_p still exists at this point, and although -f
    // would allow replacing it, the damage must be noticed before it is touched.
    const auto appended = dir.fullsnapshot();
    const ProgramResult r =
        run({"rsa-decipher", "--key", "alice.r_key_c3", "--passphrase-file", "pass", "-f", "letter.txt_rsa"});
    EXPECT_EQ(r.status, 1);
    // The count is the length of "tail", 4 bytes.
    EXPECT_EQ(r.err, "quorvel-cli: letter.txt_rsa: the file is damaged (4 bytes after its last block); nothing is "
                     "written\n");
    EXPECT_EQ(dir.fullsnapshot(), appended);
}

// Here "-" stands for standard input as a file and for standard output after -o. What comes
// through the pipes must equal, byte for byte, what the commands write to files.
TEST_F(CliKeys, SignaturesAndFilesForAKeyThroughStandardInputAndOutput)
{
    keygen("me");
    // The 200 zero bytes would be lost if the content were handled as a C string anywhere on the
    // way.
    const std::string doc = "signed and sealed through pipes\n" + std::string(200, '\0');
    write("doc", doc);
    // Does what run() does, but hands the program the given input.
    const auto withinput = [&](std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin(), cli);
        return runprogram(args, input, dir.path());
    };
    // sign: the text of FILE.rsg, on standard output or under the name given.
    ASSERT_EQ(run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "doc"}).status, 0);
    // doc.rsg already exists, yet there is no refusal without --force, because nothing is written
    // to a file. Standard output carries the signature alone, without the "signed:" line.
    const ProgramResult tostdout = run({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-o", "-", "doc"});
    ASSERT_EQ(tostdout.status, 0) << tostdout.err;
    EXPECT_EQ(tostdout.out, read("doc.rsg"));
    const ProgramResult fromstdin = withinput({"sign", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-o",
                                               "other.rsg", "-"}, doc);
    ASSERT_EQ(fromstdin.status, 0) << fromstdin.err;
    EXPECT_EQ(fromstdin.out, "signed: - -> other.rsg\n");
    // The same bytes signed with the same key give the same signature, whether read from a file or
    // from the pipe.
    EXPECT_EQ(read("other.rsg"), read("doc.rsg"));

    // rsa-encipher from standard input to standard output, and back.
    const ProgramResult sealed = withinput({"rsa-encipher", "--to", "me.r_exp", "-"}, doc);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_FALSE(contains(sealed.out, "signed and sealed"));
    const auto before = dir.fullsnapshot();
    // sealed.out goes back in as it came out, so one extra byte on standard output, a message for
    // example, would be taken for part of the file.
    const ProgramResult opened =
        withinput({"rsa-decipher", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-"}, sealed.out);
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, doc);
    EXPECT_EQ(dir.fullsnapshot(), before);
    // A damaged one prints nothing.
    std::string damaged = sealed.out;
    // Flips one bit in the tenth byte from the end. The XOR with 4 changes the byte whatever its
    // value is.
    damaged[damaged.size() - 10] = static_cast<char>(damaged[damaged.size() - 10] ^ 4);
    const ProgramResult refused =
        withinput({"rsa-decipher", "--key", "me.r_key_c3", "--passphrase-file", "pass", "-"}, damaged);
    EXPECT_EQ(refused.status, 1);
    // The damage sits near the end, so an empty output shows that no text is let out before the
    // whole input has been checked.
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// Keys that protect nothing: never taken to encipher for or to sign with,
// whatever road leads there, and nothing is written; what was made with
// them before still opens, with a warning.
TEST_F(CliKeys, UnusableKeysProtectNothingNewButStillOpenWhatTheyMade)
{
    using gmpbridge::pow2;
    // Odd and exactly 1024 bits long, so it passes the checks of the modulus and leaves the
    // exponent as the one reason for refusal.
    const mpz_class odd1024 = pow2(1023) + 1;
    const testkeys::Key small = testkeys::make(testkeys::shortbits, 1), big = testkeys::make(testkeys::longbits, 2);
    // Adding a multiple of this to e keeps e * d equal to 1 modulo it, so the pair still works as
    // a key.
    const mpz_class bigphi = (big.p - 1) * (big.q - 1);
    write("doc", "what the weak keys are asked to protect\n" + std::string(200, 'w'));
    // The end of the refusal text; the reason is put in front of it when the message is compared.
    const std::string tosay = "): nothing written\n";

    // Public key files, as anybody may hand them out.
    struct Public {
        std::string file;
        mpz_class e, n;
        std::string reason;
    };
    // Each key has one fault that decides its reason. 3233 lies between 2048 and 4096 and so has
    // 12 bits; 2^1024 - 2 is even but still has 1024 bits, so its length is no reason. The last
    // one sets e equal to the modulus, the smallest value that is no longer below it.
    const std::vector<Public> publics = {
        {"short.r_exp", small.e, small.n, "modulus of 512 bits, fewer than 1024"},
        {"tiny.r_exp", 17, 3233, "modulus of 12 bits, fewer than 1024"},
        {"evenn.r_exp", 65537, pow2(1024) - 2, "even modulus"},
        {"one.r_exp", 1, odd1024, "exponent 1"},
        {"two.r_exp", 2, odd1024, "even exponent"},
        {"even.r_exp", 65536, odd1024, "even exponent"},
        {"big.r_exp", odd1024, odd1024, "exponent not below the modulus"},
    };
    for (const Public& k : publics) {
        testkeys::Num e(k.e), n(k.n);
        write(k.file, exporttext(wxS("weak"), wxS("We Ak"), e, n));
    }
    // Key sets whose self-checks pass: a short modulus, e = d = 1 (which
    // every modulus takes), and an e above the modulus that still inverts d.
    struct Private {
        std::string file;
        // A reference, so small and big must outlive the list.
        const testkeys::Key& key;
        mpz_class e, d;
        std::string reason;
    };
    // One multiple of bigphi is not sure to lift e above the modulus, two are. In small numbers: p
    // = 5, q = 11 give the modulus 55 and 4 * 10 = 40; with e = 3 and d = 27, 3 + 40 = 43 is still
    // below 55, but 3 + 80 = 83 is above it, and 83 * 27 = 2241 = 56 * 40 + 1.
    const std::vector<Private> privates = {
        {"short.r_key_c3", small, small.e, small.d, "modulus of 512 bits, fewer than 1024"},
        {"one.r_key_c3", big, 1, 1, "exponent 1"},
        {"above.r_key_c3", big, big.e + 2 * bigphi, big.d, "exponent not below the modulus"},
    };
    for (const Private& k : privates) {
        testkeys::Num e(k.e), p(k.key.p), q(k.key.q), d(k.d);
        rsakey key(wxS("weak"), wxS("We Ak"), 0, e, p, q, d);
        // A key that failed its self-check would be refused for that, and the test would miss the
        // refusal it is about.
        ASSERT_EQ(key.state, 3) << k.file;
        ASSERT_TRUE(writekeyset(dir / k.file, key, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                static_cast<std::int32_t>(passphrase.size()), false));
    }

    // Refused: nothing written, whether to a file, with -o or to standard output.
    const auto before = dir.fullsnapshot();
    struct Refusal {
        std::vector<std::string> words;
        std::string key, reason;
    };
    // 7 public keys with 2 commands each and 3 key sets with 3 each give 23 runs.
    std::vector<Refusal> refusals;
    for (const Public& k : publics) {
        refusals.push_back({{"rsa-encipher", "--to", k.file, "doc"}, k.file, k.reason});
        refusals.push_back({{"rsa-encipher", "--to", k.file, "-o", "-", "doc"}, k.file, k.reason});
    }
    for (const Private& k : privates) {
        refusals.push_back({{"rsa-encipher", "--to", k.file, "--passphrase-file", "pass", "doc"}, k.file, k.reason});
        refusals.push_back({{"sign", "--key", k.file, "--passphrase-file", "pass", "doc"}, k.file, k.reason});
        refusals.push_back(
            {{"sign", "--key", k.file, "--passphrase-file", "pass", "-o", "doc.sig2", "doc"}, k.file, k.reason});
    }
    for (const Refusal& c : refusals) {
        const ProgramResult r = run(c.words);
        EXPECT_EQ(r.status, 1) << c.words[0] << " " << c.key;
        // The exact text is compared, so the reason given must be the right one for this key.
        EXPECT_EQ(r.err, "quorvel-cli: " + c.key + ": unusable key (" + c.reason + tosay);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.fullsnapshot(), before) << c.words[0] << " " << c.key;
    }

    // Opened: files and signatures made with such a key before (by the
    // library, which the programs no longer ask to) still come back.
    const std::string warned = ": warning: unusable key (";
    // Signs doc as the library does it: the digest is made, turned into the signature in place by
    // prep_rsa(), and written. The old doc.rsg is removed first because each key uses the same
    // name. A failed ASSERT leaves just this lambda.
    const auto signwith = [&](rsakey& key) {
        RecordingSink quiet;
        LocalNum digest;
        ASSERT_TRUE(hashnum(wxString::FromUTF8(dir / "doc"), digest, 65));
        ASSERT_TRUE(prep_rsa(digest, key));
        ::remove((dir / "doc.rsg").c_str());
        ASSERT_TRUE(writesig(wxString::FromUTF8(dir / "doc.rsg"), digest));
    };
    for (const Private& k : privates) {
        SCOPED_TRACE(k.file);
        const auto key = loadkeyset(dir / k.file, reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                    static_cast<std::int32_t>(passphrase.size()));
        ASSERT_TRUE(key);
        signwith(*key);
        // The warning changes neither the verdict nor the status: standard output and status are
        // those of a good key.
        ProgramResult r = run({"verify", "--key", k.file, "--passphrase-file", "pass", "doc.rsg"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "doc: OK\n");
        EXPECT_EQ(r.err, "quorvel-cli: " + k.file + warned + k.reason + "): anyone may have made its signatures\n");

        // With e = 1 the file key would stand in clear: the library never
        // made such a file.
        if (k.e == 1)
            continue;
        char path[pathbuffersize] = {};
        const std::string docpath = dir / "doc";
        std::memcpy(path, docpath.data(), docpath.size());
        {
            RecordingSink quiet;
            // The name doc_rsa is used again for the next key, hence replace; -f below does the
            // same for doc_p.
            ASSERT_TRUE(ciphrsa(path, *key, 4, 2, 65, {.replace = true}));
        }
        r = run({"rsa-decipher", "--key", k.file, "--passphrase-file", "pass", "-f", "doc_rsa"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read("doc_p"), read("doc"));
        EXPECT_EQ(r.err, "quorvel-cli: " + k.file + warned + k.reason +
                             "): whatever was enciphered for it may have been read by others\n");
    }
    // Public key files are warned about alike; the short key's opens its
    // signature.
    {
        // Leaves doc.rsg signed with the short key, which the loop below checks against each
        // public key.
        testkeys::Records records(small);
        signwith(records.primes);
    }
    for (const Public& k : publics) {
        SCOPED_TRACE(k.file);
        const ProgramResult r = run({"verify", "--key", k.file, "doc.rsg"});
        // Just the start is compared, because a failed verification adds its own warning after
        // this one.
        EXPECT_TRUE(r.err.starts_with("quorvel-cli: " + k.file + warned + k.reason +
                                      "): anyone may have made its signatures\n"))
            << r.err;
        // The signature is the short key's, so the other public keys must say FAILED, and the key
        // warning comes in both cases.
        EXPECT_EQ(r.out, k.file == "short.r_exp" ? "doc: OK\n" : "doc: FAILED\n");
    }
}
