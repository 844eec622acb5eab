// The road of blocks through the workers against a plain loop over the same
// blocks, the referee: the same progress reports, the same messages in
// block order, the blocks drained in order and each transformed from its
// own input with the block before it at hand, and the same end for a fill
// that comes up short, a failed transform and a stop.
//
// Blocks of one progress interval each, so that every report shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/blockworkers.h"
#include "files/progress.h"
#include "report/messages.h"
#include "support/recording_sink.h"

namespace {

constexpr std::size_t bsize = ProgressReport::interval;

struct Case {
    const char* what;
    std::int64_t first, last;
    std::int64_t fillfailsat = -1; // the fill gives up at this block
    bool readsfirst = false;
    std::vector<std::int64_t> failing = {}; // blocks whose transform fails
    bool stoponfailure = false;
    std::size_t stopat = 0; // the observer stops at this report (0: never)
};

struct Seen {
    RoadEnd end = RoadEnd::done;
    std::vector<std::uint64_t> reports;
    std::vector<std::string> texts;
    std::vector<std::int64_t> drained;
    bool foreign = false; // a report or a drain on another thread
};

std::int64_t indexof(const std::uint8_t* b)
{
    std::int64_t k;
    std::memcpy(&k, b, sizeof k);
    return k;
}

// A block's input: its index, then bytes that depend on it.
void fillblock(std::uint8_t* b, std::int64_t k)
{
    std::memcpy(b, &k, sizeof k);
    std::memset(b + sizeof k, static_cast<int>(k & 0xFF), bsize - sizeof k);
}

bool hasmessage(std::int64_t k) { return k % 5 == 0; }

// The plain loop of blocks first to last - 1 that the road stands for: an
// encipherment reports a block, reads and transforms it; a decipherment
// reads and transforms it, then reports it.
Seen referee(const Case& c)
{
    Seen s;
    const auto report = [&](std::int64_t k) {
        s.reports.push_back(static_cast<std::uint64_t>(k) * bsize);
        return s.reports.size() != c.stopat;
    };
    for (std::int64_t k = c.first; k < c.last; ++k) {
        if (!c.readsfirst && k > c.first && !report(k))
            return s.end = RoadEnd::cancelled, s;
        if (k == c.fillfailsat)
            return s.end = RoadEnd::fillfailed, s;
        if (hasmessage(k))
            s.texts.push_back("block " + std::to_string(k));
        if (std::count(c.failing.begin(), c.failing.end(), k)) {
            s.texts.push_back("failed");
            if (c.stoponfailure)
                return s.end = RoadEnd::transformfailed, s;
        }
        if (c.readsfirst && k > c.first && !report(k))
            return s.end = RoadEnd::cancelled, s;
        s.drained.push_back(k);
    }
    return s;
}

Seen road(const Case& c, int threads, const DecipherTuning& tuning)
{
    Seen s;
    const std::thread::id caller = std::this_thread::get_id();
    class Recorder : public ProgressObserver {
    public:
        Recorder(Seen& s, std::size_t stopat, std::thread::id caller) : s_(s), stopat_(stopat), caller_(caller) {}
        bool progress(std::uint64_t done, std::uint64_t) override
        {
            s_.reports.push_back(done);
            s_.foreign = s_.foreign || std::this_thread::get_id() != caller_;
            return s_.reports.size() != stopat_;
        }

    private:
        Seen& s_;
        std::size_t stopat_;
        std::thread::id caller_;
    } recorder(s, c.stopat, caller);
    const ScopedProgress observing(&recorder);
    ProgressReport report(static_cast<std::uint64_t>(c.last) * bsize);
    RecordingSink sink;

    std::vector<std::uint8_t> before(bsize);
    fillblock(before.data(), c.first - 1);
    BlockRoad r;
    r.blocksize = bsize;
    r.first = c.first;
    r.last = c.last;
    r.streamblocks = c.last;
    r.threads = threads;
    r.tuning = tuning;
    r.before = before.data();
    r.readsfirst = c.readsfirst;
    r.stoponfailure = c.stoponfailure;
    // Out: the index, the index of the block before (read at in - bsize),
    // then the input's bytes inverted.
    r.transform = [&c](const std::uint8_t* in, std::uint8_t* out, std::size_t count, const BlockRunFailed& failed) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* b = in + i * bsize;
            std::uint8_t* o = out + i * bsize;
            const std::int64_t k = indexof(b), previous = indexof(b - bsize);
            std::memcpy(o, &k, sizeof k);
            std::memcpy(o + sizeof k, &previous, sizeof previous);
            for (std::size_t j = 2 * sizeof k; j < bsize; ++j)
                o[j] = static_cast<std::uint8_t>(~b[j]);
            if (hasmessage(k))
                shownews(wxString::FromUTF8("block " + std::to_string(k)));
            if (std::count(c.failing.begin(), c.failing.end(), k))
                failed(i);
        }
    };
    r.failure = [] { shownews(wxS("failed")); };
    r.fill = [&c](std::uint8_t* dst, std::int64_t first, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            if (first + i == c.fillfailsat)
                return i;
            fillblock(dst + static_cast<std::size_t>(i) * bsize, first + i);
        }
        return count;
    };
    r.drain = [&](const std::uint8_t* src, std::int64_t first, std::int64_t count) {
        s.foreign = s.foreign || std::this_thread::get_id() != caller;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint8_t* o = src + static_cast<std::size_t>(i) * bsize;
            const std::int64_t k = first + i;
            const auto expected = static_cast<std::uint8_t>(~(k & 0xFF));
            const bool right = indexof(o) == k && indexof(o + 8) == k - 1 &&
                               std::all_of(o + 16, o + bsize, [&](std::uint8_t x) { return x == expected; });
            s.drained.push_back(right ? k : -k);
        }
        return true;
    };
    s.end = runblocks(r, report);
    s.texts = sink.texts();
    return s;
}

} // namespace

