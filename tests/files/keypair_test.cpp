// A new key pair's two files, written together or not at all, and what may
// label a key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/keyfile.h"
#include "files/keypair.h"
#include "files/keyset.h"
#include "publickey/testkeys.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// One passphrase serves the calls that write pairs and the one that loads the key set, so no
// refusal here can come from a wrong passphrase.
const std::string passphrase = "correct horse";

// The pointer borrows the string's storage, so the string must outlive the call it is passed to;
// the length travels separately.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

} // namespace

TEST(KeyLabels, AnIdIsAPlainFileNameAndBothReadBackApart)
{
    struct Case {
        std::string id, name;
        KeyLabelProblem problem;
    };
    // The lone \xc3 opens a two-byte UTF-8 sequence that never ends, while \xc3\xa4 is a whole
    // letter. The last id holds the very label that parts id from name in the stored text, so a
    // reader could not tell where the id stops.
    const std::vector<Case> cases = {
        {"me", "Me Too", KeyLabelProblem::none},
        {"K\xc3\xa4the", "", KeyLabelProblem::none},
        {"", "x", KeyLabelProblem::id},
        {".", "x", KeyLabelProblem::id},
        {"..", "x", KeyLabelProblem::id},
        {"a/b", "x", KeyLabelProblem::id},
        {"tab\there", "x", KeyLabelProblem::id},
        {"bad\xc3", "x", KeyLabelProblem::id},
        {"me", "line\nbreak", KeyLabelProblem::name},
        {"me", "\xff", KeyLabelProblem::name},
        {"me  Name: you", "x", KeyLabelProblem::inseparable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " / " + c.name);
        EXPECT_EQ(keylabelproblem(c.id, c.name), c.problem);
    }
}

TEST(KeyPairFiles, BothAreWrittenOrNeither)
{
    ScratchFolder dir;
    RecordingSink sink;
    testkeys::Records key(testkeys::make(testkeys::longbits, 3));
    const std::string exportpath = dir / "primes.r_exp", keysetpath = dir / "primes.r_key_c3";

    // Set to a value other than none, so that the check below shows the call writes the result on
    // success too.
    KeypairFile failed = KeypairFile::keyset;
    ASSERT_TRUE(writekeypair(exportpath, keysetpath, key.primes, bytes(passphrase),
                             static_cast<std::int32_t>(passphrase.size()), false, &failed));
    EXPECT_EQ(failed, KeypairFile::none);
    EXPECT_TRUE(sink.messages.empty());
    wxString id, name;
    LocalNum e, n;
    ASSERT_TRUE(readexport(wxString::FromUTF8(exportpath), id, name, e, n));
    EXPECT_EQ(id, wxS("primes"));
    EXPECT_TRUE(loadkeyset(keysetpath, bytes(passphrase), static_cast<std::int32_t>(passphrase.size())));

    // Neither is replaced unasked; the files stay as they were.
    const auto before = dir.fullsnapshot();
    EXPECT_FALSE(writekeypair(exportpath, keysetpath, key.primes, bytes(passphrase),
                              static_cast<std::int32_t>(passphrase.size()), false, &failed));
    // Both files are in the way here, and the public key file is the one reported.
    EXPECT_EQ(failed, KeypairFile::publickey);
    EXPECT_EQ(dir.fullsnapshot(), before);

    // A key set that cannot be written takes its public key file with it.
    sink.clear();
    // A folder in the key set's place stops the write for root too, which permission bits would
    // not. The name new.r_exp is free, so only the second file can fail.
    ASSERT_EQ(mkdir((dir / "new.r_key_c3").c_str(), 0700), 0);
    EXPECT_FALSE(writekeypair(dir / "new.r_exp", dir / "new.r_key_c3", key.primes, bytes(passphrase),
                              static_cast<std::int32_t>(passphrase.size()), false, &failed));
    EXPECT_EQ(failed, KeypairFile::keyset);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Key set could not be opened for writing: " + dir / "new.r_key_c3"});
    // The new.r_key_c3 listed here is the test's own folder; what counts is that new.r_exp is
    // missing.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"new.r_key_c3", "primes.r_exp", "primes.r_key_c3"}));

    // Replacing a pair whose key set then cannot be written puts the old
    // public key file back, bytes and permissions.
    ASSERT_EQ(chmod(exportpath.c_str(), 0640), 0);
    // Taken after the chmod, so 0640 belongs to the state that must come back.
    const auto pair = dir.fullsnapshot();
    // A different key, so that a new public key file left in place would differ from the old one
    // in its bytes.
    testkeys::Records other(testkeys::make(testkeys::shortbits, 4));
    // The old key set steps aside for a folder and returns before the comparison; a rename changes
    // neither its bytes nor its mode.
    ASSERT_EQ(rename(keysetpath.c_str(), (dir / "kept").c_str()), 0);
    ASSERT_EQ(mkdir(keysetpath.c_str(), 0700), 0);
    EXPECT_FALSE(writekeypair(exportpath, keysetpath, other.primes, bytes(passphrase),
                              static_cast<std::int32_t>(passphrase.size()), true, &failed));
    EXPECT_EQ(failed, KeypairFile::keyset);
    // Removing the folder succeeds only if it is empty, so this also shows that nothing was left
    // inside it.
    ASSERT_EQ(rmdir(keysetpath.c_str()), 0);
    ASSERT_EQ(rename((dir / "kept").c_str(), keysetpath.c_str()), 0);
    EXPECT_EQ(dir.fullsnapshot(), pair);
}
