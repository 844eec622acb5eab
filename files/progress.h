// Progress and cancel of the long file services, without changing their
// signatures: the caller installs an observer for a scope on its own thread
// (the way the message sink is installed), and the services report to it.
//
// A service calls the observer now and then (at least every 256 KiB of data
// and at the end) from the thread it runs on; when the observer answers
// false, the service stops as soon as it can, writes nothing (an existing
// output stays as it was), shows no further message and returns false.
#pragma once

#include <cstdint>

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    // `done` of `total` bytes are through; false asks the service to stop.
    virtual bool progress(std::uint64_t done, std::uint64_t total) = 0;
};

// The observer of the calling thread, or nullptr.
ProgressObserver* progressobserver();

// Installs `observer` for the calling thread for its own lifetime.
class ScopedProgress {
public:
    explicit ScopedProgress(ProgressObserver* observer);
    ~ScopedProgress();
    ScopedProgress(const ScopedProgress&) = delete;
    ScopedProgress& operator=(const ScopedProgress&) = delete;

private:
    ProgressObserver* previous_;
};

// What a service uses: reports to the thread's observer (if any) and
// remembers a request to stop.
class ProgressReport {
public:
    explicit ProgressReport(std::uint64_t total) : observer_(progressobserver()), total_(total) {}

    // False once the observer asked to stop (and from then on).
    bool step(std::uint64_t done)
    {
        if (observer_ && !stopped_ && !observer_->progress(done, total_))
            stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

    // As step, but asks the observer only once per `interval` bytes and at
    // the end, so that a block loop may call it for every block.
    bool advance(std::uint64_t done)
    {
        if (done < next_ && done < total_)
            return !stopped_;
        next_ = done + interval;
        return step(done);
    }

    static constexpr std::uint64_t interval = 256 * 1024;

private:
    ProgressObserver* observer_;
    std::uint64_t total_;
    bool stopped_ = false;
    std::uint64_t next_ = 0;
};
