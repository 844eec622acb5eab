// The hybrid files' body on several threads against the single-threaded
// loops, which are the referee: with the same random draws the same file
// block for block, the same deciphered bytes, the same progress reports, and
// the same outcome of a stop or a failing read or write, with nothing left
// behind.
//
// A short half-block and few rounds keep the large files quick; the roads
// do not depend on them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/hybridfile.h"
#include "files/inputfile.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "longnumber/seed.h"
#include "publickey/testkeys.h"
#include "support/cipher_threads.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

constexpr std::int32_t rounds = 2, mixrounds = 1, half = 26, block = 52;

using Threads = CipherThreads;

// Batches of 7 blocks, workers taking 2 at a time, and no lower limit.
constexpr DecipherTuning tiny{.batchblocks = 7, .chunkblocks = 2, .minimumblocks = 1};
constexpr DecipherTuning medium{.batchblocks = 1000, .chunkblocks = 7, .minimumblocks = 1};
constexpr DecipherTuning usual{};

struct Setting {
    int threads;
    DecipherTuning tuning;
    const char* name;
};

// The same random draws for every encipherment of a scope: the file key's
// bytes and the filler's seed from a generator started afresh each time.
HybridDrawHook samedraws()
{
    return [](std::uint8_t* bytes, std::size_t size) {
        std::mt19937 gen(static_cast<unsigned>(size) * 2654435761u);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(gen());
    };
}

std::string randomcontent(std::mt19937& gen, std::size_t n)
{
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// The data lengths of a stream of N blocks: the least and the greatest.
std::size_t least(std::size_t blocks) { return blocks * block - 50 - (block - 1); }
std::size_t most(std::size_t blocks) { return blocks * block - 50; }

// The first body block in which two hybrid files differ, or "none"; both
// have their key header of the same length (the same draws).
std::string firstdifference(const std::string& a, const std::string& b, std::size_t bodystart)
{
    for (std::size_t at = 0; at < std::max(a.size(), b.size()); ++at)
        if (at >= a.size() || at >= b.size() || a[at] != b[at])
            return at < bodystart ? "the key header" : "block " + std::to_string((at - bodystart) / block);
    return "none";
}

struct Ran {
    bool ok;
    CipherOutcome detail;
    std::vector<RecordedMessage> messages;
    std::vector<std::uint64_t> reports;
    bool foreign = false; // a report came from another thread
};

// Reports recorded, a stop asked at report `stopat` (0: never).
class Recorder : public ProgressObserver {
public:
    explicit Recorder(std::size_t stopat) : stopat_(stopat) {}
    bool progress(std::uint64_t done, std::uint64_t) override
    {
        reports.push_back(done);
        foreign = foreign || std::this_thread::get_id() != caller_;
        return reports.size() != stopat_;
    }
    std::vector<std::uint64_t> reports;
    bool foreign = false;

private:
    std::size_t stopat_;
    std::thread::id caller_ = std::this_thread::get_id();
};

class HybridThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadseed(); }

    // Enciphers dir/name (the key pair) or deciphers dir/name_rsa into dir/name_p.
    Ran service(bool encipher, const std::string& name, const Setting& setting, std::size_t stopat = 0)
    {
        const Threads scope(setting.threads, setting.tuning);
        RecordingSink sink;
        Recorder recorder(stopat);
        const ScopedProgress observing(&recorder);
        const std::string path = dir / (encipher ? name : name + "_rsa");
        char buf[pathbuffersize] = {};
        std::memcpy(buf, path.data(), path.size());
        Ran r;
        r.ok = encipher ? ciphrsa(buf, keys.pair, rounds, mixrounds, half, {.replace = true}, &r.detail)
                        : deciphrsa(buf, keys.pair, -rounds, mixrounds, half, {.replace = true}, &r.detail);
        r.messages = sink.messages;
        r.reports = recorder.reports;
        r.foreign = recorder.foreign;
        return r;
    }

    ScratchFolder dir;
    testkeys::Key key = testkeys::make(testkeys::shortbits, 1);
    testkeys::Records keys{key};
};

