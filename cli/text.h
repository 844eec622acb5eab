// quorvel-cli's own texts in the user's language, in the std::string (UTF-8)
// the rest of the program works with. Every text is written where it is used
// as tr(wxS("...")), so that po/extract finds it, and only then are the
// names, numbers and reasons put into it: the catalogue holds whole
// sentences, and a translation may put those pieces where its language
// wants them.
#pragma once

#include <initializer_list>
#include <string>

#include <wx/string.h>

#include "report/messages.h"

// `translated` (a text that came through tr) with each "%s" replaced by the
// next of `args` and each "%N$s" by the Nth, "%%" by "%". Nothing else in it
// changes, and nothing in an argument is read as a placeholder.
std::string fill(const wxString& translated, std::initializer_list<std::string> args = {});

// The system's reason for `errnum` (as strerror) in the language of the
// user's messages, without touching the C library's locale, which keeps the
// program's numbers and names as they are in every language.
std::string systemerror(int errnum);
