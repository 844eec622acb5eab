#include "app/longwork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "app/commands.h"
#include "files/progress.h"
#include "report/messages.h"

namespace {

std::uint64_t longfile = defaultlongfile;
bool running = false;

// How often the event thread looks at the worker: it moves the bar, passes a
// Cancel on and sees the end.
constexpr int tickms = 50;

bool islong(const char* input)
{
    struct stat st;
    return input && ::stat(input, &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) > longfile;
}

// The worker's observer: keeps how far the service got for the event thread
// and answers false once that asked to stop.
class WorkerProgress : public ProgressObserver {
public:
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        total_.store(total);
        done_.store(done);
        return !stop_.load();
    }

    double fraction() const
    {
        const std::uint64_t total = total_.load();
        return total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done_.load()) / static_cast<double>(total));
    }

    void stop() { stop_.store(true); }
    bool stopping() const { return stop_.load(); }

private:
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> stop_{false};
};

// Carries the worker's messages to the event thread. The queued calls share
// it, so it lives as long as the last of them.
struct Relay {
    MessageSink sink; // the one in place before the run, called on the event thread only
    std::mutex mutex;
    std::condition_variable shown;
    bool open = true; // false once the run is over: no message is waited for any more
};

void deliver(const MessageSink& sink, const wxString& caption, const wxString& text)
{
    if (sink)
        sink(caption, text);
    else
        stderrsink(caption, text);
}

// The sink for the time of a run. On the event thread it shows at once; on
// the worker it queues the message for the event thread and waits until it
// has been shown (for a box: until the user closed it).
MessageSink relaysink(const std::shared_ptr<Relay>& relay)
{
    return [relay](const wxString& caption, const wxString& text) {
        if (wxThread::IsMain()) {
            deliver(relay->sink, caption, text);
            return;
        }
        // Own copies, so that the two threads share no string.
        const wxString ownCaption(caption.wc_str());
        const wxString ownText(text.wc_str());
        auto done = std::make_shared<bool>(false);
        wxTheApp->CallAfter([relay, done, ownCaption, ownText] {
            {
                std::lock_guard<std::mutex> lock(relay->mutex);
                if (!relay->open)
                    return;
            }
            deliver(relay->sink, ownCaption, ownText);
            {
                std::lock_guard<std::mutex> lock(relay->mutex);
                *done = true;
            }
            relay->shown.notify_all();
        });
        std::unique_lock<std::mutex> lock(relay->mutex);
        relay->shown.wait(lock, [&] { return *done || !relay->open; });
        if (!*done) // the run was broken off: the message still must not be lost
            stderrsink(ownCaption, ownText);
    };
}

// One run on the worker thread, from the progress window's start to its end.
// The destructor ends it on every way out: it asks the service to stop (a
// run that ended normally has nothing left to stop), lets a waiting worker
// go, waits for it, and puts the window back.
class WorkerRun {
public:
    WorkerRun(wxWindow* parent, const wxString& title, const wxString& text) : ui_(commandui())
    {
        ui_.beginprogress(parent, title, text);
        running = true;
        relay_->sink = currentmessagesink();
    }

    ~WorkerRun()
    {
        observer_.stop();
        {
            std::lock_guard<std::mutex> lock(relay_->mutex);
            relay_->open = false;
        }
        relay_->shown.notify_all();
        if (worker_.joinable())
            worker_.join();
        ui_.endprogress();
        running = false;
    }

    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    bool run(const std::function<bool()>& work)
    {
        // A Cancel before the first byte is passed on as well.
        if (!ui_.updateprogress(0.0))
            observer_.stop();
        worker_ = std::thread([this, &work] {
            // The worker's messages go through the relay to this thread's sink.
            ScopedMessageSink messages(relaysink(relay_));
            ScopedProgress scope(&observer_);
            try {
                result_ = work();
            } catch (...) {
                failure_ = std::current_exception();
            }
            finished_.store(true);
        });

        wxGUIEventLoop loop;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Within a message box's own loop nothing moves until it is closed.
            if (wxEventLoopBase::GetActive() != &loop)
                return;
            if (finished_.load()) {
                loop.ScheduleExit();
                return;
            }
            if (!observer_.stopping() && !ui_.updateprogress(observer_.fraction()))
                observer_.stop();
        });
        timer.Start(tickms);
        loop.Run();
        timer.Stop();

        worker_.join();
        if (failure_)
            std::rethrow_exception(failure_);
        return result_;
    }

private:
    CommandUi& ui_;
    WorkerProgress observer_;
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
    std::thread worker_;
    std::atomic<bool> finished_{false};
    bool result_ = false;
    std::exception_ptr failure_;
};

} // namespace

std::uint64_t longfilesize()
{
    return longfile;
}

std::uint64_t setlongfilesize(std::uint64_t bytes)
{
    return std::exchange(longfile, bytes);
}

bool workrunning()
{
    return running;
}

bool runwork(wxWindow* parent, const wxString& title, const wxString& text, const char* input,
             const std::function<bool()>& work)
{
    if (!islong(input))
        return work();
    WorkerRun run(parent, title, text);
    return run.run(work);
}

bool runlongwork(wxWindow* parent, const wxString& title, const wxString& text, const std::function<bool()>& work)
{
    WorkerRun run(parent, title, text);
    return run.run(work);
}
