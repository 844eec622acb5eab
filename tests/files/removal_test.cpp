// Encipherment and decipherment that remove their source: round trips that
// give the files of ciphfile and deciphfile under the key number's bytes, the
// boxes and messages of every failure, and that no failure ever loses the
// source or leaves anything else behind; a source that is no longer the
// file that was read is never removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "files/integrity.h"
#include "files/progress.h"
#include "files/removal.h"
#include "longnumber/longnumber.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// The tests compare these texts in full, line breaks and spaces included, so a changed wording in
// the services needs the same change here. redalert and grave are captions and stand with
// encipherfailed and decipherfailed; the other texts are expected as news.
const std::string redalert = "RED ALERT:";
const std::string grave = "Grave Problem:";
const std::string encipherfailed =
    "ALERT!!!, error enciphering!!! \n Manual cleaning of sensitive file-fragments mandatory!!";
const std::string decipherfailed = "error deciphering, \n cannot proceed! \n cipherfile corrupted?";
const std::string originalkept = "Alert! \n original possibly not deleted!\n must clean manually!";
const std::string cipherkept = "Alert! \n old cipher possibly not deleted!\n clean manually!";
const std::string couldnot = "Could not decipher file";
const std::string zeroenc = "key number 0 gives no key:\n nothing is enciphered, nothing removed";
const std::string zerodec = "key number 0 gives no key:\n nothing is deciphered, nothing removed";
// Begins with a space because it is put right behind "File: " and the source's path.
const std::string changedmeanwhile = " was changed or replaced meanwhile:\n nothing removed";

// The refusal of an output's name: nothing was written, nothing is to clean.
std::vector<RecordedMessage> refusedoutput(const std::string& output, const std::string& problem)
{
    // `output` is the path that would be written, not the source: the name with _c3 when
    // enciphering, the plain name when deciphering.
    return newsonly({"File: " + output + " " + problem + ": nothing is written, nothing removed"});
}

// One message and no more: as whole lists are compared, a service that adds a news line to its box
// fails the test.
std::vector<RecordedMessage> boxed(const std::string& caption, const std::string& text) { return {{caption, text}}; }

// Goes through c_str(), so a zero byte in `utf8` would end the name here. The test of a cut name
// therefore appends its zero to the wxString afterwards.
wxString wide(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// The key number of a passphrase: its bytes, the first least significant.
struct KeyNumber {
    // An empty passphrase leaves the number as it was constructed. A failed conversion is noted
    // with EXPECT, as the ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit KeyNumber(const std::string& passphrase)
    {
        if (!passphrase.empty()) {
            EXPECT_TRUE(frombytes(number, bytes(passphrase), static_cast<std::uint32_t>(passphrase.size())));
        }
    }
    LocalNum number;
};

// The plain stream of an enciphered file without its random filler: the
// header, the integrity field behind it and the data.
Bytes withoutfiller(const Bytes& stream, std::size_t length)
{
    // The filler's place follows from the length: for 80 bytes of data the header is "si3:80 ", 7
    // bytes, so the first 7 + tagfieldlen bytes and the last 80 are kept and what lies between is
    // dropped. The stream must hold at least the fixed part and the data, or the iterators leave
    // it. With length 0 the fixed part alone remains.
    const std::string header = "si3:" + std::to_string(length) + " ";
    const std::size_t fixed = header.size() + tagfieldlen;
    Bytes out(stream.begin(), stream.begin() + static_cast<long>(fixed));
    out.insert(out.end(), stream.end() - static_cast<long>(length), stream.end());
    return out;
}

// Calls `action` once, when a service reports that it is through its data.
class AtTheEnd : public ProgressObserver {
public:
    // The action runs inside the service's own call of progress(), so the service has gone through
    // its data but has not yet returned. This lets a test change files between the reading and the
    // removal of the source.
    explicit AtTheEnd(std::function<void()> action) : action_(std::move(action)) {}
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        if (done == total && action_) {
            action_();
            // Emptied after its run, so that a second report with done == total does not repeat
            // the action.
            action_ = nullptr;
        }
        return true;
    }

private:
    std::function<void()> action_;
};

