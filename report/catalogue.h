// The message catalogues behind `tr`: quorvel's own ("quorvel") and the
// toolkit's ("wxstd", for the texts of its stock dialogs), for the user's
// language.
//
// Both programs find quorvel's catalogues from where the running program
// lies, so that an installation anywhere (the package under /usr, a copy
// unpacked into a scratch folder) and a build folder work alike:
//   PROGRAMFOLDER/../share/locale/LANG/LC_MESSAGES/quorvel.mo   installed
//   PROGRAMFOLDER/locale/LANG/LC_MESSAGES/quorvel.mo            build folder
// Folders added with wxFileTranslationsLoader::AddCatalogLookupPathPrefix
// before the first call are searched first.
#pragma once

#include <memory>
#include <string>

#include <wx/intl.h>

// A locale for `language` (the user's own by default) with quorvel's
// catalogue added. When no catalogue for that language is installed, every
// text stays exactly as written. It becomes the current locale for as long as
// it lives, and sets the C library's locale as well. Problems setting the C
// library's locale are not reported: the program works the same without one.
std::unique_ptr<wxLocale> makelocale(int language = wxLANGUAGE_DEFAULT);

// The same translations for the user's language, with the C library's locale
// left as it was: for a program whose reading and printing of names and
// numbers must not change with the user's language.
std::unique_ptr<wxLocale> maketranslations();

// The folder that holds the running program, as the kernel names it (links
// resolved); empty when it cannot be told. Other files that ship with the
// programs are found from it the same way as the catalogues.
std::string programfolder();
