// Creation, storage, bookkeeping and loading of a longnumber.
#include <gtest/gtest.h>

#include <vector>

#include "longnumber/longnumber.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::bookkeepingexact;
using gmpbridge::holds;

namespace {

// Takes all size bytes and not just the used ones, so comparisons also cover the zero bytes above
// the value. A record without storage gives an empty vector.
std::vector<std::uint8_t> digitsof(const longnumber& n)
{
    return std::vector<std::uint8_t>(n.digits, n.digits + n.size);
}

// Warnings about size and range carry "News:" in the first field, whereas failures to create or
// release a number carry "Message:".
RecordedMessage news(const char* text)
{
    return {"News:", text};
}

} // namespace

TEST(Longnumber, InitnumGivesZeroBytesWithExactBookkeeping)
{
    RecordingSink sink;
    LocalNum n(8);
    EXPECT_EQ(n->size, 8u);
    EXPECT_EQ(digitsof(n), std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(n->used, 0u);
    // top is the index of the highest set bit, so zero needs a value outside the bit range: 0
    // would mean the number 1.
    EXPECT_EQ(n->top, -1);
    EXPECT_EQ(n->counted, 1);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, FreenumReleasesOnceAndComplainsTheSecondTime)
{
    RecordingSink sink;
    // A bare record instead of a LocalNum, because the test releases it by hand and a LocalNum
    // would release it once more at the end of the scope.
    longnumber n;
    initnum(n, 8);
    setint(n, 77);
    freenum(n);
    EXPECT_EQ(n.size, 0u);
    EXPECT_EQ(n.digits, nullptr);
    EXPECT_TRUE(sink.messages.empty());
    freenum(n);
    const std::vector<RecordedMessage> expected = {{"Message:", "Error destructing\n longnumber"}};
    EXPECT_EQ(sink.messages, expected);
    EXPECT_EQ(n.size, 0u);
}

TEST(Longnumber, SetintStoresFourLittleEndianBytes)
{
    RecordingSink sink;
    struct Case {
        std::uint32_t initial;
        std::uint32_t value;
        std::uint32_t size;
        std::vector<std::uint8_t> bytes;
        std::uint32_t used;
        std::int32_t top;
    };
    // used counts bytes up to the highest nonzero one, and top is the index of the highest set
    // bit. 258 is 0x0102: two bytes, bit 8. 10 is binary 1010: one byte, bit 3. Starting sizes of
    // 1 and 4 grow to six, while 6 and 8 stay as they are.
    const Case cases[] = {
        {8, 258, 8, {0x02, 0x01, 0, 0, 0, 0, 0, 0}, 2, 8},
        {4, 258, 6, {0x02, 0x01, 0, 0, 0, 0}, 2, 8}, // grows to six bytes first
        {8, 0, 8, {0, 0, 0, 0, 0, 0, 0, 0}, 0, -1},
        {1, 0xFFFFFFFFu, 6, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 4, 31},
        {8, 0x01000000u, 8, {0, 0, 0, 1, 0, 0, 0, 0}, 4, 24},
        {6, 0x80000000u, 6, {0, 0, 0, 0x80, 0, 0}, 4, 31},
        {8, 10, 8, {10, 0, 0, 0, 0, 0, 0, 0}, 1, 3},
    };
    for (const Case& c : cases) {
        LocalNum n(c.initial);
        // Old digits above the new value must not survive.
        for (std::uint32_t i = 0; i < n->size; ++i)
            n->digits[i] = 0xA5;
        // With the count marked stale as well, setint has to set used, top and counted itself for
        // the checks to pass.
        n->counted = 0;
        EXPECT_TRUE(setint(n, c.value));
        EXPECT_EQ(n->size, c.size) << c.value;
        EXPECT_EQ(digitsof(n), c.bytes) << c.value;
        EXPECT_EQ(n->used, c.used) << c.value;
        EXPECT_EQ(n->top, c.top) << c.value;
        EXPECT_TRUE(bookkeepingexact(n));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, RecountFollowsTheHighestByteAndBit)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t used;
        std::int32_t top;
    };
    // top is 8 * (used - 1) plus the highest bit within that byte. With 0x40 at index 9, used is
    // 10 and top is 72 + 6 = 78.
    const Case cases[] = {
        {{0, 0, 0, 0x01, 0, 0}, 4, 24},
        {{0, 0, 0, 0x80, 0, 0}, 4, 31},
        {{0x01}, 1, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 78},
        {{0, 0, 0}, 0, -1},
        {std::vector<std::uint8_t>(40, 0xFF), 40, 319},
    };
    for (const Case& c : cases) {
        LocalNum n(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), n->digits);
        // Without force a counted record is taken at its word.
        EXPECT_EQ(recount(n, false), 0u);
        EXPECT_EQ(recount(n, true), c.used);
        EXPECT_EQ(n->top, c.top);
        EXPECT_EQ(n->counted, 1);
        // A deliberately wrong count: once counted is cleared, recount must work from the digits
        // even without force.
        n->used = 99;
        n->counted = 0;
        EXPECT_EQ(recount(n), c.used);
    }
}

