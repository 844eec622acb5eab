// The window identifiers of the main window and of the key dialog, all taken
// here in one place so that they are drawn in a fixed order during static
// construction: the main window's six, then the key dialog's four, then
// those of the commands beside the three.
#include "app/frame.h"
#include "app/keydialog.h"

#include <wx/utils.h>

const wxWindowID quorvelFrame::ID_MENUQUIT = wxNewId();
const wxWindowID quorvelFrame::ID_MENUHASH = wxNewId();
const wxWindowID quorvelFrame::ID_MENUENCIPHER = wxNewId();
const wxWindowID quorvelFrame::ID_MENUDECIPHER = wxNewId();
const wxWindowID quorvelFrame::ID_MENUABOUT = wxNewId();
const wxWindowID quorvelFrame::ID_STATUSBAR1 = wxNewId();

const wxWindowID CiDet::ID_STATICTEXT1 = wxNewId();
const wxWindowID CiDet::ID_TEXTCTRL1 = wxNewId();
const wxWindowID CiDet::ID_BUTTON1 = wxNewId();
const wxWindowID CiDet::ID_BUTTON2 = wxNewId();

const wxWindowID quorvelFrame::ID_MENUNEWKEYPAIR = wxNewId();
const wxWindowID quorvelFrame::ID_MENURSAENCIPHER = wxNewId();
const wxWindowID quorvelFrame::ID_MENURSADECIPHER = wxNewId();
const wxWindowID quorvelFrame::ID_MENUSIGN = wxNewId();
const wxWindowID quorvelFrame::ID_MENUVERIFY = wxNewId();
const wxWindowID quorvelFrame::ID_MENUCHECKSIG = wxNewId();
const wxWindowID quorvelFrame::ID_MENUHIDENAME = wxNewId();
const wxWindowID quorvelFrame::ID_MENUREVEALNAME = wxNewId();
