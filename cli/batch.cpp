#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli/commands.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "cli/options.h"
#include "cli/text.h"

namespace {

// What one file's work said, in order: each piece for standard output or
// standard error.
struct Said {
    bool error;
    std::string text;
};

// Null means print at once, which is the state of the calling thread while it prints. A worker
// points it at its slot's list for the length of one file, so concurrent files never mix their
// text.
thread_local std::vector<Said>* keeping = nullptr;

// Within the work of a grouped batch: where whensynced leaves its part.
thread_local std::function<void(int)>* deferring = nullptr;

void say(bool error, const std::string& text)
{
    if (keeping) {
        keeping->push_back({error, text});
        return;
    }
    std::FILE* stream = error ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// One file's state, shared between its worker and the printing thread.
struct Slot {
    std::vector<Said> said;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::function<void(int)> synced; // its whensynced part, until it ran
};

// The bounds of a run of files whose folders are synced together: beyond
// them the results waiting to be printed would gain little from waiting
// longer.
constexpr std::size_t groupfiles = 64;
constexpr auto groupwait = std::chrono::milliseconds(100);
constexpr std::uint64_t groupsize = 1 << 20;

// Hands the services' progress of one file to its slot.
class SlotProgress : public ProgressObserver {
public:
    explicit SlotProgress(Slot& slot) : slot_(slot) {}
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        slot_.total.store(total, std::memory_order_relaxed);
        slot_.done.store(std::min(done, total), std::memory_order_relaxed);
        return true;
    }

private:
    Slot& slot_;
};

// A name as it can stand on one line of a terminal: control characters
// become '?', and a long one keeps its end.
std::string shownname(const std::string& name, std::size_t room)
{
    std::string out;
    for (const char c : name)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    // Counts bytes, and room must be at least 3 or the subtraction wraps. With room 40, a name of
    // 50 bytes becomes "..." and its last 37 bytes.
    if (out.size() > room)
        out = "..." + out.substr(out.size() - (room - 3));
    return out;
}

std::string duration(double seconds)
{
    // Rounded to the nearest second before it is split, so 59.6 gives "1:00" and not "0:60"; 3725
    // gives "1:02:05".
    const auto s = static_cast<long long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

// The line on standard error that both the progress line and the status
// line draw over and over.
void drawline(const std::string& text)
{
    // The return goes back over the previous text and the escape sequence clears what a longer one
    // left behind. With no newline, the next draw lands on the same line.
    std::fputs(("\rquorvel-cli: " + text + "\033[K").c_str(), stderr);
    std::fflush(stderr);
}

void eraseline()
{
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// The progress line on standard error.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

    void draw(const std::vector<BatchFile>& files, const std::vector<std::unique_ptr<Slot>>& slots)
    {
        if (!enabled_)
            return;
        std::uint64_t done = 0, total = 0;
        std::size_t active = 0, finished = 0, current = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Slot& s = *slots[i];
            const std::uint64_t t = s.total.load(std::memory_order_relaxed);
            const std::uint64_t expected = t > 0 ? t : files[i].size;
            total += expected;
            if (s.finished.load(std::memory_order_acquire)) {
                done += expected;
                ++finished;
            } else if (s.started.load(std::memory_order_relaxed)) {
                done += std::min(s.done.load(std::memory_order_relaxed), expected);
                ++active;
                current = i;
            }
        }
        if (active == 0)
            return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
        const int percent = total > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)) : 0;
        // The numbers as the C library prints them in every language.
        char speed[32];
        std::snprintf(speed, sizeof speed, "%.1f", rate / 1e6);
        const std::string figures =
            rate > 0 && done > 0
                ? fill(tr(wxS("%s%% %s MB/s %s left")),
                       {std::to_string(percent), speed, duration(static_cast<double>(total - done) / rate)})
                : std::to_string(percent) + "%";
        const std::string what =
            slots.size() == 1
                ? shownname(files[current].name, 40)
                : fill(tr(wxS("%s of %s files")), {std::to_string(finished), std::to_string(slots.size())});
        drawline(what + ": " + figures);
        shown_ = true;
    }

    bool shown() const { return shown_; }

    void erase()
    {
        if (!shown_)
            return;
        eraseline();
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

void clioutput(const std::string& text)
{
    say(false, text);
}

void clierrortext(const std::string& text)
{
    // One message, one line: a line end that came in with a name that was
    // not escaped cannot start a line that passes for a message of its own.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size())
            line += "\\n";
        else
            line += text[i];
    }
    say(true, line);
}

