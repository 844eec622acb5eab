// Number files: the bytes on disk, round trips against GMP, every refusal
// and failure of the writer and the reader with its message, the folder left
// as it was, and slidefac's dumps as number files in the current folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/inputfile.h"
#include "files/numberfile.h"
#include "files/outputfile.h"
#include "numtheory/slidefac.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

using gmpbridge::frommpz;
using gmpbridge::holds;
using gmpbridge::Operands;
using gmpbridge::pow2;
using gmpbridge::tompz;

namespace {

wxString pathof(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

// Takes ints so that 0xFF can be listed without a narrowing error, and appends char by char so
// that zero bytes stay in the string: bytes({0x02, 0x01, 0x00}) has length 3.
std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out += static_cast<char>(b);
    return out;
}

// Works in a scratch folder as the current folder, and goes back after.
class InFolder {
public:
    explicit InFolder(const std::string& dir)
    {
        char buf[4096];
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

} // namespace

TEST(Lonufil, WritesTheDigitBytesAndOneZero)
{
    struct Case {
        mpz_class value;
        std::string content;
    };
    // Digits are bytes, lowest first, with one zero after them: 258 is 0x0102 and gives 02 01 00.
    // Zero has no digit bytes, so only the closing zero is left; 2^32 shows that zero digits below
    // the top one are kept.
    const std::vector<Case> cases = {
        {258, bytes({0x02, 0x01, 0x00})},
        {0, bytes({0x00})},
        {0xFF, bytes({0xFF, 0x00})},
        {pow2(32), bytes({0, 0, 0, 0, 1, 0})},
    };
    ScratchFolder dir;
    for (const Case& c : cases) {
        LocalNum n(8);
        frommpz(n, c.value, 5); // spare bytes above the value are not written
        const std::string file = dir / "number.bin";
        RecordingSink sink;
        EXPECT_TRUE(lonufil(n, pathof(file)));
        EXPECT_EQ(ScratchFolder::readall(file), c.content);
        EXPECT_TRUE(holds(n, c.value));
        EXPECT_EQ(n->size, n->used + 1); // trimmed
        EXPECT_TRUE(sink.messages.empty());
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"number.bin"})); // replaced, nothing left beside it
}

TEST(Lonufil, RoundTripsThroughTheReader)
{
    ScratchFolder dir;
    Operands ops(51);
    const wxString path = pathof(dir / "Zahl \xc3\xa9t\xc3\xa9.bin"); // a space and Latin-1 letters
    for (const mpz_class& z : ops.mixed(120, 6000)) {
        LocalNum n(8), back(8);
        frommpz(n, z, ops.below(6));
        // back starts at 77, so a reader that reported success without storing would fail the
        // check below for every z other than 77.
        setint(back, 77);
        RecordingSink sink;
        ASSERT_TRUE(lonufil(n, path));
        ASSERT_TRUE(lonufil_read(back, path));
        ASSERT_TRUE(holds(back, z));
        EXPECT_EQ(back->size, back->used + 1);
        ASSERT_TRUE(sink.messages.empty());
    }
}

TEST(LonufilRead, AnyBytesAreANumber)
{
    struct Case {
        std::string content;
        mpz_class value;
        std::uint32_t size;
        std::vector<std::string> messages;
    };
    // Zeros at the top are dropped and a missing closing zero is supplied: 02 01 00 00 00 and 02
    // 01 both give 258 with size 3, two digit bytes and one zero. In the last row 99999 is
    // 0x01869F, three digit bytes, hence size 4.
    const std::vector<Case> cases = {
        {bytes({0x02, 0x01, 0x00}), 258, 3, {}},
        {bytes({0x02, 0x01, 0x00, 0x00, 0x00}), 258, 3, {}},
        {bytes({0x02, 0x01}), 258, 3, {}},
        {bytes({0x00}), 0, 1, {}},
        {bytes({0x00, 0x00, 0x00}), 0, 1, {}},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), pow2(40) - 1, 6, {}},
        // Empty: nothing is read, the old value stays (trimmed).
        {"", 99999, 4, {"warning: longnum of length 0 \ndoes not make sense!"}},
    };
    ScratchFolder dir;
    for (const Case& c : cases) {
        const std::string file = dir / "in.bin";
        ScratchFolder::writeall(file, c.content);
        LocalNum n(8);
        setint(n, 99999);
        RecordingSink sink;
        EXPECT_TRUE(lonufil_read(n, pathof(file)));
        EXPECT_TRUE(holds(n, c.value));
        EXPECT_EQ(n->size, c.size);
        EXPECT_EQ(sink.messages, newsonly(c.messages));
    }
}

