// Signature files read back and checked, and key signatures made and
// verified, on real files in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/digests.h"
#include "files/hashfile.h"
#include "files/signatures.h"
#include "publickey/testkeys.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Data files are named by wxString and signature files by std::string in the calls below, so only
// data paths, and the name given to writesig, pass through here. FromUTF8 yields an empty string
// for bytes that are not valid UTF-8.
wxString wide(const std::string& path)
{
    return wxString::FromUTF8(path);
}

} // namespace

TEST(SignatureTexts, TheLabelDigitsAndAtMostOneLineEnd)
{
    struct Case {
        std::string text;
        bool accepted;
        std::string digits;
    };
    // The digits come back as text, so the leading zero of 0123 must survive. The space after the
    // colon belongs to the label, and at least one digit has to follow it. One \n or \r\n may end
    // the text; a second line end or a trailing space is refused.
    const std::vector<Case> sig = {
        {"hashing_zorls_65: 123", true, "123"},
        {"hashing_zorls_65: 0123\n", true, "0123"},
        {"hashing_zorls_65: 9\r\n", true, "9"},
        {"hashing_zorls_65: 9\n\n", false, ""},
        {"hashing_zorls_65: ", false, ""},
        {"hashing_zorls_65: 12 ", false, ""},
        {"hashing_zorls_65:12", false, ""},
        {"rsg: 12", false, ""},
        {"", false, ""},
    };
    for (const Case& c : sig) {
        SCOPED_TRACE(c.text);
        // A marker no parse could yield, so a refusal that clears or partly fills the string is
        // noticed.
        std::string digits = "untouched";
        EXPECT_EQ(parsesignature(c.text, digits), c.accepted);
        EXPECT_EQ(digits, c.accepted ? c.digits : "untouched");
    }
    // Same rules under the other label; each parser refuses the label of the other.
    const std::vector<Case> rsg = {
        {"rsg: 42", true, "42"},
        {"rsg: 42\r\n", true, "42"},
        {"rsg: ", false, ""},
        {"rsg: 4-2", false, ""},
        {"hashing_zorls_65: 42", false, ""},
    };
    for (const Case& c : rsg) {
        SCOPED_TRACE(c.text);
        std::string digits = "untouched";
        EXPECT_EQ(parsersg(c.text, digits), c.accepted);
        EXPECT_EQ(digits, c.accepted ? c.digits : "untouched");
    }
}

