// Worker threads for the block loops whose blocks are independent of each
// other: the decipherment of the enciphered files (a chained block needs only
// itself and the enciphered block before it) and both directions of the
// hybrid files' body (no chaining at all). Internal to files/, apart from the
// settings at the top, which the programs set.
//
// The calling thread keeps everything that has an order: it fills batches
// of input blocks (reading, drawing filler, feeding a tag), hands each batch
// to the workers, and takes the transformed blocks back in order (writing,
// tagging) while the workers are at the next one. Messages that a transform
// shows on a worker are kept and shown by the calling thread in block order;
// progress is reported from the calling thread as the single-threaded loops
// report it, and a stop asked by its observer ends the workers at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "files/progress.h"

// How many threads a block loop may use, for the whole process: 0 (the start
// value) means one per processor this process may run on, 1 the
// single-threaded loop. Negative counts are taken as 0.
void setcipherthreads(int threads);

// The count in force: the setting, or the processors when it is 0. At least 1.
int cipherthreads();

// The processors this process may run on (its affinity mask), at least 1.
int processorcount();

// Test and benchmark seam: how the threaded block loops cut their work.
// `batchblocks` blocks are read and transformed together, a worker takes
// `chunkblocks` of them at a time, and streams of fewer than `minimumblocks`
// blocks keep to the single-threaded loop. Zero fields keep the defaults.
// `serial` makes the caller wait for each batch before it writes the one
// before and reads the next (to measure what the overlap is worth).
struct DecipherTuning {
    std::int64_t batchblocks = 0;
    std::int64_t chunkblocks = 0;
    std::int64_t minimumblocks = 0;
    bool serial = false;
};

// Installs `tuning` (fields of 0: the defaults) and gives back the previous one.
DecipherTuning setdeciphertuning(const DecipherTuning& tuning);

// The tuning in force, with the defaults in place of zero fields.
DecipherTuning blocktuning();

// The threads for a stream of `streamblocks` blocks of which `poolblocks`
// would go through the workers: 1 (keep to the single-threaded loop) for a
// short stream or a setting of 1, else no more than the chunks to share.
int blockthreads(const DecipherTuning& tuning, std::int64_t streamblocks, std::int64_t poolblocks);

// A transform of `count` blocks in a row from `in` to `out`, run on the
// workers (several at once, on runs of their own). It calls `failed` with
// the place in the run of a block whose transform failed. The block before
// the run's first is readable at in - blocksize (for the chained
// decipherment, which XORs it in).
using BlockRunFailed = std::function<void(std::size_t)>;
using BlockRun = std::function<void(const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                                    const BlockRunFailed& failed)>;

// Blocks `first` to `last` - 1 of a stream of `streamblocks` blocks, through
// the workers.
struct BlockRoad {
    std::size_t blocksize = 0;
    std::int64_t first = 0, last = 0;
    std::int64_t streamblocks = 0;
    int threads = 1;
    DecipherTuning tuning;
    // The input block before `first`, for a transform that reads it; null
    // when there is none.
    const std::uint8_t* before = nullptr;
    BlockRun transform;
    // Shown on the calling thread, in its place, for every failed block.
    std::function<void()> failure;
    // A failed block ends the road (after what it showed), as a loop that
    // stops at such a block would end.
    bool stoponfailure = false;
    // Puts the input of `count` blocks from block `first` at `dst`, in
    // order; gives back how many it could. Fewer: the stream fails at the
    // block after them, which the road ends with once the blocks before it
    // are through and reported.
    std::function<std::int64_t(std::uint8_t* dst, std::int64_t first, std::int64_t count)> fill;
    // The loop that the road stands for reads a block before it reports the
    // block's start (a decipherment; an encipherment reports first): a fill
    // that fails at a block then ends the road before that block is reported.
    bool readsfirst = false;
    // Takes the `count` transformed blocks from block `first`, in order;
    // false ends the road.
    std::function<bool(const std::uint8_t* src, std::int64_t first, std::int64_t count)> drain;
};

enum class RoadEnd { done, cancelled, fillfailed, drainfailed, transformfailed, nomemory, nothreads };

// Runs `road`. The caller has reported the start of block `first`; the road
// reports the start of every later block of the stream to `report` once the
// blocks before it are through, as a loop that reports each block before it
// reads it does. Every buffer that held blocks is cleared before it goes.
RoadEnd runblocks(const BlockRoad& road, ProgressReport& report);