TEST(Lonufil, RefusalsAndFailuresLeaveTheFolderAsItWas)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "old.bin", "old content");
    ScratchFolder::writeall(dir / "protected.bin", "keep");
    // Giving a file a name needs write permission only on the folder, so a rename would replace
    // even a 0444 file; the refusal has to come from a look at the file itself.
    ASSERT_EQ(chmod((dir / "protected.bin").c_str(), 0444), 0);
    ASSERT_EQ(symlink("old.bin", (dir / "link.bin").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling.bin").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder.bin").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
    const auto before = dir.fullsnapshot();

    const std::string notopened = "lonufil \n not opened for writing error\n for: ";
    for (const std::string name : {"missing/x.bin", "protected.bin", "link.bin", "dangling.bin", "folder.bin",
                                    "pipe.bin", "folder.bin/"}) {
        LocalNum n(8);
        frommpz(n, 258, 6);
        const std::string path = dir / name;
        RecordingSink sink;
        EXPECT_FALSE(lonufil(n, pathof(path))) << name;
        EXPECT_EQ(sink.messages, newsonly({notopened + path})) << name;
        EXPECT_TRUE(holds(n, 258));
        EXPECT_EQ(n->size, 3u); // trimmed all the same
        EXPECT_EQ(dir.fullsnapshot(), before) << name;
    }
    {
        LocalNum n(8);
        RecordingSink sink;
        EXPECT_FALSE(lonufil(n, wxString()));
        EXPECT_EQ(sink.messages, newsonly({notopened}));
    }
    // A write, the sync or the naming failing: nothing new, old.bin as it was.
    for (OutputStep failing : {OutputStep::write, OutputStep::sync, OutputStep::close, OutputStep::name}) {
        // One name that exists and one that is new, since replacing and creating can end in
        // different ways; both must report a write error, not the message for a file that could
        // not be opened.
        for (const std::string name : {"old.bin", "new.bin"}) {
            LocalNum n(8);
            frommpz(n, pow2(1000) + 3);
            const std::string path = dir / name;
            ScopedOutputFault fault([failing](OutputStep step, int) { return step == failing; });
            RecordingSink sink;
            EXPECT_FALSE(lonufil(n, pathof(path)));
            EXPECT_EQ(sink.messages, newsonly({"lonufil write error\n for: " + path}));
            EXPECT_EQ(dir.fullsnapshot(), before) << static_cast<int>(failing) << " " << name;
        }
    }
    // Without unnamed files the named temporary one goes as well.
    {
        LocalNum n(8);
        setint(n, 5);
        // Failing the unnamed step sends the writer to a named temporary file, and failing the
        // sync then stops it while that name is in the folder, so the snapshot shows whether it
        // was removed.
        ScopedOutputFault fault([](OutputStep step, int) { return step == OutputStep::unnamed || step == OutputStep::sync; });
        RecordingSink sink;
        EXPECT_FALSE(lonufil(n, pathof(dir / "old.bin")));
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

TEST(LonufilRead, RefusalsAndFailuresLeaveTheNumberAsItWas)
{
    ScratchFolder dir;
    // Nine digit bytes, lowest first, and the closing zero; as one hexadecimal number they read
    // 090807060504030201, the value expected through the link.
    ScratchFolder::writeall(dir / "good.bin", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0); // must not wait for a writer
    ASSERT_EQ(symlink("good.bin", (dir / "link.bin").c_str()), 0);

    const std::string notopened = "lonufil \n not opened for reading error\n for: ";
    for (const std::string name : {"missing.bin", "folder", "pipe"}) {
        LocalNum n(8);
        frommpz(n, 4242, 3);
        const std::string path = dir / name;
        RecordingSink sink;
        EXPECT_FALSE(lonufil_read(n, pathof(path))) << name;
        EXPECT_EQ(sink.messages, newsonly({notopened + path})) << name;
        EXPECT_TRUE(holds(n, 4242));
        // 4242 is 0x1092, two digit bytes, and with the three spare ones the size is 5. A failed
        // read leaves even that alone, whereas the writer trims to used + 1 when it refuses.
        EXPECT_EQ(n->size, 5u);
    }
    {
        // A link to a regular file is read as that file.
        LocalNum n(8);
        EXPECT_TRUE(lonufil_read(n, pathof(dir / "link.bin")));
        EXPECT_TRUE(holds(n, mpz_class("090807060504030201", 16)));
    }
    {
        // A read that fails as a failing disk would.
        LocalNum n(8);
        frommpz(n, 4242, 3);
        ScopedInputFault fault([](int) { return true; });
        RecordingSink sink;
        EXPECT_FALSE(lonufil_read(n, pathof(dir / "good.bin")));
        EXPECT_EQ(sink.messages, newsonly({"lonufil read error\n for: " + (dir / "good.bin")}));
        EXPECT_TRUE(holds(n, 4242));
        EXPECT_EQ(n->size, 5u);
    }
    {
        // More than a storage can hold (a sparse file: nothing is read).
        const std::string huge = dir / "huge.bin";
        const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 2^32 + 3 would be 3 if cut to 32 bits and would pass for a tiny file, so the length has
        // to be checked in full width. Where the file system does not allow such a length, this
        // part is passed over.
        const bool sized = ftruncate(fd, (off_t{1} << 32) + 3) == 0;
        close(fd);
        if (sized) {
            LocalNum n(8);
            frommpz(n, 4242, 3);
            RecordingSink sink;
            EXPECT_FALSE(lonufil_read(n, pathof(huge)));
            EXPECT_EQ(sink.messages, newsonly({"lonufil read error\n for: " + huge}));
            EXPECT_TRUE(holds(n, 4242));
        }
    }
}

TEST(Slidefac, WritesItsDumpsAsNumberFilesInTheCurrentFolder)
{
    ScratchFolder dir;
    // Declared after dir and so destroyed before it: the process is back in its old folder by the
    // time the scratch folder object goes.
    InFolder here(dir.path());
    // The exponent is 1011 in binary. Taken from the top, bit 3 starts with the base, bit 2
    // squares it, and bit 1 squares that again, which is where the fault below strikes.
    const mpz_class base = 1234567, exponent = 0b1011, modulus = 1000003;
    LocalNum a(8), e(8), m(8);
    frommpz(a, base);
    frommpz(e, exponent);
    frommpz(m, modulus);
    {
        // Both paths agree: no file.
        RecordingSink sink;
        LocalNum b(8);
        // The first run works on a copy, so a still holds the base for the failing run.
        copynum(b, a);
        EXPECT_TRUE(slidefac(b, e, m));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_TRUE(dir.names().empty());
    }
    ScopedSlideFault fault([](slidestep step, std::int32_t bit, int, longnumber& old) {
        // Adds 1 to old at a single squaring in the middle of the run, so the two paths differ
        // there.
        if (step == slidestep::square && bit == 1)
            frommpz(old, tompz(old) + 1);
    });
    RecordingSink sink;
    EXPECT_FALSE(slidefac(a, e, m));
    EXPECT_EQ(sink.messages.size(), 1u);
    // With these numbers before is 105036 and its square modulo 1000003 is 528200. The fault
    // touches only old, so falschergebnis.bin must hold 528200 and not a value raised by 1.
    const mpz_class before = (base * base) % modulus;
    const mpz_class square = (before * before) % modulus;
    auto filebytes = [](const mpz_class& z) {
        std::string out;
        for (std::uint8_t b : gmpbridge::bytesof(z))
            out += static_cast<char>(b);
        // Added as a character, the zero becomes one byte of the content; as a string literal it
        // would append nothing.
        return out + '\0';
    };
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"faktor.bin", "falschergebnis.bin", "modul.bin"}));
    EXPECT_EQ(ScratchFolder::readall(dir / "faktor.bin"), filebytes(before));
    EXPECT_EQ(ScratchFolder::readall(dir / "falschergebnis.bin"), filebytes(square));
    EXPECT_EQ(ScratchFolder::readall(dir / "modul.bin"), filebytes(modulus));
}