std::string foldmessage(const wxString& text)
{
    const std::string in = text.utf8_string();
    std::string out;
    bool blank = false, lineend = false;
    for (const char c : in) {
        if (c == '\n' || c == '\r') {
            lineend = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // Separators are written only when another character follows, which drops them at both
        // ends, and a line break outweighs blanks around it. "ERROR\nblocklen must be even!!!\n
        // truncating!!" becomes "ERROR; blocklen must be even!!!; truncating!!".
        if (!out.empty() && lineend)
            out += out.back() == ':' || out.back() == ',' || out.back() == ';' ? " " : "; ";
        else if (!out.empty() && blank)
            out += ' ';
        blank = lineend = false;
        out += c;
    }
    return out;
}

namespace {

std::atomic<bool> smallfilewarning{false};

// The digest of a file of one block warns that it was padded: true of every
// short file and no fault, so in a script's log it would only be noise.
bool shown(const wxString& text)
{
    static const wxString padded = wxS("warning!!\n File is too small!!\npatching necessary");
    return smallfilewarning || (text != padded && text != tr(padded));
}

} // namespace

void showsmallfilewarning(bool show)
{
    smallfilewarning = show;
}

void clisink(const wxString&, const wxString& text)
{
    if (shown(text))
        clierror(foldmessage(text));
}

ScopedMessageSink messagesfor(const std::string& name)
{
    return ScopedMessageSink([name](const wxString&, const wxString& text) {
        if (shown(text))
            clierror(escapedname(name) + ": " + foldmessage(text));
    });
}

FileMessages::FileMessages(const std::string& name)
    : name_(escapedname(name)), sink_([this](const wxString&, const wxString& text) {
          if (!shown(text))
              return;
          release();
          held_ = foldmessage(text);
          holding_ = said_ = true;
      })
{
}

void FileMessages::release()
{
    if (holding_)
        clierror(name_ + ": " + held_);
    holding_ = false;
}

void FileMessages::replace(const std::string& own)
{
    holding_ = false;
    clierror(name_ + ": " + own);
}

void FileMessages::fail(const std::string& own, const std::string& extra)
{
    // Also taken when the library's message was already released, since there is nothing left to
    // extend.
    if (!holding_) {
        clierror(name_ + ": " + own);
        return;
    }
    if (!extra.empty())
        held_ += " (" + extra + ")";
    release();
}

void whensynced(std::function<void(int error)> then)
{
    if (deferring)
        *deferring = std::move(then);
    else
        then(0);
}

void runbatch(const std::vector<BatchFile>& files, int jobs, bool progress,
              const std::function<void(std::size_t)>& work, bool grouped)
{
    const std::size_t count = files.size();
    std::vector<std::unique_ptr<Slot>> slots;
    for (std::size_t i = 0; i < count; ++i)
        slots.push_back(std::make_unique<Slot>());
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};

    const auto finish = [&](Slot& slot) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            slot.finished.store(true, std::memory_order_release);
        }
        changed.notify_one();
    };

    const auto worker = [&] {
        std::optional<OutputGroup> group;
        if (grouped)
            group.emplace();
        std::vector<std::size_t> held; // worked on, waiting for the group's sync
        std::chrono::steady_clock::time_point since;
        const auto flush = [&] {
            const std::vector<OutputGroup::Failure> failures = group->flush();
            for (const std::size_t i : held) {
                Slot& slot = *slots[i];
                if (slot.synced) {
                    const auto failed = std::find_if(failures.begin(), failures.end(),
                                                     [&](const OutputGroup::Failure& f) { return f.owner == i; });
                    keeping = &slot.said;
                    slot.synced(failed == failures.end() ? 0 : failed->error);
                    keeping = nullptr;
                    slot.synced = nullptr;
                }
                finish(slot);
            }
            held.clear();
            group->flush(); // what those parts handed over (removed sources' folders)
        };
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            if (!held.empty() && (held.size() >= groupfiles || std::chrono::steady_clock::now() - since >= groupwait ||
                                  files[i].size >= groupsize))
                flush();
            Slot& slot = *slots[i];
            slot.started.store(true, std::memory_order_relaxed);
            {
                keeping = &slot.said;
                deferring = grouped ? &slot.synced : nullptr;
                if (group)
                    group->owner(i);
                SlotProgress observer(slot);
                const ScopedProgress observing(&observer);
                work(i);
                if (group)
                    group->owner(OutputGroup::nobody);
                deferring = nullptr;
                keeping = nullptr;
            }
            if (!group) {
                finish(slot);
                continue;
            }
            if (held.empty())
                since = std::chrono::steady_clock::now();
            held.push_back(i);
        }
        if (group)
            flush();
    };

    const bool drawing = progress && isatty(STDERR_FILENO) == 1;
    ProgressLine line(drawing);
    // One file with no line to draw beside it needs no thread of its own:
    // what it says comes out the same once it is done, and starting a
    // thread would cost a short run more than its work.
    const auto want = count == 1 && !drawing ? 0 : static_cast<std::size_t>(std::max(1, jobs));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::min(want, count); ++t) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break; // those that started will do
        }
    }
    if (threads.empty()) // no thread at all: one after the other, right here
        worker();

    for (std::size_t printed = 0; printed < count;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Soon at first, so that even a short run shows where it is.
            changed.wait_for(lock, std::chrono::milliseconds(line.shown() ? 100 : 10),
                             [&] { return slots[printed]->finished.load(std::memory_order_acquire); });
        }
        bool erased = false;
        while (printed < count && slots[printed]->finished.load(std::memory_order_acquire)) {
            if (!erased) {
                line.erase();
                erased = true;
            }
            for (const Said& s : slots[printed]->said)
                say(s.error, s.text);
            slots[printed]->said.clear();
            ++printed;
        }
        if (printed < count)
            line.draw(files, slots);
    }
    line.erase();
    for (std::thread& t : threads)
        t.join();
}

StatusLine::StatusLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO) == 1) {}

void StatusLine::show(const std::string& text)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Text arriving too soon is dropped, not queued. After an erase the next text is drawn without
    // waiting.
    if (shown_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    drawline(shownname(text, 72));
    shown_ = true;
}

void StatusLine::erase()
{
    if (!shown_)
        return;
    eraseline();
    shown_ = false;
}