// Refuses at the first report, whatever the counts, which asks the service to stop there.
class StopAtOnce : public ProgressObserver {
public:
    bool progress(std::uint64_t, std::uint64_t) override { return false; }
};

// Each test gets its own folder and sink, but within a test the sink gathers the messages of all
// calls. Tests that go through several cases clear it after each one, or the next comparison would
// see the old messages too.
class Removal : public ::testing::Test {
protected:
    // Gives back the full path, which the services need; the snapshots and dir.names() use the
    // bare name instead.
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = dir / name;
        ScratchFolder::writeall(path, content);
        return path;
    }

    ScratchFolder dir;
    RecordingSink sink;
};

} // namespace

// For each key and length the enciphered file is checked in two ways: its plain stream must match
// that of encipher() under the passphrase itself, and deciphreplace must give back the content.
// The first shows that the number yields the same key bytes as the passphrase; a round trip alone
// would also pass with a different key used both ways.
TEST_F(Removal, RoundTripsGiveTheFilesOfThePassphraseServices)
{
    // A fixed seed, so every run tests the same contents and a failure can be repeated.
    std::mt19937 gen(10);
    for (const std::string& key : {oneByteKey, utf8Key, longKey}) {
        for (std::size_t length : {0, 1, 80, 81, 210, 211, 1000}) {
            SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes, length " + std::to_string(length));
            const std::string content = randomcontent(gen, length);
            const std::string plain = write("f", content);
            KeyNumber number(key);

            wxString path = wide(plain);
            ASSERT_TRUE(ciphreplace(path, number.number));
            EXPECT_EQ(path, wide(plain)); // the plain name, unchanged
            EXPECT_EQ(dir.names(), std::vector<std::string>{"f_c3"});
            const std::string removed = ScratchFolder::readall(plain + "_c3");
            EXPECT_EQ(removed.size(), blocksfor(length) * block);

            // The same plain stream as ciphfile under the passphrase bytes,
            // apart from the random filler.
            const Format format(key);
            // The format is set up with the passphrase, not the number, so reading the file of
            // ciphreplace with it already depends on both giving the same key.
            const Bytes ours = format.plainstream(removed, true);
            const std::string other = write("g", content);
            ASSERT_TRUE(encipher(other, key).ok);
            const Bytes theirs = format.plainstream(ScratchFolder::readall(other + "_c3"), true);
            EXPECT_EQ(withoutfiller(ours, length), withoutfiller(theirs, length));
            // Both files of the comparison must go, as the check after deciphreplace expects "f"
            // to be alone in the folder.
            std::remove(other.c_str());
            std::remove((other + "_c3").c_str());

            // deciphreplace is given the plain name too, adds _c3 itself and leaves the longer
            // name in `path`.
            path = wide(plain);
            ASSERT_TRUE(deciphreplace(path, number.number));
            EXPECT_EQ(path, wide(plain + "_c3"));
            EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
            EXPECT_EQ(ScratchFolder::readall(plain), content);
            std::remove(plain.c_str());
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

// The key must come from the digits as they stand, neither from the stored count nor from the size
// of the storage. All three differ here, so a key taken from the wrong one would not decipher
// under the three expected bytes.
TEST_F(Removal, TheKeyBytesAreTheCountedDigits)
{
    const std::string content = "the key is the number's used digits, counted afresh";
    // Storage far above the value, and a stale count: digit 2 set behind the
    // bookkeeping's back. The key is 02 01 07, not the storage, not 02 01.
    LocalNum number(64);
    // 258 is 1 * 256 + 2, so the digits are 02 01 and the count is 2. Setting digit 2 to 7 makes
    // the value 7 * 65536 + 258 = 459010, while the count still says 2.
    ASSERT_TRUE(setint(number, 258));
    number->digits[2] = 7;
    ASSERT_EQ(number->used, 2u);
    const std::string key("\x02\x01\x07", 3);

    const std::string plain = write("k", content);
    wxString path = wide(plain);
    ASSERT_TRUE(ciphreplace(path, number));
    // The fresh count is written back to the caller's number; its storage keeps its 64 digits.
    EXPECT_EQ(number->used, 3u);
    EXPECT_EQ(number->size, 64u);
    // decipher() takes the path of the enciphered file, unlike deciphreplace. The plain name is
    // free at this point because ciphreplace removed its source.
    ASSERT_TRUE(decipher(plain + "_c3", key).ok); // deciphfile under the bytes; the enciphered file stays
    EXPECT_EQ(ScratchFolder::readall(plain), content);

    // And the other way: a file of ciphfile comes back through deciphreplace.
    std::remove((plain + "_c3").c_str());
    ASSERT_TRUE(encipher(plain, key).ok);
    // The plain file has to go first: deciphreplace refuses an existing output unless it is told
    // to replace it.
    std::remove(plain.c_str());
    path = wide(plain);
    ASSERT_TRUE(deciphreplace(path, number));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"k"});
    EXPECT_EQ(ScratchFolder::readall(plain), content);
    EXPECT_TRUE(sink.messages.empty());
}

// Both "z" and "z_c3" exist, so either direction would also have an existing output to complain
// of. That the zero key is the one thing reported shows that the key is looked at before the
// output's name.
TEST_F(Removal, AZeroKeyNumberIsRefusedBeforeAnyFileIsTouched)
{
    const std::string plain = write("z", "secret");
    ASSERT_TRUE(encipher(plain, oneByteKey).ok);
    const auto before = dir.fullsnapshot();
    for (std::uint32_t size : {1u, 8u, 65u}) {
        // Zero has to be recognised whatever the storage: one digit, several or 65.
        LocalNum zero(size);
        wxString path = wide(plain);
        EXPECT_FALSE(ciphreplace(path, zero));
        EXPECT_EQ(path, wide(plain));
        EXPECT_FALSE(deciphreplace(path, zero));
        EXPECT_EQ(path, wide(plain + "_c3")); // the suffix, whatever the outcome
        EXPECT_EQ(sink.messages, newsonly({zeroenc, zerodec}));
        sink.clear();
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
    // A number whose digits were cleared behind its count is zero all the same.
    KeyNumber stale("k");
    // "k" gives a single digit, so the stored count stays at 1 while the value is now 0. A test
    // for zero that trusted the count would go on with a key of one zero byte.
    stale.number->digits[0] = 0;
    wxString path = wide(plain);
    EXPECT_FALSE(ciphreplace(path, stale.number));
    EXPECT_EQ(sink.messages, newsonly({zeroenc}));
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// Three groups of failures: names that cannot be read or written, read errors part-way through the
// file, and a name with a zero byte in it. After each one the folder must equal its snapshot,
// which shows that the source is still there and that no partly written output is left.
TEST_F(Removal, AFailedEnciphermentKeepsThePlainFileAndLeavesNothing)
{
    KeyNumber key(utf8Key);
    const std::string plain = write("p", std::string(700000, 'x')); // several reads
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string name; // the plain file's name
        std::vector<RecordedMessage> messages;
    };
    // A bad output name gives a news line that names the output, while a source that cannot be
    // opened gives the red alert box. The paths are built here, but each obstacle is made only
    // when its case runs.
    const std::vector<Case> cases = {
        {"the enciphered name exists", [&] { write("p_c3", "old"); }, plain, refusedoutput(plain + "_c3", "exists")},
        {"the enciphered name is a folder", [&] { ASSERT_EQ(mkdir((dir / "p_c3").c_str(), 0700), 0); }, plain,
         refusedoutput(plain + "_c3", "is a folder")},
        {"the enciphered name is a dangling link", [&] { ASSERT_EQ(symlink("gone", (dir / "p_c3").c_str()), 0); },
         plain, refusedoutput(plain + "_c3", "is a symbolic link")},
        {"the enciphered name is a link to the plain file", [&] { ASSERT_EQ(symlink("p", (dir / "p_c3").c_str()), 0); },
         plain, refusedoutput(plain + "_c3", "leads to the source itself")},
        {"the plain file is missing", [] {}, dir / "missing", boxed(redalert, encipherfailed)},
        {"the name is too long for the services", [] {}, dir / std::string(180, 'n'), boxed(redalert, encipherfailed)},
        {"the name does not fit the buffer", [] {}, dir / std::string(400, 'n'), boxed(redalert, encipherfailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Taken after prepare(), so the obstacle itself belongs to what must stay unchanged.
        const auto before = dir.fullsnapshot();
        wxString path = wide(c.name);
        EXPECT_FALSE(ciphreplace(path, key.number));
        EXPECT_EQ(sink.messages, c.messages);
        EXPECT_EQ(dir.fullsnapshot(), before);
        sink.clear();
        // Clears the obstacle for the next case. std::remove takes away a link and not its target,
        // so "p" outlives the case in which p_c3 leads to it. Where there was no obstacle the call
        // fails, which does not matter.
        const std::string out = dir / "p_c3";
        std::remove(out.c_str()); // a file, a link or an empty folder
    }

    // Reading fails on the first, second or third read of the file.
    for (int count : {1, 2, 3}) {
        const auto before = dir.fullsnapshot();
        // The fault gets the number of the read and makes that one fail. With the later counts the
        // service has already taken in part of the data when it has to give up, and must still
        // leave no output.
        ScopedInputFault fault([&](int c) { return c == count; });
        wxString path = wide(plain);
        EXPECT_FALSE(ciphreplace(path, key.number)) << count;
        EXPECT_EQ(sink.messages, boxed(redalert, encipherfailed));
        EXPECT_EQ(dir.fullsnapshot(), before);
        sink.clear();
    }

    // A zero byte in the name would cut it short to another file's name.
    const wxString cut = wide(plain) + wxString(wxUniChar(0)) + wxS("more");
    // Five more characters, the zero and "more", prove that the wxString holds the zero. Cut at
    // it, the name would be that of the existing plain file, which would then be enciphered and
    // removed although the caller named something else.
    ASSERT_EQ(cut.length(), wide(plain).length() + 5);
    const auto before = dir.fullsnapshot();
    wxString path = cut;
    EXPECT_FALSE(ciphreplace(path, key.number));
    EXPECT_EQ(sink.messages, boxed(redalert, encipherfailed));
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// The enciphered file is the sole copy of the content here, as the plain file is removed first.
// Each failure must leave it byte for byte as it was, with no plain output beside it.
TEST_F(Removal, AFailedDeciphermentKeepsTheEncipheredFile)
{
    const std::string content = "deciphered only with the right key";
    const std::string plain = write("d", content);
    ASSERT_TRUE(encipher(plain, oneByteKey).ok);
    ASSERT_EQ(std::remove(plain.c_str()), 0);
    // Kept in memory because some cases overwrite the file; the loop writes it back before each
    // case.
    const std::string enciphered = ScratchFolder::readall(plain + "_c3");
    KeyNumber right(oneByteKey), wrong("K");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        // Points into `right` or `wrong`, which both outlive the list of cases.
        longnumber* key;
        std::vector<RecordedMessage> messages;
    };
    // Once the content proves wrong, two messages come in this order: the news that the file could
    // not be deciphered, then the box. A refused output name gives its own news line alone.
    const std::vector<Case> cases = {
        {"a wrong key", [] {}, &wrong.number.get(), {{"News:", couldnot}, {grave, decipherfailed}}},
        {"a truncated file", [&] { write("d_c3", enciphered.substr(0, 100)); }, &right.number.get(),
         {{"News:", couldnot}, {grave, decipherfailed}}},
        {"a damaged data byte",
         [&] {
             std::string damaged = enciphered;
             // Flips the lowest bit of the last byte. The file keeps its length, so the damage
             // cannot be told from the size as in the truncated case.
             damaged[damaged.size() - 1] = static_cast<char>(damaged.back() ^ 1);
             write("d_c3", damaged);
         },
         &right.number.get(), {{"News:", couldnot}, {grave, decipherfailed}}},
        {"the plain name exists", [&] { write("d", "other"); }, &right.number.get(), refusedoutput(plain, "exists")},
        {"the plain name is a link", [&] { ASSERT_EQ(symlink("elsewhere", plain.c_str()), 0); },
         &right.number.get(), refusedoutput(plain, "is a symbolic link")},
        {"the plain name is a link to the enciphered file", [&] { ASSERT_EQ(symlink("d_c3", plain.c_str()), 0); },
         &right.number.get(), refusedoutput(plain, "leads to the source itself")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("d_c3", enciphered);
        c.prepare();
        const auto before = dir.fullsnapshot();
        wxString path = wide(plain);
        EXPECT_FALSE(deciphreplace(path, *c.key));
        EXPECT_EQ(path, wide(plain + "_c3"));
        EXPECT_EQ(sink.messages, c.messages);
        EXPECT_EQ(dir.fullsnapshot(), before);
        sink.clear();
        // Removes the file or link that the case put under the plain name. For the link to d_c3
        // just the link goes.
        std::remove(plain.c_str());
    }

    write("d_c3", enciphered);
    const auto before = dir.fullsnapshot();
    // Here reading itself fails, so the box comes alone, without the news line of the cases above.
    // The fault stays in force to the end of the test.
    ScopedInputFault fault([](int c) { return c == 1; });
    wxString path = wide(plain);
    EXPECT_FALSE(deciphreplace(path, right.number));
    EXPECT_EQ(sink.messages, boxed(grave, decipherfailed));
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// A link would have its name removed while the data it leads to stayed behind, so links are
// refused although their target is a regular file. Folders and pipes are refused in other words.
// Both directions are tested, with the check applied to the source's own name.
TEST_F(Removal, ASourceThatIsNoRegularFileIsNeitherReadNorRemoved)
{
    const std::string target = write("target", "the data a link leads to");
    ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none here: a service
    // that opened it in the ordinary way before looking at its type could hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Enciphered names that are links or pipes, for the other direction.
    ASSERT_TRUE(encipher(target, oneByteKey).ok);
    ASSERT_EQ(symlink("target_c3", (dir / "cipherlink_c3").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "cipherpipe_c3").c_str(), 0600), 0);
    KeyNumber key(oneByteKey);
    const auto before = dir.fullsnapshot();

    struct Case {
        bool encipher;
        std::string name; // as the caller gives it
        std::string text; // after "File: " and the source's name
    };
    const std::vector<Case> cases = {
        {true, "link", " is a symbolic link:\n nothing is enciphered, nothing removed"},
        {true, "folder", " is not a regular file:\n nothing is enciphered, nothing removed"},
        {true, "pipe", " is not a regular file:\n nothing is enciphered, nothing removed"},
        {false, "cipherlink", " is a symbolic link:\n nothing is deciphered, nothing removed"},
        {false, "cipherpipe", " is not a regular file:\n nothing is deciphered, nothing removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString path = wide(dir / c.name);
        // When deciphering, the message names the file with _c3, not the name the caller gave.
        const std::string source = dir / c.name + (c.encipher ? "" : "_c3");
        EXPECT_FALSE(c.encipher ? ciphreplace(path, key.number) : deciphreplace(path, key.number));
        EXPECT_EQ(sink.messages, newsonly({"File: " + source + c.text}));
        EXPECT_EQ(dir.fullsnapshot(), before);
        sink.clear();
    }
}

// The source may go only when its counterpart is on disk. Each failed sync makes the service
// return false although the output is complete, and both files must still be there: first with the
// first sync failing, then with the second.
TEST_F(Removal, ASourceIsRemovedOnlyAfterItsCounterpartIsSynced)
{
    const std::string plain = write("s", "synced first");
    KeyNumber key(oneByteKey);
    int syncs = 0;
    {
        // Returning true makes the step fail. The count must end at 1, which shows that the
        // service gives up at the first failed sync and does not try the next.
        ScopedRemovalFault fault([&](RemovalStep step) {
            syncs += step == RemovalStep::sync;
            return step == RemovalStep::sync;
        });
        wxString path = wide(plain);
        EXPECT_FALSE(ciphreplace(path, key.number));
    }
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(sink.messages, newsonly({"File: " + plain + "_c3" + " could not be synced to disk:\n the source is not removed",
                                       originalkept}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"s", "s_c3"}));
    sink.clear();

    // The folder's sync, the second one, fails just the same.
    ASSERT_EQ(std::remove(plain.c_str()), 0);
    syncs = 0;
    {
        // Syncs alone are counted, as && stops before ++syncs for other steps. The first one
        // passes and the second fails.
        ScopedRemovalFault fault([&](RemovalStep step) { return step == RemovalStep::sync && ++syncs == 2; });
        wxString path = wide(plain);
        EXPECT_FALSE(deciphreplace(path, key.number));
    }
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(sink.messages, newsonly({"File: " + plain + " could not be synced to disk:\n the source is not removed",
                                       cipherkept}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"s", "s_c3"}));
    EXPECT_EQ(ScratchFolder::readall(plain), "synced first");
}

// The syncs pass and the removal itself fails, so the message is the warning about the kept source
// alone, without a line that names a file. The fault covers both directions.
TEST_F(Removal, ASourceThatCannotBeRemovedIsReported)
{
    const std::string plain = write("r", "stays");
    KeyNumber key(oneByteKey);
    ScopedRemovalFault fault([](RemovalStep step) { return step == RemovalStep::remove; });
    wxString path = wide(plain);
    EXPECT_FALSE(ciphreplace(path, key.number));
    EXPECT_EQ(sink.messages, newsonly({originalkept}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"r", "r_c3"}));
    sink.clear();

    ASSERT_EQ(std::remove(plain.c_str()), 0);
    EXPECT_FALSE(deciphreplace(path = wide(plain), key.number));
    EXPECT_EQ(sink.messages, newsonly({cipherkept}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"r", "r_c3"}));
    EXPECT_EQ(ScratchFolder::readall(plain), "stays");
}

// The change comes at the last progress report, when the data has been read but the source not yet
// removed. In every case the output is written and kept, the source's name is left as the change
// made it, and the call returns false with the news of both.
TEST_F(Removal, ASourceReplacedOrChangedMeanwhileIsNotRemoved)
{
    KeyNumber key(oneByteKey);
    const std::string plain = dir / "m";
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    // The cases differ in what betrays them: a link or another file under the name, the same file
    // grown by an append, or no file at all. The ASSERTs in these functions end just the function,
    // not the test.
    const std::vector<Case> cases = {
        {"replaced by a link", [&] {
             write("other", "other data");
             ASSERT_EQ(std::remove(plain.c_str()), 0);
             ASSERT_EQ(symlink("other", plain.c_str()), 0);
         }},
        {"replaced by another file", [&] {
             write("other", "other data");
             ASSERT_EQ(std::rename((dir / "other").c_str(), plain.c_str()), 0);
         }},
        {"written to", [&] {
             std::FILE* f = std::fopen(plain.c_str(), "ab");
             ASSERT_NE(f, nullptr);
             std::fputs(" and more", f);
             std::fclose(f);
         }},
        {"removed", [&] { ASSERT_EQ(std::remove(plain.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("m", "the data that was read");
        std::map<std::string, std::string> after;
        {
            // The snapshot is taken right after the change, so the comparison below shows what the
            // service did afterwards and not the change itself.
            AtTheEnd observer([&] {
                c.meanwhile();
                after = dir.fullsnapshot();
            });
            ScopedProgress scope(&observer);
            wxString path = wide(plain);
            EXPECT_FALSE(ciphreplace(path, key.number));
        }
        EXPECT_EQ(sink.messages, newsonly({"File: " + plain + changedmeanwhile,
                                           originalkept}));
        // Nothing went but what was there: the counterpart was added.
        after.erase("m_c3");
        auto now = dir.fullsnapshot();
        // The counterpart is expected even where the source was removed, since all the data had
        // been read by then.
        ASSERT_EQ(now.count("m_c3"), 1u);
        now.erase("m_c3");
        EXPECT_EQ(now, after);
        sink.clear();
        for (const char* name : {"m", "m_c3", "other"})
            std::remove((dir / name).c_str());
    }

    // Deciphering: the enciphered file replaced by another one.
    write("m", "plain");
    ASSERT_TRUE(encipher(plain, oneByteKey).ok);
    ASSERT_EQ(std::remove(plain.c_str()), 0);
    {
        // Because the file keeps its inode, comparing its identity alone would not notice this
        // change.
        AtTheEnd observer([&] { write("m_c3", "not the file that was read"); });
        ScopedProgress scope(&observer);
        // Written in place: same inode, new size.
        wxString path = wide(plain);
        EXPECT_FALSE(deciphreplace(path, key.number));
    }
    EXPECT_EQ(sink.messages,
              newsonly({"File: " + plain + "_c3" + changedmeanwhile, cipherkept}));
    EXPECT_EQ(ScratchFolder::readall(plain), "plain");
    EXPECT_EQ(ScratchFolder::readall(plain + "_c3"), "not the file that was read");
}

// When the source is back in place, its name leads to the same file as before the call. Comparing
// the name before and after would thus find nothing changed; the file under the name must be
// compared with the one that was opened and read.
TEST_F(Removal, AFileSwappedInBeforeTheServiceOpensItIsNeverTheOneRemoved)
{
    // Another program moves the source aside and puts a decoy under its name
    // after the name was looked at and before the service opens it; once the
    // service is through, it puts the source back. The decoy is what was
    // read, so the source is not removed; the output (of the decoy) stays.
    KeyNumber key(oneByteKey);
    const std::string real = "the real file, never enciphered";
    const std::string decoy = "a decoy";
    for (const bool enciphering : {true, false}) {
        SCOPED_TRACE(enciphering ? "enciphering" : "deciphering");
        const std::string plain = dir / "f";
        std::string source = plain, realcontent = real, decoycontent = decoy;
        if (enciphering) {
            write("f", real);
        } else {
            // Both enciphered files under the same key: the decoy deciphers.
            write("f", decoy);
            ASSERT_TRUE(encipher(plain, oneByteKey).ok);
            // Read out before the second encipher(), which writes to the same name.
            decoycontent = ScratchFolder::readall(plain + "_c3");
            write("f", real);
            ASSERT_TRUE(encipher(plain, oneByteKey).ok);
            realcontent = ScratchFolder::readall(plain + "_c3");
            // Deciphering needs the plain name free, or the output would be refused before the
            // swap could happen.
            ASSERT_EQ(std::remove(plain.c_str()), 0);
            source = plain + "_c3";
        }
        const std::string aside = dir / "aside";
        int moments = 0;
        {
            // Called at two moments. At the opening the source is moved aside and the decoy
            // written under its name; at the other one the source is renamed back, which replaces
            // the decoy. No file "aside" is left, as the check of the names confirms.
            ScopedRemovalRace race([&](RemovalMoment at) {
                ++moments;
                if (at == RemovalMoment::opening) {
                    ASSERT_EQ(std::rename(source.c_str(), aside.c_str()), 0);
                    ScratchFolder::writeall(source, decoycontent);
                } else {
                    ASSERT_EQ(std::rename(aside.c_str(), source.c_str()), 0);
                }
            });
            wxString path = wide(plain);
            CipherOutcome outcome;
            EXPECT_FALSE(enciphering ? ciphreplace(path, key.number, {}, &outcome)
                                     : deciphreplace(path, key.number, {}, &outcome));
            EXPECT_TRUE(outcome.sourcekept) << "written, but the source is not removed";
        }
        // Proves that both swaps took place; without them the rest would pass or fail for other
        // reasons.
        EXPECT_EQ(moments, 2);
        EXPECT_EQ(sink.messages, newsonly({"File: " + source + changedmeanwhile, enciphering ? originalkept : cipherkept}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"f", "f_c3"}));
        EXPECT_EQ(ScratchFolder::readall(source), realcontent) << "the source is kept";
        if (enciphering) {
            // The output is the decoy's.
            ASSERT_EQ(std::remove(plain.c_str()), 0);
            ASSERT_TRUE(decipher(plain + "_c3", oneByteKey).ok);
            EXPECT_EQ(ScratchFolder::readall(plain), decoy);
        } else {
            EXPECT_EQ(ScratchFolder::readall(plain), decoy);
        }
        sink.clear();
        std::remove(plain.c_str());
        std::remove((plain + "_c3").c_str());
    }
}

// The call returns false as for a failure, but no message is given, and outcome.cancelled tells
// the caller that it was stopped. The unchanged snapshot shows that neither a partial output nor a
// loss of the source results.
TEST_F(Removal, AStoppedServiceSaysNothingMoreAndRemovesNothing)
{
    const std::string plain = write("c", std::string(300000, 'c'));
    KeyNumber key(oneByteKey);
    const auto before = dir.fullsnapshot();
    StopAtOnce stop;
    ScopedProgress scope(&stop);
    CipherOutcome outcome;
    wxString path = wide(plain);
    EXPECT_FALSE(ciphreplace(path, key.number, {}, &outcome));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(dir.fullsnapshot(), before);
}

// Without the replace option an existing output stops the service before anything changes, and
// outcome.output says why. With it the old output gives way to the new one and the source is
// removed as usual.
TEST_F(Removal, AnExistingCounterpartIsReplacedOnlyWhenAllowed)
{
    const std::string plain = write("o", "new content");
    write("o_c3", "an old enciphered file");
    KeyNumber key(oneByteKey);
    CipherOutcome outcome;
    wxString path = wide(plain);
    EXPECT_FALSE(ciphreplace(path, key.number, {}, &outcome));
    EXPECT_EQ(outcome.output, OutputProblem::exists);
    EXPECT_EQ(sink.messages, refusedoutput(plain + "_c3", "exists"));
    sink.clear();

    // `path` needs no reset here, as ciphreplace leaves the plain name in it.
    EXPECT_TRUE(ciphreplace(path, key.number, {.replace = true}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"o_c3"});
    write("o", "an old plain file");
    const auto before = dir.fullsnapshot();
    EXPECT_FALSE(deciphreplace(path, key.number, {}, &outcome));
    EXPECT_EQ(outcome.output, OutputProblem::exists);
    EXPECT_EQ(sink.messages, refusedoutput(plain, "exists"));
    EXPECT_EQ(dir.fullsnapshot(), before);
    sink.clear();
    // The refused call has already put _c3 into `path`. Passed on like that, it would get the
    // suffix a second time and name o_c3_c3.
    path = wide(plain);
    EXPECT_TRUE(deciphreplace(path, key.number, {.replace = true}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"o"});
    EXPECT_EQ(ScratchFolder::readall(plain), "new content");
    EXPECT_TRUE(sink.messages.empty());
}

// The first step writes the output and notes the source in `later`; removelater then checks the
// source and removes it. In between both files exist, which gives the caller time for work of its
// own before the source goes.
TEST_F(Removal, InTwoStepsTheSourceGoesOnlyInTheSecondOnItsUsualChecks)
{
    const std::string plain = write("t", "two steps");
    KeyNumber key(oneByteKey);
    {
        PendingRemoval later;
        wxString path = wide(plain);
        ASSERT_TRUE(ciphbeforeremoval(path, key.number, {}, nullptr, later));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"t", "t_c3"})) << "removed before the folder was synced";
        EXPECT_TRUE(removelater(later));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"t_c3"}));
        EXPECT_TRUE(sink.messages.empty());
    }
    {
        // A source changed between the two steps stays, and says so.
        PendingRemoval later;
        // The source is now the t_c3 left by the first block, and the plain name is free because
        // that block removed "t".
        wxString path = wide(plain);
        ASSERT_TRUE(deciphbeforeremoval(path, key.number, {}, nullptr, later));
        ScratchFolder::writeall(plain + "_c3", "written meanwhile");
        CipherOutcome outcome;
        // The first step had no outcome to fill, so sourcekept can come from removelater alone.
        // The deciphered output stays although the removal is refused.
        EXPECT_FALSE(removelater(later, &outcome));
        EXPECT_TRUE(outcome.sourcekept);
        EXPECT_EQ(sink.messages, newsonly({"File: " + plain + "_c3" + changedmeanwhile, cipherkept}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"t", "t_c3"}));
        EXPECT_EQ(ScratchFolder::readall(plain), "two steps");
    }
}
