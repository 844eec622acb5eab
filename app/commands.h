// What the window's commands ask of the user, behind one small interface, so
// that the whole command road (choose a file, get the key, run the file
// service, report) can be driven without anyone at the screen.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

class wxProgressDialog;
class SecretBytes;

// What the new key pair dialog asks for.
struct NewKeyRequest {
    wxString id;
    wxString name;
    std::uint32_t bits = 0;
};

// The answers to the question about a weak passphrase.
enum class WeakPassphraseAnswer { use, refuse, generate };

class CommandUi {
public:
    CommandUi() = default;
    CommandUi(const CommandUi&) = delete;
    CommandUi& operator=(const CommandUi&) = delete;
    virtual ~CommandUi();

    // The file to work on: the toolkit's open-file chooser, all files shown,
    // no parent. An empty text when the user cancels.
    virtual wxString choosefile();

    // The key dialog, modal over `parent`; what the user confirms ends up in
    // keybuffer, an Abort or a closed dialog leaves keybuffer alone.
    virtual void askkey(wxWindow* parent);

    // Asks "FILE exists. Replace it?" with Yes and No, No the default; true
    // for Yes.
    virtual bool confirmreplace(const wxString& file);

    // What to do with `file`, a file from outside the window: a small modal
    // dialog over `parent` that lists `choices` (at least one), the first
    // one chosen at the start. The index of the choice, or -1 when the user
    // cancels.
    virtual int choosefileaction(wxWindow* parent, const wxString& file, const std::vector<wxString>& choices);

    // The progress window of a file service that runs on a worker thread:
    // `title` and `text` over a bar and a Cancel button, shown over `parent`,
    // which it disables while it is up (the event loop keeps running, so the
    // main window repaints). Called on the event thread only: begin once,
    // update any number of times, end.
    virtual void beginprogress(wxWindow* parent, const wxString& title, const wxString& text);

    // Moves the bar to `fraction` (0 to 1) of the work; false once the user
    // pressed Cancel (and from then on).
    virtual bool updateprogress(double fraction);

    // Takes the progress window away.
    virtual void endprogress();

    // ---- the Keys menu's commands and the other commands beside the three
    // (app/keycommands.h); the real ones are in app/keydialogs.cpp ----

    // An existing file to work on: an open-file chooser over `parent` with
    // `message`, showing the files that `wildcard` (the toolkit's form,
    // "Keys (*.r_exp)|*.r_exp|...") lets through. Empty when cancelled.
    virtual wxString chooseinput(wxWindow* parent, const wxString& message, const wxString& wildcard);

    // An existing folder, chosen over `parent`; empty when cancelled.
    virtual wxString choosefolder(wxWindow* parent, const wxString& message);

    // The id, name and bits of a new key pair; false when cancelled.
    virtual bool asknewkey(wxWindow* parent, NewKeyRequest& request);

    // A passphrase that protects something new, asked twice under `prompt`:
    // true with both answers alike, not empty and at most 199 bytes of UTF-8
    // in `passphrase`; false when cancelled. Never shown in clear.
    virtual bool asknewpassphrase(wxWindow* parent, const wxString& prompt, SecretBytes& passphrase);

    // The passphrase of something that exists (a key set, a hidden name),
    // asked once; the same rules.
    virtual bool askpassphrase(wxWindow* parent, const wxString& prompt, SecretBytes& passphrase);

    // ---- passphrases that make something new (app/strength.h); the real
    // dialogs are in app/strength.cpp ----

    // Asks over `parent` "This passphrase could be guessed in about TIME.
    // Use it anyway?" with Yes, No and Generate..., No the default (Enter and
    // Escape answer No).
    virtual WeakPassphraseAnswer confirmweakpassphrase(wxWindow* parent, const wxString& time);

    // Shows `passphrase`, drawn at random, for the user to copy, with
    // `strength` (how long it holds) beside it; modal over `parent`.
    virtual void showgeneratedpassphrase(wxWindow* parent, const wxString& passphrase, const wxString& strength);

private:
    wxProgressDialog* progress_ = nullptr; // the real window while it is up
};

// The interface the commands use now.
CommandUi& commandui();

// Puts `ui` in place (nullptr: the real chooser and dialog) and gives back
// the one in place before; the caller keeps ownership.
CommandUi* setcommandui(CommandUi* ui);

// The file chooser shared by the three working commands.
wxString choosefile();

// The working commands on a file that was not chosen in the chooser (one
// dropped on the window or named on the command line): the same steps,
// dialogs and messages as the menu's, without the chooser.
void encipherfile(wxWindow* parent, const wxString& path);
void hashfilecommand(wxWindow* parent, const wxString& path);

// Deciphers each of `paths` in turn, with one key dialog for all of them,
// each file ending with its own message. No key, or a Cancel in the progress
// window, ends the command before the next file.
void decipherfiles(wxWindow* parent, const std::vector<wxString>& paths);