TEST(Longnumber, RecountAndBitcountingWarnAboveTheBitIndexRange)
{
    RecordingSink sink;
    // 0x7FFFFF is 8,388,607 bytes. With the last byte set to 1 all of them are used, and the top
    // bit index is 8 * 8,388,606 = 67,108,848.
    LocalNum n(0x7FFFFF); // one byte past the limit of 8,388,606 used bytes
    n->digits[0x7FFFFE] = 1;
    n->counted = 0;
    EXPECT_EQ(recount(n), 0x7FFFFFu);
    EXPECT_EQ(n->top, 8 * 0x7FFFFE);
    n->counted = 0;
    // bitcounting returns the top bit index where recount returns the used bytes. Each of the two
    // calls gives its own warning, hence two messages below.
    EXPECT_EQ(bitcounting(n), 8 * 0x7FFFFE);
    const char* warning = "warning: overflow in bitcounting possible!!!\n arithmetic errors in divisions possible";
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{news(warning), news(warning)}));

    // Exactly at the limit: silent.
    sink.clear();
    LocalNum m(0x7FFFFE);
    m->digits[0x7FFFFD] = 1;
    m->counted = 0;
    EXPECT_EQ(recount(m), 0x7FFFFEu);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, ResizeKeepsLowDigitsAndZeroesNewBytes)
{
    RecordingSink sink;
    LocalNum n(8);
    setint(n, 0x04030201u);
    // The third argument switches on the truncation warning. Cutting 0x04030201 to two bytes keeps
    // the low ones, 0x0201, and the bookkeeping must follow.
    EXPECT_TRUE(resize(n, 2, true));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("warning: longnum truncated")});
    EXPECT_EQ(digitsof(n), (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_TRUE(holds(n, 0x0201));

    // Growing again must not bring the cut digits back.
    sink.clear();
    EXPECT_TRUE(resize(n, 12));
    EXPECT_EQ(digitsof(n), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(holds(n, 0x0201));

    // Truncation without the warning switch is silent.
    EXPECT_TRUE(resize(n, 1));
    EXPECT_TRUE(holds(n, 1));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, ResizeToZeroIsRefusedAndChangesNothing)
{
    RecordingSink sink;
    LocalNum n(8);
    setint(n, 300);
    const std::uint8_t* before = n->digits;
    EXPECT_FALSE(resize(n, 0, true));
    // With the switch on, the truncation warning comes first and the refusal second, although
    // nothing has been cut. Without the switch only the refusal is reported.
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{news("warning: longnum truncated"),
                                                           news("warning: longnum of length 0 \ndoes not make sense!")}));
    sink.clear();
    EXPECT_FALSE(resize(n, 0));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("warning: longnum of length 0 \ndoes not make sense!")});
    // The same pointer shows that the refused call did not even move the block.
    EXPECT_EQ(n->digits, before);
    EXPECT_EQ(n->size, 8u);
    EXPECT_TRUE(holds(n, 300));
}

