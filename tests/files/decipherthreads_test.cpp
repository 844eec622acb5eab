// Decipherment on several threads against the single-threaded loop: the same
// bytes for every length, thread count and kind of file, the same refusals of
// damaged and shortened files, nothing written on a failure or a stop.
//
// The batches are made tiny here (a few blocks), so that small files cross
// many batch and chunk boundaries and the tests stay quick.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/cipherfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "support/cipher_threads.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

const std::string key = "threads";

using Threads = CipherThreads;

// Batches of 7 blocks, workers taking 2 at a time, and no lower limit.
constexpr DecipherTuning tiny{.batchblocks = 7, .chunkblocks = 2, .minimumblocks = 1};

struct Result {
    bool ok;
    std::string output; // the deciphered file, or "<none>"
    CipherOutcome detail;
    std::vector<RecordedMessage> messages;
};

// Deciphers dir/name_c3 into dir/name (removed afterwards) on `threads` threads.
Result decipherwith(const ScratchFolder& dir, const std::string& name, int threads,
                    const DecipherTuning& tuning = tiny)
{
    const Threads scope(threads, tuning);
    RecordingSink sink;
    const Outcome o = callservice(false, dir / (name + "_c3"), key);
    Result r{o.ok, "<none>", o.detail, sink.messages};
    if (access((dir / name).c_str(), F_OK) == 0) {
        r.output = ScratchFolder::readall(dir / name);
        std::remove((dir / name).c_str());
    }
    return r;
}

// A file as another program would write it: random filler, no tag.
std::string untagged(const std::string& content, bool chaining, std::mt19937& gen)
{
    const std::string header = "si3:" + std::to_string(content.size()) + " ";
    Bytes stream = craftstream(header, blocksfor(content.size()), content);
    for (std::size_t i = header.size(); i < stream.size() - content.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(gen());
    return Format(key).enciphered(stream, chaining);
}

// Lengths of N blocks: the least and the greatest for N.
std::size_t least(std::size_t blocks) { return blocks * block - 50 - (block - 1); }
std::size_t most(std::size_t blocks) { return blocks * block - 50; }

} // namespace

TEST(DecipherThreads, EqualTheSingleThreadedLoopForEveryLengthAndThreadCount)
{
    ScratchFolder dir;
    std::mt19937 gen(77);
    // Around the block boundaries, and files whose blocks after the first
    // fill 1, 2, 7 (one batch), 8, 14 and 15 batches of blocks exactly or
    // just not.
    std::vector<std::size_t> lengths = {0, 1, 80, 81, 210, 211};
    for (std::size_t blocks : {3u, 8u, 9u, 15u, 16u, 22u})
        for (std::size_t length : {least(blocks), most(blocks)})
            lengths.push_back(length);
    for (const bool chaining : {true, false}) {
        for (const bool tagged : {true, false}) {
            for (const std::size_t length : lengths) {
                const std::string label = std::to_string(length) + (chaining ? " chained" : " unchained") +
                                          (tagged ? " tagged" : " untagged");
                const std::string content = randomcontent(gen, length);
                if (tagged) {
                    ScratchFolder::writeall(dir / "f", content);
                    ASSERT_TRUE(callservice(true, dir / "f", key, chaining ? 1 : 0).ok) << label;
                    std::remove((dir / "f").c_str());
                } else {
                    ScratchFolder::writeall(dir / "f_c3", untagged(content, chaining, gen));
                }
                // The service takes chaining as the window passes it: 1 or not.
                const auto run = [&](int threads) {
                    const Threads scope(threads, tiny);
                    RecordingSink sink;
                    const Outcome o = callservice(false, dir / "f_c3", key, chaining ? 1 : 0);
                    Result r{o.ok, "<none>", o.detail, sink.messages};
                    if (access((dir / "f").c_str(), F_OK) == 0) {
                        r.output = ScratchFolder::readall(dir / "f");
                        std::remove((dir / "f").c_str());
                    }
                    return r;
                };
                const Result referee = run(1);
                ASSERT_TRUE(referee.ok) << label;
                ASSERT_EQ(referee.output, content) << label;
                EXPECT_EQ(referee.detail.tagged, tagged) << label;
                for (const int threads : {2, 3, 7, 16}) {
                    const Result r = run(threads);
                    EXPECT_TRUE(r.ok) << label << ", " << threads << " threads";
                    EXPECT_EQ(r.output, content) << label << ", " << threads << " threads";
                    EXPECT_EQ(r.detail.tagged, tagged) << label << ", " << threads << " threads";
                    EXPECT_EQ(r.messages, std::vector<RecordedMessage>{}) << label;
                }
            }
        }
    }
}