TEST(BlockWorkers, TheRoadEndsAsThePlainLoopOverTheSameBlocks)
{
    const Case cases[] = {
        {"all of them", 1, 40},
        {"from block 0", 0, 23},
        {"a single block", 1, 2},
        {"no block", 5, 5},
        {"a fill short at block 23, enciphering", 1, 40, 23},
        {"a fill short at block 23, deciphering", 1, 40, 23, true},
        {"a fill short at block 15 (a batch's first), deciphering", 1, 40, 15, true},
        {"a fill short at the first block", 1, 40, 1},
        {"failed transforms, shown in their place", 1, 40, -1, false, {17, 30}},
        {"a failed transform that ends the road", 1, 40, -1, false, {17, 30}, true},
        {"a stop at the first report", 1, 40, -1, false, {}, false, 1},
        {"a stop at report 20", 1, 40, -1, true, {}, false, 20},
        {"a stop at the last report", 1, 40, -1, false, {}, false, 38},
    };
    const DecipherTuning tiny{.batchblocks = 7, .chunkblocks = 2, .minimumblocks = 1};
    const DecipherTuning one{.batchblocks = 1, .chunkblocks = 1, .minimumblocks = 1};
    for (const Case& c : cases) {
        const Seen expected = referee(c);
        for (const auto& [threads, tuning] : {std::pair{1, tiny}, std::pair{3, tiny}, std::pair{8, one}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads, batches of " +
                         std::to_string(tuning.batchblocks));
            const Seen seen = road(c, threads, tuning);
            EXPECT_EQ(seen.end, expected.end);
            EXPECT_FALSE(seen.foreign);
            // A failed transform is found as its batch goes out, after the
            // next batch's reports; a stop ends before the batches that are
            // through have gone out.
            if (expected.end != RoadEnd::transformfailed) {
                EXPECT_EQ(seen.reports, expected.reports);
            }
            if (expected.end != RoadEnd::cancelled) {
                EXPECT_EQ(seen.texts, expected.texts);
            }
            if (expected.end == RoadEnd::done || expected.end == RoadEnd::fillfailed) {
                EXPECT_EQ(seen.drained, expected.drained);
            }
        }
    }
}
