#include "files/blockworkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "report/messages.h"

namespace {

std::atomic<int> threadsetting{0};

// The defaults of DecipherTuning, chosen by measurement (bench/decipher.cpp):
// batches of about 4 MiB keep every worker busy for several milliseconds
// between two hand-overs, chunks of 32 blocks (4 KiB) balance the workers of
// a shared machine, and below about 64 KiB starting threads costs more than
// it gains.
constexpr DecipherTuning defaulttuning{.batchblocks = 32768, .chunkblocks = 32, .minimumblocks = 512};
std::mutex tuningmutex;
DecipherTuning tuningsetting;

std::unique_ptr<std::uint8_t[]> allocate(std::size_t n)
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

// What a worker's transform said, kept for the calling thread to show in
// block order: a message, or a failed block.
struct WorkerEvent {
    std::int64_t block; // in the stream
    std::uint64_t order;
    bool failure;
    wxString caption, text;
};

// Threads that transform the blocks of one batch after the other. The caller
// hands a batch over with start() and waits with wait(); in between it is
// free to drain the previous batch and fill the next one. Workers take
// chunks of blocks in order, so the finished blocks grow mostly from the
// front, which is what the caller reports as progress.
class BlockWorkers {
public:
    BlockWorkers(const BlockRun& transform, std::size_t blocksize, int threads, std::int64_t chunkblocks,
                 std::int64_t maxblocks)
        : transform_(transform), bsize_(blocksize), chunk_(chunkblocks),
          maxchunks_((maxblocks + chunkblocks - 1) / chunkblocks),
          done_(new (std::nothrow) std::atomic<bool>[static_cast<std::size_t>(maxchunks_)])
    {
        if (!done_)
            return;
        for (int i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer threads than asked: those that started will do
            }
        }
    }

    ~BlockWorkers()
    {
        stop();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        workcv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }

    // Transforms the `count` blocks at `in` into `out`; `first` is the place
    // of the first one in the stream. Only while no batch is running.
    void start(const std::uint8_t* in, std::uint8_t* out, std::int64_t count, std::int64_t first)
    {
        const std::int64_t chunks = (count + chunk_ - 1) / chunk_;
        for (std::int64_t c = 0; c < chunks; ++c)
            done_[c].store(false, std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            in_ = in;
            out_ = out;
            count_ = count;
            first_ = first;
            chunks_ = chunks;
            front_ = 0;
            next_.store(0, std::memory_order_relaxed);
            active_ = threads();
            signalled_ = false;
            ++generation_;
        }
        workcv_.notify_all();
    }

    // Waits until the batch is over, a worker passed a point worth
    // reporting, or `timeout` elapsed. Gives back how many blocks from the
    // front of the batch are transformed; `over` tells whether every worker
    // left the batch (all of it done, unless stopped).
    std::int64_t wait(std::chrono::milliseconds timeout, bool& over)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            donecv_.wait_for(lock, timeout, [this] { return active_ == 0 || signalled_; });
            signalled_ = false;
            over = active_ == 0;
        }
        while (front_ < chunks_ && done_[front_].load(std::memory_order_acquire))
            ++front_;
        return std::min(count_, front_ * chunk_);
    }

    // Asks the workers to leave the batch as soon as their chunk is done.
    void stop() { stopping_.store(true, std::memory_order_relaxed); }

    // What the transforms of the blocks so far said, in block order.
    std::vector<WorkerEvent> takeevents()
    {
        std::vector<WorkerEvent> out;
        {
            const std::lock_guard<std::mutex> lock(eventmutex_);
            out.swap(events_);
        }
        std::sort(out.begin(), out.end(), [](const WorkerEvent& a, const WorkerEvent& b) {
            return a.block != b.block ? a.block < b.block : a.order < b.order;
        });
        return out;
    }