TEST(DecipherThreads, ALargerFileWithTheUsualBatchesAndSmallOnes)
{
    // A few hundred KiB: more than one read and one write of the services'
    // buffers, one batch of the usual size, many batches of a smaller one.
    ScratchFolder dir;
    std::mt19937 gen(78);
    const std::string content = randomcontent(gen, 300000);
    ScratchFolder::writeall(dir / "big", content);
    ASSERT_TRUE(callservice(true, dir / "big", key).ok);
    std::remove((dir / "big").c_str());
    const DecipherTuning usual{};
    const DecipherTuning small{.batchblocks = 300, .chunkblocks = 7, .minimumblocks = 1};
    const Result r3 = decipherwith(dir, "big", 3, usual);
    EXPECT_TRUE(r3.ok);
    EXPECT_TRUE(r3.output == content) << "3 threads, the usual batches";
    const Result r16 = decipherwith(dir, "big", 16, small);
    EXPECT_TRUE(r16.ok);
    EXPECT_TRUE(r16.output == content) << "16 threads, batches of 300 blocks";
    // Overlapping nothing gives the same.
    const Result serial = decipherwith(dir, "big", 4, {.batchblocks = 1000, .minimumblocks = 1, .serial = true});
    EXPECT_TRUE(serial.output == content) << "serial batches";
}

TEST(DecipherThreads, DamageIsFoundAsByTheSingleThreadedLoop)
{
    // 20 blocks: a byte changed in an early, a middle and the last block.
    ScratchFolder dir;
    std::mt19937 gen(79);
    const std::string content = randomcontent(gen, most(20));
    ScratchFolder::writeall(dir / "t", content);
    ASSERT_TRUE(callservice(true, dir / "t", key).ok);
    std::remove((dir / "t").c_str());
    const std::string good = ScratchFolder::readall(dir / "t_c3");
    ScratchFolder::writeall(dir / "u_c3", untagged(content, true, gen));
    const std::string goodu = ScratchFolder::readall(dir / "u_c3");

    // A changed byte, or bytes after the last block (at the end).
    for (const std::size_t at : {std::size_t{1} * block + 5, std::size_t{10} * block + 64, good.size() - 1,
                                 good.size()}) {
        SCOPED_TRACE(at);
        const auto damage = [at](std::string file) {
            if (at < file.size())
                file[at] = static_cast<char>(file[at] ^ 0x20);
            else
                file += "appended";
            return file;
        };
        // Tagged: refused, nothing written, an earlier output kept.
        const std::string bad = damage(good);
        ScratchFolder::writeall(dir / "t_c3", bad);
        ScratchFolder::writeall(dir / "t", "an earlier output");
        const auto before = dir.fullsnapshot();
        for (const int threads : {1, 3, 16}) {
            const Threads scope(threads, tiny);
            RecordingSink sink;
            const Outcome o = callservice(false, dir / "t_c3", key);
            EXPECT_FALSE(o.ok) << threads;
            EXPECT_TRUE(o.detail.damaged) << threads;
            EXPECT_EQ(sink.messages, newsonly({"Could not decipher file"})) << threads;
            EXPECT_EQ(dir.fullsnapshot(), before) << threads;
        }
        std::remove((dir / "t").c_str());

        // Untagged: the damage comes out the same, byte for byte; bytes
        // appended are ignored and counted.
        ScratchFolder::writeall(dir / "u_c3", damage(goodu));
        const Result referee = decipherwith(dir, "u", 1);
        ASSERT_TRUE(referee.ok);
        EXPECT_EQ(referee.output == content, at == good.size());
        EXPECT_EQ(referee.detail.extra, at == good.size() ? 8 : 0);
        for (const int threads : {2, 7}) {
            const Result r = decipherwith(dir, "u", threads);
            EXPECT_TRUE(r.ok) << threads;
            EXPECT_EQ(r.output, referee.output) << threads;
            EXPECT_EQ(r.detail.extra, referee.detail.extra) << threads;
        }
    }
}