// `samereports`: false where the threads may report further than the loop
// before they find out that an output write failed (they write a batch
// while the next one is transformed).
void expectsameoutcome(const Ran& referee, const Ran& r, bool samereports = true)
{
    EXPECT_EQ(r.ok, referee.ok);
    EXPECT_EQ(r.detail.error, referee.detail.error);
    EXPECT_EQ(r.detail.changed, referee.detail.changed);
    EXPECT_EQ(r.detail.cancelled, referee.detail.cancelled);
    EXPECT_EQ(r.detail.tagged, referee.detail.tagged);
    EXPECT_EQ(r.detail.damaged, referee.detail.damaged);
    EXPECT_EQ(r.messages, referee.messages);
    if (samereports) {
        EXPECT_EQ(r.reports, referee.reports);
    }
    EXPECT_FALSE(r.foreign);
}

} // namespace

TEST_F(HybridThreads, BothDirectionsEqualTheSingleThreadedLoopsBlockForBlock)
{
    const ScopedHybridDraws draws(samedraws());
    std::mt19937 gen(91);
    const Setting referee{1, tiny, "the single-threaded loop"};
    const std::vector<Setting> small = {{2, tiny, "2 threads, tiny batches"},
                                        {3, tiny, "3 threads, tiny batches"},
                                        {16, tiny, "16 threads, tiny batches"},
                                        {8, usual, "8 threads, the usual batches"}};
    const std::vector<Setting> large = {{4, medium, "4 threads, batches of 1000"},
                                        {8, usual, "8 threads, the usual batches"}};
    // The empty file (no data: the header block alone), one block, and
    // either side of the usual lower limit of 512 blocks.
    const struct {
        std::size_t blocks, length;
    } cases[] = {{1, 0},          {1, most(1)},           {511, least(511)}, {511, most(511)},
                 {512, most(512)}, {513, least(513)},     {100000, most(100000)}};
    for (const auto& c : cases) {
        const std::string content = randomcontent(gen, c.length);
        ScratchFolder::writeall(dir / "f", content);
        const Ran serial = service(true, "f", referee);
        ASSERT_TRUE(serial.ok) << c.length;
        const std::string expected = ScratchFolder::readall(dir / "f_rsa");
        const std::size_t bodystart = expected.size() - c.blocks * block;
        ASSERT_EQ(expected.size() % block, bodystart % block) << c.length;
        const Ran plain = service(false, "f", referee);
        ASSERT_TRUE(plain.ok) << c.length;
        ASSERT_TRUE(ScratchFolder::readall(dir / "f_p") == content) << c.length;
        std::remove((dir / "f_p").c_str());

        for (const Setting& setting : c.blocks > 1000 ? large : small) {
            SCOPED_TRACE(std::to_string(c.length) + " bytes, " + std::to_string(c.blocks) + " blocks, " +
                         setting.name);
            const Ran enc = service(true, "f", setting);
            expectsameoutcome(serial, enc);
            const std::string file = ScratchFolder::readall(dir / "f_rsa");
            EXPECT_EQ(firstdifference(expected, file, bodystart), "none");
            const Ran dec = service(false, "f", setting);
            expectsameoutcome(plain, dec);
            EXPECT_TRUE(ScratchFolder::readall(dir / "f_p") == content);
            std::remove((dir / "f_p").c_str());
        }
        std::remove((dir / "f_rsa").c_str());
    }
}