private:
    void record(std::int64_t block, bool failure, const wxString& caption, const wxString& text)
    {
        const std::lock_guard<std::mutex> lock(eventmutex_);
        events_.push_back({block, order_++, failure, caption, text});
    }

    void work()
    {
        // A message of the transform must not reach the caller's sink from
        // here: it is kept and shown by the calling thread.
        std::int64_t block = 0;
        const ScopedMessageSink keep([this, &block](const wxString& caption, const wxString& text) {
            record(block, false, caption, text);
        });
        // Everything of a chunk is kept under its first block, in the order
        // it happened.
        const BlockRunFailed failed = [this, &block](std::size_t) { record(block, true, {}, {}); };
        // Chunks that end at or beyond a multiple of this many blocks wake the
        // caller, so that it can report progress about every interval.
        const std::int64_t wakeblocks =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(ProgressReport::interval / bsize_));
        std::uint64_t seen = 0;
        for (;;) {
            const std::uint8_t* in;
            std::uint8_t* out;
            std::int64_t count, first, chunks;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workcv_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_)
                    return;
                seen = generation_;
                in = in_;
                out = out_;
                count = count_;
                first = first_;
                chunks = chunks_;
            }
            for (;;) {
                if (stopping_.load(std::memory_order_relaxed))
                    break;
                const std::int64_t c = next_.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks)
                    break;
                const std::int64_t b0 = c * chunk_;
                const std::int64_t b1 = std::min(count, b0 + chunk_);
                const auto pos = static_cast<std::size_t>(b0) * bsize_;
                block = first + b0;
                transform_(in + pos, out + pos, static_cast<std::size_t>(b1 - b0), failed);
                done_[c].store(true, std::memory_order_release);
                if ((first + b1) / wakeblocks != (first + b0) / wakeblocks) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    signalled_ = true;
                    donecv_.notify_one();
                }
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (--active_ == 0)
                    donecv_.notify_one();
            }
        }
    }

    const BlockRun& transform_;
    const std::size_t bsize_;
    const std::int64_t chunk_;
    const std::int64_t maxchunks_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable workcv_, donecv_;
    bool quit_ = false;
    std::uint64_t generation_ = 0;
    int active_ = 0;
    bool signalled_ = false;
    const std::uint8_t* in_ = nullptr;
    std::uint8_t* out_ = nullptr;
    std::int64_t count_ = 0, first_ = 0, chunks_ = 0;
    std::atomic<std::int64_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::int64_t front_ = 0; // the caller's: chunks known done from the front

    std::mutex eventmutex_;
    std::vector<WorkerEvent> events_;
    std::uint64_t order_ = 0;
};

// Shows what the workers kept, in order. False when the road ends at a
// failed block (after showing what came before it and the failure itself).
bool replay(const BlockRoad& road, const std::vector<WorkerEvent>& events)
{
    for (const WorkerEvent& e : events) {
        if (!e.failure) {
            showmessage(e.text, e.caption);
            continue;
        }
        if (road.failure)
            road.failure();
        if (road.stoponfailure)
            return false;
    }
    return true;
}

} // namespace

