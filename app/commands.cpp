// The three working commands of the main window, and the real chooser and
// key dialog behind the CommandUi seam.
#include "app/commands.h"

#include <algorithm>
#include <cstring>

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include "app/frame.h"
#include "app/keydialog.h"
#include "app/longwork.h"
#include "app/strength.h"
#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "files/outputfile.h"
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

bool CommandUi::confirmreplace(const wxString& file)
{
    // No is the default: Enter, pressed out of habit, must not destroy the
    // file that is there.
    return wxMessageBox(file + tr(wxS(" exists. Replace it?")), tr(wxS("Message:")),
                        wxYES_NO | wxNO_DEFAULT | wxCENTRE) == wxYES;
}

int CommandUi::choosefileaction(wxWindow* parent, const wxString& file, const std::vector<wxString>& choices)
{
    if (choices.empty())
        return -1;
    wxArrayString items;
    for (const wxString& choice : choices)
        items.Add(choice);
    wxSingleChoiceDialog dialog(parent, file + wxS("\n") + tr(wxS("What shall be done with this file?")),
                                tr(wxS("Open file")), items);
    // Room for every choice without scrolling; the list's own small default
    // height leaves GTK a scroll bar it cannot fit.
    for (wxWindow* child : dialog.GetChildren())
        if (wxListBox* list = dynamic_cast<wxListBox*>(child))
            list->SetMinSize(wxSize(-1, list->GetCharHeight() * 3 * static_cast<int>(choices.size() + 1) / 2));
    dialog.Fit();
    dialog.SetSelection(0);
    return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
}

namespace {

// Steps of the progress bar; the last is only reached when the window goes.
constexpr int progresssteps = 1000;

} // namespace

CommandUi::~CommandUi()
{
    endprogress();
}