TEST_F(HybridThreads, AStopAtAnyReportEndsAsTheSingleThreadedLoopsEndAndLeavesNothing)
{
    // About a dozen reports each way; an earlier output of each name stays.
    std::mt19937 gen(92);
    const std::string content = randomcontent(gen, 10 * ProgressReport::interval);
    ScratchFolder::writeall(dir / "s", content);
    ASSERT_TRUE(service(true, "s", {1, usual, ""}).ok);
    ScratchFolder::writeall(dir / "s_p", "an earlier output");
    ScratchFolder::writeall(dir / "t", content);
    ScratchFolder::writeall(dir / "t_rsa", "an earlier output");
    const auto before = dir.fullsnapshot();

    for (const bool encipher : {true, false}) {
        const std::string name = encipher ? "t" : "s";
        const Ran whole = service(encipher, name, {1, usual, ""}, 0);
        ASSERT_TRUE(whole.ok);
        ASSERT_GT(whole.reports.size(), 8u);
        ScratchFolder::writeall(dir / (encipher ? "t_rsa" : "s_p"), "an earlier output");
        std::vector<std::size_t> stops = {1, 2, whole.reports.size() - 1, whole.reports.size()};
        for (int i = 0; i < 2; ++i)
            stops.push_back(std::uniform_int_distribution<std::size_t>(3, whole.reports.size() - 2)(gen));
        for (const std::size_t stopat : stops) {
            const Ran referee = service(encipher, name, {1, usual, ""}, stopat);
            EXPECT_TRUE(referee.detail.cancelled) << stopat;
            for (const Setting& setting : {Setting{7, usual, "7 threads, the usual batches"},
                                           Setting{5, medium, "5 threads, batches of 1000"}}) {
                SCOPED_TRACE(std::string(encipher ? "enciphering" : "deciphering") + ", stop at report " +
                             std::to_string(stopat) + ", " + setting.name);
                expectsameoutcome(referee, service(encipher, name, setting, stopat));
                EXPECT_EQ(dir.fullsnapshot(), before);
            }
        }
    }
}

TEST_F(HybridThreads, FailingReadsAndWritesAndAChangingInputEndAsInTheSingleThreadedLoops)
{
    // Over 1 MiB: several reads and writes of the services' buffers, and
    // several batches of 1000 blocks.
    std::mt19937 gen(93);
    const std::string content = randomcontent(gen, 1200000);
    ScratchFolder::writeall(dir / "d", content);
    ASSERT_TRUE(service(true, "d", {1, usual, ""}).ok);
    ScratchFolder::writeall(dir / "d_p", "an earlier output");
    const auto before = dir.fullsnapshot();

    // The encipherment reads the input twice in five reads each (the tag's
    // reading, then the blocks') and once more to find its end; the
    // decipherment reads it once.
    struct Fault {
        bool encipher;
        const char* what;
        int read;     // this read fails (0: none)
        int write;    // this write fails (0: none)
        int changeat; // the input changes in place just before this read (0: never)
    };
    const Fault faults[] = {
        {true, "the blocks' first read fails", 6, 0, 0},
        {true, "the blocks' third read fails", 8, 0, 0},
        {true, "the read at the end fails", 11, 0, 0},
        {true, "the input changes between the readings", 0, 0, 6},
        {true, "the input changes while the blocks are read", 0, 0, 8},
        {true, "the key header's write fails", 0, 1, 0},
        {true, "the third write fails", 0, 3, 0},
        {false, "the first read fails", 1, 0, 0},
        {false, "the third read fails", 3, 0, 0},
        {false, "the last read fails", 5, 0, 0},
        {false, "the first write fails", 0, 1, 0},
        {false, "the third write fails", 0, 3, 0},
    };
    for (const Fault& f : faults) {
        const bool encipher = f.encipher;
        {
            const auto run = [&](const Setting& setting) {
                ScopedInputFault reading([&](int count) {
                    if (count == f.changeat) {
                        std::string changed = content;
                        changed[700000] = static_cast<char>(changed[700000] ^ 1);
                        ScratchFolder::writeall(dir / "d", changed);
                    }
                    return count == f.read;
                });
                ScopedOutputFault writing(
                    [&](OutputStep step, int count) { return step == OutputStep::write && count == f.write; });
                return service(encipher, "d", setting);
            };
            const Ran referee = run({1, usual, ""});
            EXPECT_FALSE(referee.ok) << f.what;
            ScratchFolder::writeall(dir / "d", content);
            for (const Setting& setting : {Setting{7, medium, "7 threads, batches of 1000"},
                                           Setting{3, tiny, "3 threads, tiny batches"}}) {
                SCOPED_TRACE(std::string(encipher ? "enciphering, " : "deciphering, ") + f.what + ", " + setting.name);
                expectsameoutcome(referee, run(setting), f.write == 0);
                ScratchFolder::writeall(dir / "d", content);
                EXPECT_EQ(dir.fullsnapshot(), before);
            }
        }
    }
}
