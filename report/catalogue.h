// The message catalogues behind `tr`: quorvel's own ("quorvel") and the
// toolkit's ("wxstd", for the texts of its stock dialogs), for the user's
// language.
//
// The language is chosen as gettext chooses it: the locale of messages is the
// first of LC_ALL, LC_MESSAGES and LANG that is set; when it is C or POSIX
// (or nothing is set) every text stays as written and LANGUAGE is ignored;
// otherwise LANGUAGE, when set, lists the wanted languages in order, and the
// locale's own language is wanted alone when it is not. English ends the list:
// the texts are written in it, so no catalogue after it is ever needed, and
// an English user's program opens no catalogue at all.
//
// Only the folders of the wanted languages are looked at, each once:
//   PROGRAMFOLDER/../share/locale/LANG/LC_MESSAGES/DOMAIN.mo   installed
//   PROGRAMFOLDER/locale/LANG/LC_MESSAGES/DOMAIN.mo            build folder
//   the toolkit's own locale folder (/usr/share/locale)        wxstd
// so that an installation anywhere (the package under /usr, a copy unpacked
// into a scratch folder) and a build folder work alike. Folders given to
// addcataloguefolder are looked at first.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>

// A locale for `language` (the user's own by default) with quorvel's
// catalogue added. When no catalogue for that language is installed, every
// text stays exactly as written. It becomes the current locale for as long as
// it lives, and sets the C library's locale as well. Problems setting the C
// library's locale are not reported: the program works the same without one.
std::unique_ptr<wxLocale> makelocale(int language = wxLANGUAGE_DEFAULT);

// The same translations for the user's language, with the C library's locale
// left as it was: for a program whose reading and printing of names and
// numbers must not change with the user's language. Null when the user's
// language needs no catalogue (C, POSIX, English): `tr` then gives every
// text as written.
std::unique_ptr<wxLocale> maketranslations();

// The folder that holds the running program, as the kernel names it (links
// resolved); empty when it cannot be told. Other files that ship with the
// programs are found from it the same way as the catalogues.
std::string programfolder();

// A folder laid out like PREFIX/share/locale, looked at before all others by
// every later makelocale and maketranslations.
void addcataloguefolder(const wxString& folder);

// The environment variables that choose the language of messages, as read
// (empty for a variable that is not set).
struct LocaleVariables {
    std::string language; // LANGUAGE
    std::string all;      // LC_ALL
    std::string messages; // LC_MESSAGES
    std::string lang;     // LANG
};
LocaleVariables localevariables();

// The names of the language folders to look in, most wanted first: for each
// wanted language LANG_TERRITORY.CODESET@MODIFIER the folders
// LANG_TERRITORY@MODIFIER, LANG@MODIFIER, LANG_TERRITORY and LANG, in
// gettext's order (no catalogue folder carries a codeset). Empty when every
// text stays as written.
std::vector<std::string> cataloguelanguages(const LocaleVariables& variables);

// How many catalogue files this process has tried to open so far: a test can
// tell from it that a program looked for no catalogue at all.
std::size_t cataloguelookups();
