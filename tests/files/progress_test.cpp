// The file services report their progress to the thread's observer and stop
// when it asks them to: false, no message, nothing written, an existing
// output as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "files/progress.h"
#include "support/bytes.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Records every report; asks to stop where `stop` says so.
class Recorder : public ProgressObserver {
public:
    using Stop = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    explicit Recorder(Stop stop = {}) : stop_(std::move(stop)) {}

    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        reports.push_back({done, total});
        return !(stop_ && stop_(done, total));
    }

    struct Report {
        std::uint64_t done, total;
    };
    std::vector<Report> reports;

private:
    Stop stop_;
};

constexpr std::size_t size = 2 * ProgressReport::interval + 77; // a few reports and an odd end

struct Service {
    const char* name;
    std::string input;  // within the folder
    std::string output; // what a finished run writes
    std::function<bool(const ScratchFolder&, bool& cancelled)> run;
};

std::vector<Service> services()
{
    const auto cipher = [](bool enc) {
        return [enc](const ScratchFolder& dir, bool& cancelled) {
            const Outcome o = callservice(enc, dir / (enc ? "data" : "data_c3"), "key");
            cancelled = o.detail.cancelled;
            return o.ok;
        };
    };
    return {
        {"encipher", "data", "data_c3", cipher(true)},
        {"decipher", "data_c3", "data", cipher(false)},
        {"hash", "data", "data.sig",
         [](const ScratchFolder& dir, bool& cancelled) {
             return writesignature(wxString::FromUTF8(dir / "data"), &cancelled);
         }},
    };
}

// The folder with the service's input in place: the data, or the
// enciphered file made from it (once, then copied).
void prepare(const ScratchFolder& dir, const Service& s)
{
    static const std::string data = randomtext(size, 3);
    static std::string enciphered;
    if (s.input == "data") {
        ScratchFolder::writeall(dir / "data", data);
        return;
    }
    if (enciphered.empty()) {
        ScratchFolder::writeall(dir / "data", data);
        ASSERT_TRUE(encipher(dir / "data", "key").ok);
        ASSERT_EQ(std::remove((dir / "data").c_str()), 0);
        enciphered = ScratchFolder::readall(dir / "data_c3");
    }
    ScratchFolder::writeall(dir / "data_c3", enciphered);
}

} // namespace

TEST(Progress, EveryServiceReportsRisingCountsToTheEndAtLeastEveryQuarterMebibyte)
{
    for (const Service& s : services()) {
        SCOPED_TRACE(s.name);
        ScratchFolder dir;
        prepare(dir, s);
        Recorder recorder;
        bool cancelled = true;
        {
            ScopedProgress scope(&recorder);
            ASSERT_TRUE(s.run(dir, cancelled));
        }
        EXPECT_FALSE(cancelled);
        ASSERT_GE(recorder.reports.size(), size / ProgressReport::interval);
        const std::uint64_t total = recorder.reports.front().total;
        EXPECT_GE(total, size);
        EXPECT_LT(total, size + 200); // the data and a block's worth of header at most
        std::uint64_t last = 0;
        for (const auto& r : recorder.reports) {
            EXPECT_EQ(r.total, total);
            EXPECT_GE(r.done, last);
            EXPECT_LE(r.done - last, ProgressReport::interval + 200);
            last = r.done;
        }
        EXPECT_EQ(last, total);
    }
}

TEST(Progress, AStopLeavesTheFolderAsItWasWithoutAMessage)
{
    // Early, half-way and at the very end (after the last block, before the
    // output would get its name); with and without an earlier output.
    const Recorder::Stop stops[] = {
        [](std::uint64_t, std::uint64_t) { return true; },
        [](std::uint64_t done, std::uint64_t) { return done >= size / 2; },
        [](std::uint64_t done, std::uint64_t total) { return done == total; },
    };
    for (const Service& s : services()) {
        for (std::size_t which = 0; which < std::size(stops); ++which) {
            for (const bool earlier : {false, true}) {
                SCOPED_TRACE(std::string(s.name) + " stop " + std::to_string(which) + (earlier ? " over" : ""));
                ScratchFolder dir;
                prepare(dir, s);
                if (earlier)
                    ScratchFolder::writeall(dir / s.output, "an earlier output");
                const auto before = dir.fullsnapshot();
                Recorder recorder(stops[which]);
                RecordingSink sink;
                bool cancelled = false;
                {
                    ScopedProgress scope(&recorder);
                    EXPECT_FALSE(s.run(dir, cancelled));
                }
                EXPECT_TRUE(cancelled);
                EXPECT_EQ(sink.messages, std::vector<RecordedMessage>{});
                EXPECT_EQ(dir.fullsnapshot(), before);
            }
        }
    }
}

TEST(Progress, WithoutAnObserverNothingChanges)
{
    ScratchFolder dir;
    ScratchFolder::writeall(dir / "data", randomtext(1000, 5));
    EXPECT_EQ(progressobserver(), nullptr);
    ASSERT_TRUE(encipher(dir / "data", "key").ok);
    EXPECT_FALSE(encipher(dir / "data", "key").detail.cancelled);
}
