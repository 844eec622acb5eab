// The main() of the window's test programs: the toolkit is started with a
// plain application object (no main window of its own, no event loop), then
// the tests run, then the toolkit is shut down. The tests build the real
// frame and dialog and drive them by sending events; nothing ever waits for
// a person, since every message goes to a RecordingSink.
#pragma once

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>
#include <wx/window.h>

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Lets the toolkit finish pending work: queued events and the deletion of
// windows that were closed.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Presses `button` as a click would: its handler runs at once.
inline void click(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: these tests need a display (run them under xvfb-run)\n");
        return 1;
    }
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        status = RUN_ALL_TESTS();
        settle();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}