TEST(Longnumber, CopynumMakesAnExactCopyInItsOwnStorage)
{
    RecordingSink sink;
    LocalNum src(20);
    src->digits[17] = 0x12;
    src->digits[0] = 0x34;
    // Forced, since the digits were set directly while the record still counted as counted. Byte
    // 17 holds 0x12, so used is 18 and top is 8 * 17 + 4 = 140.
    recount(src, true);
    LocalNum dst(8);
    setint(dst, 99);
    EXPECT_TRUE(copynum(dst, src));
    EXPECT_EQ(dst->size, 20u);
    // Each number releases its own block, so a shared pointer would be freed twice.
    EXPECT_NE(dst->digits, src->digits);
    EXPECT_EQ(digitsof(dst), digitsof(src));
    EXPECT_EQ(dst->used, 18u);
    EXPECT_EQ(dst->top, src->top);
    EXPECT_EQ(dst->counted, 1);

    // The stale state of an uncounted source is copied as it stands.
    src->counted = 0;
    src->used = 3;
    EXPECT_TRUE(copynum(dst, src));
    EXPECT_EQ(dst->counted, 0);
    EXPECT_EQ(dst->used, 3u);
    // The copied digits are complete even though the copied count was wrong, so a recount of the
    // copy finds all 18 bytes.
    EXPECT_EQ(recount(dst), 18u);

    // Down to a smaller source as well.
    LocalNum small(2);
    setint(small, 5);
    EXPECT_TRUE(copynum(dst, small));
    // Compared with small->size and not with 2, because setint has grown the small number to six
    // bytes.
    EXPECT_EQ(dst->size, small->size);
    EXPECT_TRUE(holds(dst, 5));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, CopynumFromARecordWithoutStorageFails)
{
    RecordingSink sink;
    longnumber gone;
    initnum(gone, 8);
    freenum(gone);
    LocalNum dst(8);
    setint(dst, 7);
    EXPECT_FALSE(copynum(dst, gone));
    // A released record has size 0, so the copy is refused with the same message as a resize to
    // zero, and the target keeps its value.
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("warning: longnum of length 0 \ndoes not make sense!")});
    EXPECT_TRUE(holds(dst, 7));
}

TEST(Longnumber, FrombytesTakesExactlyTheGivenBytes)
{
    RecordingSink sink;
    std::vector<std::uint8_t> hash(65);
    for (std::size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<std::uint8_t>(7 * i + 1);
    // Two zero bytes on top separate size from used: all 65 bytes are stored, but the highest
    // nonzero one is hash[62] = 435 mod 256 = 179, so used is 63.
    hash[64] = 0;
    hash[63] = 0;
    LocalNum n(8);
    setint(n, 0xFFFFFFFFu);
    EXPECT_TRUE(frombytes(n, hash.data(), 65));
    EXPECT_EQ(n->size, 65u);
    EXPECT_EQ(n->used, 63u);
    EXPECT_EQ(digitsof(n), hash);
    EXPECT_TRUE(bookkeepingexact(n));

    // Shrinking to a shorter load drops everything above.
    const std::uint8_t two[] = {0x00, 0x01};
    EXPECT_TRUE(frombytes(n, two, 2));
    EXPECT_EQ(n->size, 2u);
    EXPECT_TRUE(holds(n, 256));
    EXPECT_TRUE(sink.messages.empty());

    EXPECT_FALSE(frombytes(n, two, 0));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{news("warning: longnum of length 0 \ndoes not make sense!")});
    // Counting afresh means that only the digits are judged here, whatever state the refused load
    // left the count in.
    recount(n);
    EXPECT_TRUE(holds(n, 256));
}

TEST(Longnumber, FromwideTakesTheLowByteOfEachCharacter)
{
    RecordingSink sink;
    LocalNum n(8);
    EXPECT_TRUE(fromwide(n, wxS("AB")));
    EXPECT_EQ(n->size, 2u);
    // The first character becomes the lowest byte: 'A' is 0x41 and 'B' is 0x42, so the value reads
    // 0x4241.
    EXPECT_TRUE(holds(n, 0x4241));

    // U+0141 keeps its low byte 0x41; U+20AC gives 0xAC.
    EXPECT_TRUE(fromwide(n, wxString::FromUTF8("\xC5\x81\xE2\x82\xAC" "a")));
    EXPECT_EQ(n->size, 3u);
    EXPECT_TRUE(holds(n, 0x61AC41));

    // Trailing NUL-valued characters (U+0100) give zero top bytes.
    EXPECT_TRUE(fromwide(n, wxString::FromUTF8("z\xC4\x80")));
    EXPECT_EQ(n->size, 2u);
    EXPECT_TRUE(holds(n, 'z'));
    EXPECT_TRUE(sink.messages.empty());

    // An empty string returns false but sets the number to zero without a message, unlike
    // frombytes with length 0, which warns and keeps the digits.
    EXPECT_FALSE(fromwide(n, wxString()));
    EXPECT_TRUE(holds(n, 0));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, TrimnumLeavesOneZeroByteAboveTheValue)
{
    RecordingSink sink;
    LocalNum n(8);
    EXPECT_TRUE(trimnum(n));
    EXPECT_EQ(n->size, 1u);
    EXPECT_TRUE(holds(n, 0));

    LocalNum m(40);
    m->digits[0] = 9;
    m->digits[9] = 1;
    m->counted = 0; // trimnum counts afresh
    EXPECT_TRUE(trimnum(m));
    // The highest nonzero byte is at index 9, so used is 10 and the trimmed size is 10 + 1.
    EXPECT_EQ(m->size, 11u);
    EXPECT_EQ(m->digits[10], 0);

    LocalNum full(4);
    setint(full, 0xFFFFFFFFu);
    // setint has grown the number to six bytes; cutting it back to four leaves no spare byte above
    // the value, which is the case to be tested.
    resize(full, 4);
    EXPECT_TRUE(trimnum(full)); // grows to make room for the zero byte
    EXPECT_EQ(full->size, 5u);
    EXPECT_TRUE(holds(full, 0xFFFFFFFFu));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, ZeronumKeepsTheStorage)
{
    LocalNum n(8);
    setint(n, 12345);
    // The size now differs from both the starting size and the one setint needs, so a zeronum that
    // allocated afresh with a default size would be noticed.
    resize(n, 30);
    EXPECT_TRUE(zeronum(n));
    EXPECT_EQ(n->size, 30u);
    EXPECT_EQ(digitsof(n), std::vector<std::uint8_t>(30, 0));
    EXPECT_TRUE(holds(n, 0));
}

