// The fixture of the tests that drive the real main window's commands: the
// frame, a stand-in `User` behind the command seam, every message recorded,
// and the key dialog's buffer empty before and after each test.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/weakref.h>

#include "app/commands.h"
#include "app/frame.h"
#include "app/guitest.h"
#include "app/keydialog.h"
#include "support/recording_sink.h"

// The key dialog as a user answers it: `key` typed, then OK.
inline void typekey(wxWindow* parent, const std::string& key)
{
    CiDet dialog(parent, -1);
    dialog.Show();
    dialog.keyfield->ChangeValue(wxString::FromUTF8(key));
    click(dialog.okbutton);
}

template <class User>
class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(keybuffer, 0, keybuffersize);
        previous = setcommandui(&user);
        frame = new quorvelFrame(nullptr, -1);
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        settle();
        setcommandui(previous);
        std::memset(keybuffer, 0, keybuffersize);
    }

    // The menu command `id`, as a click on its item sends it.
    void run(wxWindowID id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    User user;
    RecordingSink sink;
    CommandUi* previous = nullptr;
    wxWeakRef<quorvelFrame> frame;
};
