// Long work on the worker thread: which inputs go there, how the worker's
// messages reach the event thread, what an exception does, and the real
// progress window behind the CommandUi seam.
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/thread.h>

#include "app/commands.h"
#include "app/longwork.h"
#include "app/guitest.h"
#include "report/messages.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Stands in for the progress window: records what it was asked.
class WatchingUi : public CommandUi {
public:
    std::vector<std::string> log;
    int updates = 0;

    void beginprogress(wxWindow*, const wxString& title, const wxString& text) override
    {
        log.push_back("begin " + title.utf8_string() + ": " + text.utf8_string());
    }
    bool updateprogress(double) override
    {
        ++updates;
        return true;
    }
    void endprogress() override { log.push_back("end"); }
};

// Inputs of more than 16 bytes take the worker road here.
class LongWorkTest : public testing::Test {
protected:
    void SetUp() override
    {
        previousui = setcommandui(&ui);
        previoussize = setlongfilesize(16);
        ScratchFolder::writeall(dir / "long", std::string(17, 'x'));
    }
    void TearDown() override
    {
        setlongfilesize(previoussize);
        setcommandui(previousui);
        settle();
    }

    ScratchFolder dir;
    WatchingUi ui;
    CommandUi* previousui = nullptr;
    std::uint64_t previoussize = 0;
};

} // namespace

TEST_F(LongWorkTest, TheWorkerWaitsForEachMessageToBeShownOnTheEventThread)
{
    // One log for both threads; the sink takes its time, so a worker that
    // did not wait would get ahead of it.
    std::mutex mutex;
    std::vector<std::string> events;
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what);
    };
    ScopedMessageSink sink([&](const wxString& caption, const wxString& text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        note(std::string(wxThread::IsMain() ? "shown " : "shown off the event thread ") + caption.utf8_string() +
             " " + text.utf8_string());
    });

    bool onworker = false;
    const bool result = runwork(nullptr, wxS("encipher"), wxS("long"), (dir / "long").c_str(), [&] {
        onworker = !wxThread::IsMain();
        note("start");
        shownews(wxS("first"));
        note("between");
        showmessage(wxS("second"), wxS("Message:"));
        note("end");
        return false;
    });

    EXPECT_FALSE(result) << "the work's own result";
    EXPECT_TRUE(onworker);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "shown News: first", "between", "shown Message: second",
                                                "end"}));
    EXPECT_EQ(ui.log, (std::vector<std::string>{"begin encipher: long", "end"}));
    EXPECT_GE(ui.updates, 1);
    EXPECT_FALSE(workrunning());

    // The sink in place before the run is back.
    events.clear();
    shownews(wxS("after"));
    EXPECT_EQ(events, std::vector<std::string>{"shown News: after"});
}

TEST_F(LongWorkTest, SmallMissingAndSpecialInputsStayOnTheCallingThread)
{
    ScratchFolder::writeall(dir / "small", std::string(16, 'x'));
    ::mkdir((dir / "folder").c_str(), 0700);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string small = dir / "small", missing = dir / "missing", folder = dir / "folder",
                      pipe = dir / "pipe";
    for (const char* input : {small.c_str(), missing.c_str(), folder.c_str(), pipe.c_str(),
                              static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(input ? input : "no name");
        bool onmain = false;
        EXPECT_TRUE(runwork(nullptr, wxS("hashing zorls"), wxS("x"), input, [&] {
            onmain = wxThread::IsMain();
            return true;
        }));
        EXPECT_TRUE(onmain);
    }
    EXPECT_TRUE(ui.log.empty()) << "no progress window";
    EXPECT_EQ(ui.updates, 0);
}

TEST_F(LongWorkTest, AnExceptionLeavesRunworkAfterTheWorkerEnded)
{
    RecordingSink sink;
    EXPECT_THROW(runwork(nullptr, wxS("decipher"), wxS("long"), (dir / "long").c_str(),
                         []() -> bool { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"begin decipher: long", "end"}));
    EXPECT_FALSE(workrunning());
    shownews(wxS("still recorded"));
    EXPECT_EQ(sink.messages, newsonly({"still recorded"}));
}

// The real window behind the seam: a progress dialog over the frame with the
// title and text, a Cancel button that makes the next update answer false,
// and the frame usable again once it is gone.
TEST(RealProgressWindow, ShowsTitleAndTextAndItsCancelStopsTheWork)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxS("owner"));
    frame->Show();
    CommandUi real;
    real.beginprogress(frame, wxS("encipher"), wxS("film.mkv"));

    wxProgressDialog* dialog = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxProgressDialog*>(w))
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), wxString("encipher"));
    EXPECT_EQ(dialog->GetMessage(), wxString("film.mkv"));
    EXPECT_EQ(dialog->GetParent(), frame);
    EXPECT_FALSE(frame->IsEnabled()) << "no second command while it is up";

    EXPECT_TRUE(real.updateprogress(0.25));
    EXPECT_EQ(dialog->GetValue(), dialog->GetRange() / 4);
    EXPECT_TRUE(real.updateprogress(1.0)) << "a full bar still offers Cancel";

    auto* cancel = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(real.updateprogress(0.5));
    EXPECT_FALSE(real.updateprogress(0.6)) << "and from then on";

    real.endprogress();
    settle();
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<wxProgressDialog*>(w), nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    frame->Destroy();
    settle();
}