TEST(Longnumber, WordsAreLittleEndianWhateverTheHost)
{
    std::uint8_t bytes[5] = {0x78, 0x56, 0x34, 0x12, 0xEE};
    EXPECT_EQ(loadword(bytes), 0x12345678u);
    EXPECT_EQ(loadword(bytes + 1), 0xEE123456u); // no alignment needed
    // Writes D4 C3 B2 A1 to indexes 1 to 4, the last four bytes of the array. Index 0 must stay as
    // it was.
    storeword(bytes + 1, 0xA1B2C3D4u);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[1], 0xD4);
    EXPECT_EQ(bytes[4], 0xA1);
}

TEST(Longnumber, WordroomMakesTheTopWordFit)
{
    struct Case {
        std::uint32_t size;
        std::uint32_t used;
        std::uint32_t after;
    };
    // The expected sizes follow 4 * (used / 4) + 5 with whole-number division, unless the number
    // is already larger. 3 used bytes need 5, 4 need 9 and 8 need 13, while 20 bytes with 9 used
    // stay at 20.
    const Case cases[] = {{1, 0, 5}, {4, 4, 9}, {5, 3, 5}, {8, 8, 13}, {13, 8, 13}, {3, 3, 5}, {20, 9, 20}};
    RecordingSink sink;
    for (const Case& c : cases) {
        LocalNum n(c.size);
        for (std::uint32_t i = 0; i < c.used; ++i)
            n->digits[i] = static_cast<std::uint8_t>(i + 1);
        // Forced because the digits were filled in directly; wordroom goes by the used bytes, so
        // the count has to be right first.
        recount(n, true);
        const mpz_class before = gmpbridge::tompz(n);
        EXPECT_TRUE(wordroom(n));
        EXPECT_EQ(n->size, c.after) << c.size << " " << c.used;
        EXPECT_TRUE(holds(n, before));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Longnumber, LocalNumReleasesItsNumberExactlyOnce)
{
    RecordingSink sink;
    {
        LocalNum a;
        LocalNum b(3);
        EXPECT_EQ(a->size, 8u);
        EXPECT_EQ(b->size, 3u);
        setint(a, 1);
        copynum(b, a);
    }
    EXPECT_TRUE(sink.messages.empty()); // LeakSanitizer checks the release
}

TEST(Longnumber, GmpBridgeRoundTripsAndSeesStaleBookkeeping)
{
    gmpbridge::Operands ops(11);
    for (const mpz_class& z : ops.mixed(200, 600)) {
        LocalNum n;
        gmpbridge::frommpz(n, z, 3);
        EXPECT_TRUE(holds(n, z));
        EXPECT_EQ(gmpbridge::bytesof(gmpbridge::tompz(n)), gmpbridge::bytesof(z));
    }
    LocalNum n;
    // The value 5 has one used byte. First used is wrong while counted is set, then used is right
    // but counted is cleared; the bookkeeping must be called inexact both times.
    setint(n, 5);
    n->used = 2;
    EXPECT_FALSE(bookkeepingexact(n));
    n->used = 1;
    n->counted = 0;
    EXPECT_FALSE(bookkeepingexact(n));
}

// Out of memory: an allocator that refuses once its budget of calls is spent.
namespace {

// Lives outside the allocator because that is a plain function with no object to keep the budget
// in.
int allocationsleft = 0;

// Serves first allocations and resizing alike, since realloc accepts a null block. A refusal
// returns before the block is touched, so the caller still owns the old storage.
void* rationed(void* block, std::size_t bytes)
{
    if (allocationsleft <= 0)
        return nullptr;
    --allocationsleft;
    return std::realloc(block, bytes);
}

// Puts the rationed allocator in place for one scope and brings back the previous one at its end.
// The default budget of 0 refuses every call.
class NoMemory {
public:
    explicit NoMemory(int allowed = 0) : previous_(setdigitallocator(rationed)) { allocationsleft = allowed; }
    ~NoMemory() { setdigitallocator(previous_); }

private:
    digitallocator previous_;
};

} // namespace

TEST(LongnumberNoMemory, InitnumLeavesAnEmptyZeroAndSaysSo)
{
    RecordingSink sink;
    longnumber n;
    {
        NoMemory none;
        initnum(n, 8);
    }
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{{"Message:", "Error creating\n longnumber"}}));
    EXPECT_EQ(n.size, 0u);
    EXPECT_EQ(n.digits, nullptr);
    EXPECT_EQ(n.used, 0u);
    EXPECT_EQ(n.top, -1);
    // A number that never got storage must still be usable as zero: counting and reading a bit
    // have to cope with the null digits pointer.
    EXPECT_EQ(recount(n, true), 0u);
    EXPECT_FALSE(getbit(n, 0));
    sink.clear();
    // Releasing a number that was never created is reported just like a second release.
    freenum(n);
    EXPECT_EQ(sink.messages, (std::vector<RecordedMessage>{{"Message:", "Error destructing\n longnumber"}}));
}