void CommandUi::beginprogress(wxWindow* parent, const wxString& title, const wxString& text)
{
    endprogress();
    progress_ = new wxProgressDialog(title, text, progresssteps, parent,
                                     wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
}

bool CommandUi::updateprogress(double fraction)
{
    if (!progress_)
        return true;
    // Kept below the end: a full bar would turn Cancel into Close.
    const int value = std::clamp(static_cast<int>(fraction * progresssteps), 0, progresssteps - 1);
    return progress_->Update(value);
}

void CommandUi::endprogress()
{
    delete progress_;
    progress_ = nullptr;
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

namespace {

enum class direction { encipher, decipher };

// Whether the output `output` (UTF-8) may be written, asking the user before
// an existing file is replaced. False, after saying why where the user did
// not decide it, when the command must end with nothing written.
bool outputallowed(const std::string& output, bool& replace)
{
    replace = false;
    const wxString name = wxString::FromUTF8(output);
    const OutputProblem problem = outputproblem(output, false);
    if (problem == OutputProblem::exists) {
        replace = commandui().confirmreplace(name);
        return replace;
    }
    if (problem != OutputProblem::none) {
        showmessage(name + wxS(" ") + outputproblemtext(problem), tr(wxS("Message:")));
        return false;
    }
    return true;
}

// One file through a cipher service, after the key dialog: the steps from
// the path buffer on, ending with the command's message. False when no
// further file may follow under the same key question: there is no key, or
// the user cancelled the work.
bool cipherone(wxWindow* parent, direction way, const wxString& chosen)
{
    const bool enciphering = way == direction::encipher;

    // The file, as UTF-8 in the path buffer. Encipherment lengthens the name
    // by "_c3" inside the same buffer, so it must leave room for that.
    char path[pathbuffersize] = {};
    const std::size_t longest = enciphering ? pathbuffersize - 4 : pathbuffersize - 1;
    const wxScopedCharBuffer utf8 = chosen.utf8_str();
    const bool usable = !chosen.empty() && utf8.length() > 0 && utf8.length() <= longest;
    if (usable)
        std::memcpy(path, utf8.data(), utf8.length());

    // A path that was cancelled, cannot be converted or does not fit never
    // reaches the service; neither does an empty key, which the services
    // cannot work with.
    const wxString caption = tr(wxS("Message:"));
    const wxString failed = enciphering ? tr(wxS("error enciphering")) : tr(wxS("error deciphering"));
    if (!usable) {
        showmessage(failed, caption);
        return true;
    }
    const std::int32_t keylen = keylength();
    if (keylen < 1) {
        showmessage(tr(wxS("no key given: enter a key in the key dialog")), caption);
        return false;
    }
    // A new file under a passphrase that does not hold is written only when
    // the user says so; a No ends the command quietly.
    if (enciphering && !passphraseaccepted(parent, keybuffer, static_cast<std::size_t>(keylen)))
        return false;
    // The output is looked at before the service runs: a link, a folder or
    // any other special file is refused, an existing file replaced only
    // when the user says so.
    const std::string input(path);
    if (!enciphering && input.size() < 3) { // no three bytes to drop: the service refuses it
        showmessage(failed, caption);
        return true;
    }
    const std::string output = enciphering ? input + "_c3" : input.substr(0, input.size() - 3);
    CipherOptions options;
    if (!outputallowed(output, options.replace))
        return true;
    // A large file is worked on a worker thread under a progress window;
    // after a Cancel the service has written nothing and the command ends
    // without a word.
    const std::int32_t rounds = feistelrounds;
    CipherOutcome outcome;
    const bool done = runwork(parent, enciphering ? tr(wxS("encipher")) : tr(wxS("decipher")),
                              wxFileName(chosen).GetFullName(), input.c_str(), [&] {
                                  return enciphering ? ciphfile(path, keybuffer, keylen, rounds, mixpasses,
                                                                halfblock, 1, options, &outcome)
                                                     : deciphfile(path, keybuffer, keylen, rounds, mixpasses,
                                                                  halfblock, 1, options, &outcome);
                              });
    if (!done && outcome.cancelled)
        return false;
    if (done)
        showmessage(enciphering ? tr(wxS("enciphered")) : tr(wxS("deciphered")), caption);
    else
        showmessage(failed, caption);
    return true;
}

// The road of both cipher commands: file first (`chosen`, from the chooser
// or from outside), then key, then the service. The key dialog comes up
// whatever the chooser gave; only keybuffer carries its outcome.
void runcipher(wxWindow* parent, direction way, const wxString& chosen)
{
    commandui().askkey(parent);
    cipherone(parent, way, chosen);
}

// The hash command on `chosen`: no key, and the signature file is the result.
void runhash(wxWindow* parent, const wxString& chosen)
{
    if (chosen.empty()) {
        showmessage(tr(wxS("cacelled by user")), tr(wxS("Message:")));
        return;
    }
    // The signature file is replaced as a matter of course, but never through
    // a link or in place of anything but a plain file.
    const wxString sig = chosen + wxS(".sig");
    const wxCharBuffer signame = sig.fn_str();
    const OutputProblem problem = signame.data() ? outputproblem(signame.data(), true) : OutputProblem::unusable;
    if (problem != OutputProblem::none) {
        showmessage(sig + wxS(" ") + outputproblemtext(problem), tr(wxS("Message:")));
        return;
    }
    // hashfile reports every problem itself, and says nothing more after a
    // Cancel.
    const wxCharBuffer input = chosen.fn_str();
    runwork(parent, tr(wxS("hashing zorls")), wxFileName(chosen).GetFullName(), input.data(), [&] {
        hashfile(chosen);
        return true;
    });
}

} // namespace

// One command at a time: while a file service runs under its progress
// window, the menus ask for nothing new.
void quorvelFrame::onencipher(wxCommandEvent&)
{
    if (!workrunning())
        runcipher(this, direction::encipher, choosefile());
}

void quorvelFrame::ondecipher(wxCommandEvent&)
{
    if (!workrunning())
        runcipher(this, direction::decipher, choosefile());
}

void quorvelFrame::onhash(wxCommandEvent&)
{
    if (!workrunning())
        runhash(this, choosefile());
}

void encipherfile(wxWindow* parent, const wxString& path)
{
    runcipher(parent, direction::encipher, path);
}

void decipherfiles(wxWindow* parent, const std::vector<wxString>& paths)
{
    if (paths.empty())
        return;
    commandui().askkey(parent);
    for (const wxString& path : paths)
        if (!cipherone(parent, direction::decipher, path))
            break;
}

void hashfilecommand(wxWindow* parent, const wxString& path)
{
    runhash(parent, path);
}
