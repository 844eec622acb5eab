// Several files of one command at once: the work of each file runs on one of
// up to `jobs` threads, and everything it says (clioutput, clierror, the
// library's messages through messagesfor) is kept and printed in the order
// of the files on the command line, as if they had been done one by one.
//
// While files are at work and standard error is a terminal, one line there
// shows the progress (of the file, or of all of them together): percent,
// speed and time left, at most ten times a second, and it is erased before
// any result line is printed, so the results stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/messages.h"

struct BatchFile {
    std::string name;        // for the progress line
    std::uint64_t size = 0;  // its expected amount of work, in bytes (0: unknown)
};

// Runs work(i) for every file on up to `jobs` threads (at least one) and
// prints what each said in the order of `files`. `progress`: show the line
// when standard error is a terminal.
//
// `grouped`: the outputs that the work commits on one thread have their
// folders synced together, for a run of files at a time (OutputGroup,
// files/outputfile.h): a file is done, and what it said is printed, only
// after that sync; what it does once its outputs are lasting, or learns that
// they are not, it leaves to whensynced. A run ends after 64 files, or when
// its first file has waited 100 ms, or before a file of 1 MiB or more (that
// takes longer than a sync).
void runbatch(const std::vector<BatchFile>& files, int jobs, bool progress,
              const std::function<void(std::size_t)>& work, bool grouped = false);

// The end of a file's work that waits for its outputs to be lasting. In a
// grouped runbatch `then` runs once the folders of the file's outputs were
// synced, with 0, or with the system's reason why one could not be (the
// outputs stand whole under their names, but may not survive a crash); what
// it says is printed at the file's place, after what the work said. Called
// elsewhere, every output synced its own folder already: `then(0)` at once.
void whensynced(std::function<void(int error)> then);

// Writes `text` to standard output, or keeps it for its file's turn when
// called from a file's work.
void clioutput(const std::string& text);

// Writes `text` as it is to standard error, or keeps it likewise.
void clierrortext(const std::string& text);

// A message of the library as one line: its line breaks folded into "; "
// (into a blank after a colon), runs of blanks squeezed, blanks at both ends
// dropped. Its caption is not shown: on a terminal it says nothing.
std::string foldmessage(const wxString& text);

// Whether the library's warning that a small file's digest was padded is
// shown (with -v); without it every sink below drops that one message.
void showsmallfilewarning(bool show);

// The process-wide sink: "quorvel-cli: TEXT" on standard error.
void clisink(const wxString& caption, const wxString& text);

// While one file is worked on, the library's messages name that file: with
// several files on the command line a bare message could belong to any.
// "quorvel-cli: NAME: TEXT", folded. Installed on the calling thread only.
ScopedMessageSink messagesfor(const std::string& name);

// The same for a service call after which the command may have more to say
// about a failure: the library's last message is held back, so that the
// command's explanation joins it on its line instead of repeating the event
// on a second one.
class FileMessages {
public:
    explicit FileMessages(const std::string& name);
    ~FileMessages() { release(); }
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

    // Whether the library said anything.
    bool said() const { return said_; }

    // The failure: the message held back with " (extra)" added (as it is
    // when `extra` is empty), or "NAME: own" when the library said nothing.
    void fail(const std::string& own, const std::string& extra);

    // The failure when the command knows the event better than the library
    // put it: "NAME: own" in place of the message held back.
    void replace(const std::string& own);

    // Shows the message held back, as it is.
    void release();

private:
    std::string name_;
    std::string held_;
    bool holding_ = false;
    bool said_ = false;
    ScopedMessageSink sink_;
};

// One line on standard error saying where a long piece of work without a
// file to count (a key search, say) stands, drawn like the progress line:
// "quorvel-cli: TEXT", only when standard error is a terminal and at most
// ten times a second, and erased before anything else is printed (call
// erase; the destructor does it too).
class StatusLine {
public:
    explicit StatusLine(bool enabled);
    ~StatusLine() { erase(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void show(const std::string& text);
    void erase();

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};
