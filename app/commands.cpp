// The three working commands of the main window, and the real chooser and
// key dialog behind the CommandUi seam.
#include "app/commands.h"

#include <wx/filedlg.h>

#include "app/frame.h"
#include "app/keydialog.h"
#include "report/messages.h"

wxString CommandUi::choosefile()
{
    return wxFileSelector(tr(wxS("Choose a file to open")), wxEmptyString, wxEmptyString, wxEmptyString,
                          wxFileSelectorDefaultWildcardStr, 0, nullptr);
}

void CommandUi::askkey(wxWindow* parent)
{
    CiDet dialog(parent, -1);
    dialog.ShowModal();
}

namespace {

CommandUi realui;
CommandUi* currentui = &realui;

} // namespace

CommandUi& commandui()
{
    return *currentui;
}

CommandUi* setcommandui(CommandUi* ui)
{
    CommandUi* previous = currentui;
    currentui = ui ? ui : &realui;
    return previous;
}

wxString choosefile()
{
    return commandui().choosefile();
}

void quorvelFrame::onhash(wxCommandEvent&)
{
    showmessage(tr(wxS("hashing is not available in this build")), tr(wxS("Message:")));
}

void quorvelFrame::onencipher(wxCommandEvent&)
{
    showmessage(tr(wxS("encipher is not available in this build")), tr(wxS("Message:")));
}

void quorvelFrame::ondecipher(wxCommandEvent&)
{
    showmessage(tr(wxS("decipher is not available in this build")), tr(wxS("Message:")));
}
