// The window's commands beside the three: the Keys menu's (a new key pair,
// files enciphered for a key holder and deciphered with one's key set,
// signatures made and verified) and, in the second menu, checking a
// signature file and hiding a file's name or giving it back.
//
// Each runs the very service quorvel-cli runs for it, with its rules: the
// same output names and formats, the same refusal of keys that protect
// nothing, the replace question before an existing output is written, the
// progress window with Cancel on long work, and one message at the end that
// names the output or says what went wrong and why (a Cancel or a No ends a
// command quietly). Choosers and dialogs go through CommandUi.
//
// A `path`, when given, is the file to work on: its chooser is not shown
// (files handed over from outside). None of them starts while a file service
// runs under its progress window.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

// Id, name and bits, the folder, the passphrase twice; then ID.r_exp and
// ID.r_key_c3 in that folder.
void newkeypair(wxWindow* parent);

// A key (a public key file or a key set), then the file: FILE_rsa.
void rsaencipherfile(wxWindow* parent, const wxString& path = {});

// A FILE_rsa, then one's key set: FILE_p.
void rsadecipherfile(wxWindow* parent, const wxString& path = {});

// The file, then one's key set: FILE.rsg.
void signfile(wxWindow* parent, const wxString& path = {});

// A FILE.rsg, then the signer's key: whether it is FILE's signature.
void verifysignature(wxWindow* parent, const wxString& rsgpath = {});

// A FILE.sig of the hash command: whether FILE is as it was.
void checksignature(wxWindow* parent, const wxString& sigpath = {});

// The file, then a passphrase (twice): the file renamed to its hidden name.
void hidefilename(wxWindow* parent, const wxString& path = {});

// A hidden file, then its passphrase: the file under its name again.
void revealfilename(wxWindow* parent, const wxString& path = {});