RoadEnd runblocks(const BlockRoad& road, ProgressReport& report)
{
    const std::size_t bsize = road.blocksize;
    const std::int64_t batch = std::min(road.tuning.batchblocks, road.last - road.first);
    if (batch <= 0)
        return RoadEnd::done;

    // Two batches of input blocks, each behind room for the block before it,
    // and two of output blocks: the workers have one of each while the caller
    // drains the other output batch and fills the other input one. Either
    // side may be clear text, so all four are cleared on every way out.
    const auto ibytes = static_cast<std::size_t>(batch + 1) * bsize;
    const auto obytes = static_cast<std::size_t>(batch) * bsize;
    auto i0 = allocate(ibytes), i1 = allocate(ibytes), o0 = allocate(obytes), o1 = allocate(obytes);
    if (!i0 || !i1 || !o0 || !o1)
        return RoadEnd::nomemory;
    struct Wipe {
        std::uint8_t* buffers[4];
        std::size_t sizes[4];
        ~Wipe()
        {
            for (int i = 0; i < 4; ++i)
                explicit_bzero(buffers[i], sizes[i]);
        }
    } wipe{{i0.get(), i1.get(), o0.get(), o1.get()}, {ibytes, ibytes, obytes, obytes}};
    std::uint8_t* const in[2] = {i0.get() + bsize, i1.get() + bsize};
    std::uint8_t* const out[2] = {o0.get(), o1.get()};

    // The workers go before the buffers they use: declared after them, so
    // they are stopped and gone on every way out before those are released.
    BlockWorkers workers(road.transform, bsize, road.threads, road.tuning.chunkblocks, batch);
    if (workers.threads() == 0)
        return RoadEnd::nothreads;

    // The block at which the stream fails, once a fill came up short.
    std::int64_t failat = -1;
    const auto fill = [&](std::uint8_t* dst, std::int64_t first, std::int64_t count) {
        const std::int64_t got = std::clamp<std::int64_t>(road.fill(dst, first, count), 0, count);
        if (got < count)
            failat = first + got;
        return got;
    };

    if (road.before)
        std::memcpy(in[0] - bsize, road.before, bsize);
    std::int64_t first = road.first;
    std::int64_t count = fill(in[0], first, batch);
    struct Finished {
        const std::uint8_t* blocks = nullptr;
        std::int64_t first = 0, count = 0;
        std::vector<WorkerEvent> events;
    } finished;
    // The batch before goes out.
    const auto drainfinished = [&] {
        if (!finished.blocks)
            return RoadEnd::done;
        if (!replay(road, finished.events))
            return RoadEnd::transformfailed;
        if (finished.count > 0 && !road.drain(finished.blocks, finished.first, finished.count))
            return RoadEnd::drainfailed;
        return RoadEnd::done;
    };
    for (int slot = 0;; slot = 1 - slot) {
        if (count > 0)
            workers.start(in[slot], out[slot], count, first);
        const std::int64_t nextfirst = first + count;
        std::int64_t nextcount = failat >= 0 ? 0 : std::min(batch, road.last - nextfirst);
        // While the workers are at it: the batch before goes out, the next
        // one comes in.
        const auto meanwhile = [&] {
            if (const RoadEnd end = drainfinished(); end != RoadEnd::done)
                return end;
            if (nextcount > 0) {
                std::memcpy(in[1 - slot] - bsize, in[slot] + static_cast<std::size_t>(count - 1) * bsize, bsize);
                nextcount = fill(in[1 - slot], nextfirst, nextcount);
            }
            return RoadEnd::done;
        };
        if (!road.tuning.serial)
            if (const RoadEnd end = meanwhile(); end != RoadEnd::done)
                return end;

        // Progress as the single-threaded loops report it: the start of every
        // block, here once the blocks before it are through.
        for (std::int64_t reported = 0; count > 0;) {
            bool over = false;
            const std::int64_t front = workers.wait(std::chrono::milliseconds(20), over);
            for (; reported < front; ++reported) {
                const std::int64_t k = first + reported + 1;
                const bool failing = k == failat && road.readsfirst;
                if (k < road.streamblocks && !failing && !report.advance(static_cast<std::uint64_t>(k) * bsize)) {
                    workers.stop();
                    return RoadEnd::cancelled;
                }
            }
            if (over)
                break;
        }
        std::vector<WorkerEvent> events = workers.takeevents();
        if (road.tuning.serial)
            if (const RoadEnd end = meanwhile(); end != RoadEnd::done)
                return end;
        finished = {out[slot], first, count, std::move(events)};
        if (nextcount <= 0)
            break;
        first = nextfirst;
        count = nextcount;
    }
    if (const RoadEnd end = drainfinished(); end != RoadEnd::done)
        return end;
    return failat >= 0 ? RoadEnd::fillfailed : RoadEnd::done;
}

void setcipherthreads(int threads)
{
    threadsetting.store(std::max(0, threads), std::memory_order_relaxed);
}

int processorcount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int cipherthreads()
{
    const int setting = threadsetting.load(std::memory_order_relaxed);
    return setting > 0 ? setting : processorcount();
}

DecipherTuning setdeciphertuning(const DecipherTuning& tuning)
{
    const std::lock_guard<std::mutex> lock(tuningmutex);
    const DecipherTuning previous = tuningsetting;
    tuningsetting = tuning;
    return previous;
}

DecipherTuning blocktuning()
{
    DecipherTuning t;
    {
        const std::lock_guard<std::mutex> lock(tuningmutex);
        t = tuningsetting;
    }
    if (t.batchblocks <= 0)
        t.batchblocks = defaulttuning.batchblocks;
    if (t.chunkblocks <= 0)
        t.chunkblocks = defaulttuning.chunkblocks;
    if (t.minimumblocks <= 0)
        t.minimumblocks = defaulttuning.minimumblocks;
    t.chunkblocks = std::min(t.chunkblocks, t.batchblocks);
    return t;
}

int blockthreads(const DecipherTuning& tuning, std::int64_t streamblocks, std::int64_t poolblocks)
{
    if (streamblocks < tuning.minimumblocks || poolblocks <= 0)
        return 1;
    const std::int64_t chunks = (poolblocks + tuning.chunkblocks - 1) / tuning.chunkblocks;
    return static_cast<int>(std::min<std::int64_t>(cipherthreads(), chunks));
}
