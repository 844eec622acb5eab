/*
 * Takes in paths from outside the window, sorts them by kind and hands those it can open to the
 * matching command. FileOpener::open only queues: paths gather in waiting_, and one openwaiting
 * call, scheduled through the event loop, passes them to openbatch until none are left. scheduled_
 * and busy_ keep a second round from starting while one is pending or under way. The commands come
 * from FileActions, which windowfileactions fills for one parent window.
 */
#include "app/openfiles.h"

#include <sys/stat.h>
#include <utility>

#include "app/commands.h"
#include "app/keycommands.h"
#include "app/longwork.h"
#include "files/filekind.h"
#include "report/messages.h"

namespace {

// A file the commands can be started on: a plain file, also behind a link.
bool plainfile(const wxString& path)
{
    // The buffer is named so that it outlives the stat call, which reads its bytes.
    const wxScopedCharBuffer name = path.utf8_str();
    struct stat st;
    return name.length() > 0 && stat(name.data(), &st) == 0 && S_ISREG(st.st_mode);
}

// One message for all the files that are left alone for the same reason.
void tell(const std::vector<wxString>& files, const wxString& why)
{
    if (files.empty())
        return;
    wxString text = why;
    for (const wxString& file : files)
        text << wxS("\n") << file;
    showmessage(text, tr(wxS("Message:")));
}

} // namespace

// The lambdas keep the bare parent pointer, so the actions must not be called after that window is
// gone.
FileActions windowfileactions(wxWindow* parent)
{
    FileActions actions;
    actions.decipher = [parent](const std::vector<wxString>& paths) { decipherfiles(parent, paths); };
    actions.rsadecipher = [parent](const wxString& path) { rsadecipherfile(parent, path); };
    actions.checksignature = [parent](const wxString& path) { checksignature(parent, path); };
    actions.verifysignature = [parent](const wxString& path) { verifysignature(parent, path); };
    actions.choices = {
        {tr(wxS("encipher")), [parent](const wxString& path) { encipherfile(parent, path); }},
        {tr(wxS("hashing zorls")), [parent](const wxString& path) { hashfilecommand(parent, path); }},
        {tr(wxS("Encipher for a key holder...")), [parent](const wxString& path) { rsaencipherfile(parent, path); }},
        {tr(wxS("Sign...")), [parent](const wxString& path) { signfile(parent, path); }},
    };
    return actions;
}

FileOpener::FileOpener(wxWindow* window, FileActions actions) : actions(std::move(actions)), window_(window) {}

void FileOpener::open(const std::vector<wxString>& paths)
{
    if (paths.empty())
        return;
    // Queued before the flags are tested: a running openwaiting finds the new paths in its loop,
    // and a scheduled one finds them when it starts.
    waiting_.insert(waiting_.end(), paths.begin(), paths.end());
    // Files that come while others are being opened wait for them.
    if (busy_ || scheduled_)
        return;
    scheduled_ = true;
    // The queued call holds this, so the opener has to be alive when the event loop reaches it.
    window_->CallAfter([this] { openwaiting(); });
}

void FileOpener::openwaiting()
{
    scheduled_ = false;
    if (busy_ || waiting_.empty())
        return;
    // A menu command's service is at work on its thread: the window's
    // commands do not run beside it.
    if (workrunning()) {
        // The exchange empties waiting_, so refused files do not come back with the next drop.
        tell(std::exchange(waiting_, {}), tr(wxS("Not opened, the window is at work on another file:")));
        return;
    }
    busy_ = true;
    // Clears busy_ on every way out, an exception included; if it stayed set, open would queue
    // paths that nobody opens.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{busy_};
    // Each batch is moved out first, because a command's dialog can run the event loop and let
    // open append to waiting_ during the batch. The loop then takes those paths as the next batch.
    while (!waiting_.empty())
        openbatch(std::exchange(waiting_, {}));
}

void FileOpener::openbatch(const std::vector<wxString>& paths)
{
    // First what is left alone, one message for each reason; then the rest
    // in their order, the enciphered files together at the place of the
    // first of them, under one key question.
    std::vector<wxString> nofile, keys, notyet, enciphered;
    std::vector<std::pair<FileKind, wxString>> work;
    for (const wxString& path : paths) {
        if (!plainfile(path)) {
            nofile.push_back(path);
            continue;
        }
        const FileKind kind = filekind(path.utf8_string());
        bool can = false;
        switch (kind) {
        case FileKind::enciphered: can = bool(actions.decipher); break;
        case FileKind::hybrid: can = bool(actions.rsadecipher); break;
        case FileKind::signature: can = bool(actions.checksignature); break;
        case FileKind::rsasignature: can = bool(actions.verifysignature); break;
        case FileKind::other: can = !actions.choices.empty(); break;
        case FileKind::publickey:
        // This continue belongs to the for loop: key files skip the test of can and never enter
        // work.
        case FileKind::keyset: keys.push_back(path); continue;
        }
        if (!can) {
            notyet.push_back(path);
            continue;
        }
        // With enciphered files E1 and E2 around a signature S, given as E1, S, E2, work becomes
        // E1, S and enciphered becomes E1, E2. Both are then deciphered in one call, before S.
        if (kind == FileKind::enciphered) {
            enciphered.push_back(path);
            if (enciphered.size() > 1)
                continue;
        }
        work.emplace_back(kind, path);
    }
    tell(nofile, tr(wxS("Not opened, no such file or not a plain file:")));
    tell(keys, tr(wxS("Not opened, a key file is chosen where a command asks for a key:")));
    tell(notyet, tr(wxS("Not opened, the window cannot open files of this kind yet:")));

    for (const auto& [kind, path] : work) {
        switch (kind) {
        // Gets the whole list, not path, which is only the first of them.
        case FileKind::enciphered: actions.decipher(enciphered); break;
        case FileKind::hybrid: actions.rsadecipher(path); break;
        case FileKind::signature: actions.checksignature(path); break;
        case FileKind::rsasignature: actions.verifysignature(path); break;
        case FileKind::other: {
            std::vector<wxString> labels;
            for (const FileActions::Choice& choice : actions.choices)
                labels.push_back(choice.label);
            // The answer is an index into labels, which has the same order as choices. A negative
            // or too large one runs nothing.
            const int chosen = commandui().choosefileaction(window_, path, labels);
            if (chosen >= 0 && static_cast<std::size_t>(chosen) < actions.choices.size())
                actions.choices[static_cast<std::size_t>(chosen)].run(path);
            break;
        }
        case FileKind::publickey:
        case FileKind::keyset: break;
        }
    }
}

// open only queues, so the drop ends before any command starts.
bool FileDrop::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    opener_.open(std::vector<wxString>(names.begin(), names.end()));
    return true;
}