TEST(DecipherThreads, ShortFilesAndFailingReadsAndWritesLeaveNothing)
{
    ScratchFolder dir;
    std::mt19937 gen(80);
    const std::string content = randomcontent(gen, 300000);
    ScratchFolder::writeall(dir / "d", content);
    ASSERT_TRUE(callservice(true, dir / "d", key).ok);
    std::remove((dir / "d").c_str());
    const std::string whole = ScratchFolder::readall(dir / "d_c3");
    const DecipherTuning batches{.batchblocks = 500, .minimumblocks = 1};

    // One block short: refused before anything is deciphered.
    ScratchFolder::writeall(dir / "d_c3", whole.substr(0, whole.size() - block));
    auto before = dir.fullsnapshot();
    {
        const Result r = decipherwith(dir, "d", 4, batches);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, newsonly({"Could not decipher file"}));
        EXPECT_EQ(dir.fullsnapshot(), before);
    }

    // The whole file, and the second read or write failing (the buffers hold
    // 256 KiB, so there are two of each).
    ScratchFolder::writeall(dir / "d_c3", whole);
    before = dir.fullsnapshot();
    {
        ScopedInputFault fault([](int count) { return count == 2; });
        const Result r = decipherwith(dir, "d", 4, batches);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.detail.error, EIO);
        EXPECT_EQ(r.messages, std::vector<RecordedMessage>{});
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
    {
        ScopedOutputFault fault([](OutputStep step, int count) { return step == OutputStep::write && count == 2; });
        const Result r = decipherwith(dir, "d", 4, batches);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.detail.error, ENOSPC);
        EXPECT_EQ(r.messages, std::vector<RecordedMessage>{});
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
    EXPECT_TRUE(decipherwith(dir, "d", 4, batches).output == content);
}

TEST(DecipherThreads, AStopEndsTheWorkersAndLeavesTheFolderAsItWas)
{
    ScratchFolder dir;
    std::mt19937 gen(81);
    ScratchFolder::writeall(dir / "s", randomcontent(gen, 400000));
    ASSERT_TRUE(callservice(true, dir / "s", key).ok);
    ScratchFolder::writeall(dir / "s", "an earlier output");
    const auto before = dir.fullsnapshot();

    // Stops at the first report after the start (at 256 KiB), while the
    // workers are in the middle of one large batch; every report comes from
    // the calling thread.
    class Stopper : public ProgressObserver {
    public:
        bool progress(std::uint64_t done, std::uint64_t) override
        {
            ++calls;
            if (std::this_thread::get_id() != caller)
                ++foreign;
            if (stopped)
                ++afterstop;
            stopped = done > 0;
            return !stopped;
        }
        std::thread::id caller = std::this_thread::get_id();
        int calls = 0, foreign = 0, afterstop = 0;
        bool stopped = false;
    } stopper;
    for (const DecipherTuning& tuning :
         {DecipherTuning{.batchblocks = 100000, .chunkblocks = 4, .minimumblocks = 1}, tiny}) {
        stopper = {};
        const Threads scope(7, tuning);
        RecordingSink sink;
        Outcome o;
        {
            ScopedProgress observing(&stopper);
            o = callservice(false, dir / "s_c3", key);
        }
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.detail.cancelled);
        EXPECT_TRUE(stopper.stopped);
        EXPECT_EQ(stopper.afterstop, 0);
        EXPECT_EQ(stopper.foreign, 0);
        EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{});
        EXPECT_EQ(dir.fullsnapshot(), before);
    }
}

TEST(DecipherThreads, TheSettingCountsProcessorsForZero)
{
    EXPECT_GE(processorcount(), 1);
    EXPECT_EQ(cipherthreads(), processorcount());
    setcipherthreads(5);
    EXPECT_EQ(cipherthreads(), 5);
    setcipherthreads(-3);
    EXPECT_EQ(cipherthreads(), processorcount());
    setcipherthreads(0);
}
