// Key export files on disk: exportkey byte for byte in the current folder,
// the writer's refusals and failures leaving the folder as it was, and the
// reader naming the file it refuses.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/keyfile.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

using gmpbridge::holds;

namespace {

// Works in a scratch folder as the current folder, and goes back after.
class InFolder {
public:
    explicit InFolder(const std::string& dir)
    {
        char buf[4096];
        // If getcwd fails, previous_ stays empty and the destructor leaves the current folder
        // alone.
        if (getcwd(buf, sizeof buf))
            previous_ = buf;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InFolder()
    {
        if (!previous_.empty()) {
            EXPECT_EQ(chdir(previous_.c_str()), 0);
        }
    }

private:
    std::string previous_;
};

// A key record as the export sees it.
struct TestKey {
    // The state is taken as given and never checked against the numbers, so a test can claim state
    // 3 for a key with made-up values.
    std::int8_t state = 1;
    wxString id;
    wxString name;
    LocalNum e;
    LocalNum n;
    TestKey(std::int8_t s, const char* i, const char* nm, std::uint32_t ev, std::uint32_t nv)
        : state(s), id(wxString::FromUTF8(i)), name(wxString::FromUTF8(nm))
    {
        setint(e, ev);
        setint(n, nv);
    }
};

// The blanks count: two before the label Name, two before the line break and one after the last
// number, with no line end to close the text.
const char* const k1text = "id: k1  Name: T  \n e: 3  n: 55 ";

} // namespace

TEST(KeyFile, ExportsByteForByteAndOverwrites)
{
    ScratchFolder dir;
    // Declared after dir and so destroyed before it: the process has left the scratch folder by
    // the time dir's own destructor runs.
    InFolder here(dir.path());
    RecordingSink sink;
    // All three states give the same bytes, and from the second round on the file of the round
    // before is overwritten without a question.
    for (const std::int8_t state : {1, 2, 3}) {
        TestKey key(state, "k1", "T", 3, 55);
        ASSERT_TRUE(exportkey(key));
        EXPECT_EQ(ScratchFolder::readall(dir / "k1.r_exp"), k1text);
    }
    // 4294967295 is 2^32 - 1, the largest value the uint32_t parameter can carry, and must come
    // out with all ten digits.
    TestKey other(1, "k1", "U", 65537, 4294967295u);
    ASSERT_TRUE(exportkey(other));
    EXPECT_EQ(ScratchFolder::readall(dir / "k1.r_exp"), "id: k1  Name: U  \n e: 65537  n: 4294967295 ");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"k1.r_exp"});
    EXPECT_TRUE(sink.messages.empty());

    struct stat st {};
    ASSERT_EQ(stat((dir / "k1.r_exp").c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 022 for a moment and put back at
    // once. Under a mask of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(KeyFile, RefusesAnUnverifiedKey)
{
    ScratchFolder dir;
    InFolder here(dir.path());
    RecordingSink sink;
    // Both states below 1 are refused, with one message for each call, hence the same text twice.
    for (const std::int8_t state : {0, -1}) {
        TestKey key(state, "default", "Jon Doe", 0, 0);
        EXPECT_FALSE(exportkey(key));
    }
    EXPECT_EQ(sink.messages, newsonly({"Key not verfied, cannot export!", "Key not verfied, cannot export!"}));
    EXPECT_TRUE(dir.names().empty());
}

TEST(KeyFile, RefusedNamesLeaveTheFolderAsItWas)
{
    ScratchFolder dir;
    InFolder here(dir.path());
    ASSERT_EQ(mkdir((dir / "dir.r_exp").c_str(), 0755), 0);
    ScratchFolder::writeall(dir / "target", "keep me");
    // Writing through this link would overwrite "keep me", and through the dangling one would
    // create "nowhere". The snapshot taken below would show either.
    ASSERT_EQ(symlink("target", (dir / "link.r_exp").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling.r_exp").c_str()), 0);
    // Opening a pipe for writing normally waits for a reader. There is none here, so the export
    // has to refuse it without blocking.
    ASSERT_EQ(mkfifo((dir / "pipe.r_exp").c_str(), 0644), 0);
    const auto before = dir.fullsnapshot();
    RecordingSink sink;
    // The id goes into the file name as it stands, with ".r_exp" after it, so "nofolder/k" points
    // into a folder that does not exist.
    for (const char* id : {"dir", "link", "dangling", "pipe", "nofolder/k"}) {
        SCOPED_TRACE(id);
        TestKey key(1, id, "T", 3, 55);
        EXPECT_FALSE(exportkey(key));
    }
    EXPECT_EQ(sink.messages.size(), 5u);
    for (const RecordedMessage& m : sink.messages)
        EXPECT_EQ(m, (RecordedMessage{"News:", "File could not be opened for writing 8-O "}));
    EXPECT_EQ(dir.fullsnapshot(), before);
}

TEST(KeyFile, ReplacesOnlyWhenAsked)
{
    ScratchFolder dir;
    const std::string path = dir / "k1.r_exp";
    ScratchFolder::writeall(path, "old");
    TestKey key(1, "k1", "T", 3, 55);
    RecordingSink sink;
    OutputProblem problem = OutputProblem::none;
    // With default options writeexport refuses an existing file, unlike exportkey, which
    // overwrites. The caller learns why through problem, while the message is the general one.
    EXPECT_FALSE(writeexport(path, key.state, key.id, key.name, key.e, key.n, {}, &problem));
    EXPECT_EQ(problem, OutputProblem::exists);
    EXPECT_EQ(ScratchFolder::readall(path), "old");
    EXPECT_EQ(sink.messages, newsonly({"File could not be opened for writing 8-O "}));

    sink.clear();
    EXPECT_TRUE(writeexport(path, key.state, key.id, key.name, key.e, key.n, {.replace = true}, &problem));
    // problem still held exists from the refused call, so a success has to reset it.
    EXPECT_EQ(problem, OutputProblem::none);
    EXPECT_EQ(ScratchFolder::readall(path), k1text);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(KeyFile, FailedWriteLeavesTheOldFile)
{
    // Each step is made to fail in a folder of its own, so nothing left by one round can hide a
    // fault in the next.
    for (const OutputStep failing : {OutputStep::write, OutputStep::sync, OutputStep::name}) {
        ScratchFolder dir;
        InFolder here(dir.path());
        ScratchFolder::writeall(dir / "k1.r_exp", "old");
        const auto before = dir.fullsnapshot();
        RecordingSink sink;
        {
            ScopedOutputFault fault([failing](OutputStep step, int) { return step == failing; });
            TestKey key(1, "k1", "T", 3, 55);
            EXPECT_FALSE(exportkey(key));
        }
        EXPECT_EQ(sink.messages, newsonly({"File could not be written 8-O "}));
        // Comparing the whole snapshot covers more than the old content: a partly written file
        // left beside it would show too.
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

TEST(KeyFile, ReadsBackAnExport)
{
    ScratchFolder dir;
    InFolder here(dir.path());
    RecordingSink sink;
    gmpbridge::Operands ops(3072);
    TestKey key(3, "alice", "Alice Liddell", 0, 0);
    gmpbridge::frommpz(key.e, 65537);
    // n is just a number of exactly 3072 bits, not a product of known primes. That is enough, as
    // the export goes by the state and does not test the modulus.
    const mpz_class n = ops.exactbits(3072);
    gmpbridge::frommpz(key.n, n);
    ASSERT_TRUE(exportkey(key));

    // The first round reads the file as exported. The second appends one line end, as an editor
    // might, and the reader must still accept it; two line ends are refused in the next test.
    for (const char* end : {"", "\n"}) {
        if (*end)
            ScratchFolder::writeall(dir / "alice.r_exp", ScratchFolder::readall(dir / "alice.r_exp") + end);
        wxString id, name;
        LocalNum e, m;
        ASSERT_TRUE(readexport(wxS("alice.r_exp"), id, name, e, m));
        EXPECT_EQ(id, wxS("alice"));
        EXPECT_EQ(name, wxS("Alice Liddell"));
        EXPECT_TRUE(holds(e, 65537));
        EXPECT_TRUE(holds(m, n));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(KeyFile, ReaderNamesTheFileItRefuses)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "bad.r_exp", std::string(k1text) + "\n\n");
    ScratchFolder::writeall(dir / "empty.r_exp", "");
    // 2 << 20 is 2097152 blanks after a valid text. The message expected is the one for unreadable
    // files, so the size is refused before the text is judged.
    ScratchFolder::writeall(dir / "huge.r_exp", std::string(k1text) + std::string(2 << 20, ' '));
    ASSERT_EQ(mkdir((dir / "folder.r_exp").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.r_exp").c_str(), 0644), 0);
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"bad.r_exp", "Not a public key file: "},
        {"empty.r_exp", "Not a public key file: "},
        {"huge.r_exp", "Key file could not be read: "},
        {"folder.r_exp", "Key file could not be read: "},
        {"pipe.r_exp", "Key file could not be read: "}, // never waits for a writer
        {"missing.r_exp", "Key file could not be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        const std::string path = dir / c.name;
        // The outputs start with known values, so a reader that stored a part of the key before
        // refusing the rest would be caught.
        wxString id = wxS("kept"), name = wxS("kept");
        LocalNum e, n;
        setint(e, 5);
        setint(n, 7);
        EXPECT_FALSE(readexport(wxString::FromUTF8(path), id, name, e, n));
        EXPECT_EQ(sink.messages, newsonly({c.message + path}));
        EXPECT_EQ(id, wxS("kept"));
        EXPECT_TRUE(holds(e, 5));
        EXPECT_TRUE(holds(n, 7));
    }
}
