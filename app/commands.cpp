// The three working commands of the main window, and the real chooser and
// key dialog behind the CommandUi seam.
#include "app/commands.h"

#include <algorithm>
#include <cstring>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include "app/frame.h"
#include "app/keydialog.h"
#include "app/longwork.h"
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

// The road of both cipher commands: file first, then key, then the service.
void runcipher(wxWindow* parent, direction way)
{
    const bool enciphering = way == direction::encipher;

    // 1, 2: the file, as UTF-8 in the path buffer. Encipherment lengthens the
    // name by "_c3" inside the same buffer, so it must leave room for that.
    const wxString chosen = choosefile();
    char path[pathbuffersize] = {};
    const std::size_t longest = enciphering ? pathbuffersize - 4 : pathbuffersize - 1;
    const wxScopedCharBuffer utf8 = chosen.utf8_str();
    const bool usable = !chosen.empty() && utf8.length() > 0 && utf8.length() <= longest;
    if (usable)
        std::memcpy(path, utf8.data(), utf8.length());

    // 3: the key dialog comes up whatever the chooser gave; only keybuffer
    // carries its outcome.
    commandui().askkey(parent);

    // 4, 5: a path that was cancelled, cannot be converted or does not fit
    // never reaches the service; neither does an empty key, which the
    // services cannot work with.
    const wxString caption = tr(wxS("Message:"));
    const wxString failed = enciphering ? tr(wxS("error enciphering")) : tr(wxS("error deciphering"));
    if (!usable) {
        showmessage(failed, caption);
        return;
    }
    const std::int32_t keylen = keylength();
    if (keylen < 1) {
        showmessage(tr(wxS("no key given: enter a key in the key dialog")), caption);
        return;
    }
    // The output is looked at before the service runs: a link, a folder or
    // any other special file is refused, an existing file replaced only
    // when the user says so.
    const std::string input(path);
    if (!enciphering && input.size() < 3) { // no three bytes to drop: the service refuses it
        showmessage(failed, caption);
        return;
    }
    const std::string output = enciphering ? input + "_c3" : input.substr(0, input.size() - 3);
    CipherOptions options;
    if (!outputallowed(output, options.replace))
        return;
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
        return;
    if (done)
        showmessage(enciphering ? tr(wxS("enciphered")) : tr(wxS("deciphered")), caption);
    else
        showmessage(failed, caption);
}

} // namespace

// One command at a time: while a file service runs under its progress
// window, the menus ask for nothing new.
void quorvelFrame::onencipher(wxCommandEvent&)
{
    if (!workrunning())
        runcipher(this, direction::encipher);
}

void quorvelFrame::ondecipher(wxCommandEvent&)
{
    if (!workrunning())
        runcipher(this, direction::decipher);
}

void quorvelFrame::onhash(wxCommandEvent&)
{
    if (workrunning())
        return;
    const wxString chosen = choosefile();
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
    // The signature file is the result; hashfile reports every problem
    // itself, and says nothing more after a Cancel.
    const wxCharBuffer input = chosen.fn_str();
    runwork(this, tr(wxS("hashing zorls")), wxFileName(chosen).GetFullName(), input.data(), [&] {
        hashfile(chosen);
        return true;
    });
}
