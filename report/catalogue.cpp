#include "report/catalogue.h"

#include <climits>
#include <clocale>
#include <mutex>
#include <string>

#include <unistd.h>

#include <wx/log.h>
#include <wx/translation.h>

#ifndef QUORVEL_LOCALE_FROM_PROGRAM
#define QUORVEL_LOCALE_FROM_PROGRAM "../share/locale"
#endif

std::string programfolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path)
        return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

namespace {

void addcataloguefolders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = programfolder();
        if (folder.empty())
            return;
        const wxString base = wxString::FromUTF8(folder) + wxS("/");
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(base + wxString::FromUTF8(QUORVEL_LOCALE_FROM_PROGRAM));
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(base + wxS("locale"));
    });
}

} // namespace

std::unique_ptr<wxLocale> makelocale(int language)
{
    // A missing system locale is normal (a minimal machine, a language
    // without its C library data) and would otherwise pop up a log window
    // before the main window is even there. The catalogues load all the same.
    wxLogNull quiet;
    addcataloguefolders();
    auto locale = std::make_unique<wxLocale>();
    locale->Init(language, wxLOCALE_LOAD_DEFAULT);
    locale->AddCatalog(wxS("quorvel"));
    return locale;
}

std::unique_ptr<wxLocale> maketranslations()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string previous = current ? current : "C";
    std::unique_ptr<wxLocale> locale = makelocale();
    std::setlocale(LC_ALL, previous.c_str());
    return locale;
}