TEST(SignatureFiles, ReadingTellsWhyAFileIsNoSignature)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "good.sig", "hashing_zorls_65: 77\n");
    // The label adds 18 characters to sigfilelimit digits, so the file is over the limit although
    // its form is right.
    ScratchFolder::writeall(dir / "long.sig", "hashing_zorls_65: " + std::string(sigfilelimit, '1'));
    ScratchFolder::writeall(dir / "text.sig", "a letter");
    // A plain blocking open of a pipe without a writer would wait forever, so the reader has to
    // turn it away without waiting.
    ASSERT_EQ(mkfifo((dir / "pipe.sig").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder.sig").c_str(), 0700), 0);
    struct Case {
        const char* name;
        SignatureRead read;
    };
    for (const Case& c : {Case{"good.sig", SignatureRead::done}, Case{"long.sig", SignatureRead::toolong},
                          Case{"text.sig", SignatureRead::notsignature}, Case{"pipe.sig", SignatureRead::unopened},
                          Case{"folder.sig", SignatureRead::unopened}, Case{"none.sig", SignatureRead::unopened}}) {
        SCOPED_TRACE(c.name);
        std::string digits;
        EXPECT_EQ(readsigfile(dir / c.name, digits), c.read);
        EXPECT_EQ(digits, c.read == SignatureRead::done ? "77" : "");
    }
    // A key signature may be longer than a hash signature, but not the other label.
    ScratchFolder::writeall(dir / "long.rsg", "rsg: " + std::string(sigfilelimit, '1'));
    std::string digits;
    // This file also exceeds sigfilelimit, by the 5 characters of its label, yet is read in full.
    EXPECT_EQ(readrsgfile(dir / "long.rsg", digits), SignatureRead::done);
    EXPECT_EQ(readrsgfile(dir / "good.sig", digits), SignatureRead::notsignature);
}

TEST(SignatureFiles, CheckComparesWithTheFileAsItIsNow)
{
    ScratchFolder dir;
    RecordingSink sink;
    const std::string data = dir / "report.txt";
    ScratchFolder::writeall(data, std::string(300, 'r'));
    ASSERT_TRUE(writesignature(wide(data)));
    const std::string sig = data + ".sig";

    EXPECT_EQ(checksigfile(sig, wide(data)).result, SigCheck::Result::ok);
    // Same length, other letter: only the content can make the check fail.
    ScratchFolder::writeall(data, std::string(300, 'R'));
    EXPECT_EQ(checksigfile(sig, wide(data)).result, SigCheck::Result::failed);

    // The signature file stays, so the check gets past it and reports on the data.
    std::remove(data.c_str());
    const SigCheck gone = checksigfile(sig, wide(data));
    EXPECT_EQ(gone.result, SigCheck::Result::nodata);
    EXPECT_EQ(gone.data, DataFileKind::missing);
    EXPECT_EQ(gone.error, ENOENT);
    // The folder takes the name that the removal above freed; mkdir would fail while the file
    // existed.
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    EXPECT_EQ(checksigfile(sig, wide(data)).data, DataFileKind::folder);

    ScratchFolder::writeall(dir / "empty", "");
    // Well formed, so the check goes on to hashing and stops there because the data is empty.
    ScratchFolder::writeall(dir / "empty.sig", "hashing_zorls_65: 1");
    sink.clear();
    EXPECT_EQ(checksigfile(dir / "empty.sig", wide(dir / "empty")).result, SigCheck::Result::unhashed);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"warning!!\n File is empty!!\nno hashing possible"});

    // Both files are absent, and the signature is reported: it is judged before the data.
    const SigCheck bad = checksigfile(dir / "nothing.sig", wide(dir / "nothing"));
    EXPECT_EQ(bad.result, SigCheck::Result::badsignature);
    EXPECT_EQ(bad.read, SignatureRead::unopened);
}

TEST(KeySignatures, MadeWithTheKeySetVerifiedWithItsPublicPart)
{
    ScratchFolder dir;
    RecordingSink sink;
    testkeys::Records mine(testkeys::make(testkeys::longbits, 1));
    // Same size, different last argument: a second key set that must not verify the first one's
    // signatures.
    testkeys::Records other(testkeys::make(testkeys::longbits, 2));
    const std::string data = dir / "contract";
    ScratchFolder::writeall(data, "the terms, as agreed upon by both sides of the contract, word for word");

    LocalNum signature(8);
    ASSERT_EQ(makesignature(wide(data), mine.primes, signature), SignResult::done);
    // Verification below works on the digits read back from this file, so writing and reading are
    // covered along with the arithmetic.
    ASSERT_TRUE(writesig(wide(data + ".rsg"), signature));
    std::string digits;
    ASSERT_EQ(readrsgfile(data + ".rsg", digits), SignatureRead::done);
    EXPECT_TRUE(sink.messages.empty());

    EXPECT_EQ(verifysignature(wide(data), digits, mine.publickey), VerifyResult::match);
    EXPECT_EQ(verifysignature(wide(data), digits, mine.pair), VerifyResult::match);
    std::vector<wxString> said;
    EXPECT_EQ(verifysignature(wide(data), digits, other.publickey, &said), VerifyResult::mismatch);
    EXPECT_TRUE(sink.messages.empty()) << "the transform's complaints go to `said` only";
    ScratchFolder::writeall(data, "the terms, as agreed upon by one side of the contract, word for word");
    EXPECT_EQ(verifysignature(wide(data), digits, mine.publickey), VerifyResult::mismatch);
    std::remove(data.c_str());
    // Data that can't be hashed is told apart from a signature that doesn't match.
    EXPECT_EQ(verifysignature(wide(data), digits, mine.publickey), VerifyResult::unhashed);

    // A public key cannot sign.
    EXPECT_EQ(makesignature(wide(dir / "contract.rsg"), mine.publickey, signature), SignResult::untransformed);
}