TEST(LongnumberNoMemory, FailedGrowthKeepsTheOldStorageAndValue)
{
    RecordingSink sink;
    LocalNum n(4);
    const std::uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    frombytes(n, bytes, 4);
    const mpz_class before = gmpbridge::tompz(n);
    const std::uint8_t* block = n->digits;
    {
        NoMemory none;
        EXPECT_FALSE(resize(n, 100));
        // Loading three bytes into a block of four fails as well, so even a shorter load depends
        // on the allocator here.
        EXPECT_FALSE(frombytes(n, bytes, 3));
        // All four bytes are used, so this would need nine bytes and has to ask for more storage.
        EXPECT_FALSE(wordroom(n));
        // Operations that need room must leave the number alone rather than
        // write past its storage.
        EXPECT_FALSE(shiftbytes(n, 2));
        // The results of these calls are not looked at one by one; the value check after the scope
        // covers the whole sequence.
        shiftnum(n, 9);
        shiftnum(n, 3);
        twice(n);
        halve(n);
        shiftdown(n, 3);
        LocalNum other(8); // cannot be created either
        EXPECT_FALSE(copynum(other, n));
    }
    EXPECT_EQ(n->digits, block);
    EXPECT_EQ(n->size, 4u);
    recount(n, true);
    EXPECT_TRUE(holds(n, before));
    // An ASSERT, because the two lines below index into the messages and must not run on a shorter
    // list.
    ASSERT_GE(sink.messages.size(), 5u);
    EXPECT_EQ(sink.messages[0], news("resize error"));
    EXPECT_EQ(sink.messages[1], news("resize error"));
}

TEST(LongnumberNoMemory, SetintStaysInsideASmallBlock)
{
    RecordingSink sink;
    LocalNum n(4);
    LocalNum tiny(2);
    {
        NoMemory none;
        // setint first asks for six bytes and gets a "resize error", then stores the value in the
        // four bytes it has and still returns true.
        EXPECT_TRUE(setint(n, 0x01020304u)); // four bytes still fit
        // 0x0102 itself would fit in two bytes, but setint stores four, so the number ends up as
        // zero. The return value is true all the same; only the message tells of it.
        EXPECT_TRUE(setint(tiny, 0x0102u));  // two do not: stays zero
    }
    EXPECT_EQ(n->size, 4u);
    EXPECT_TRUE(holds(n, 0x01020304u));
    EXPECT_EQ(tiny->size, 2u);
    EXPECT_TRUE(holds(tiny, 0));
    EXPECT_EQ(sink.messages, std::vector<RecordedMessage>(2, news("resize error")));
}
