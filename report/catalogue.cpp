#include "report/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>

#ifndef QUORVEL_LOCALE_FROM_PROGRAM
#define QUORVEL_LOCALE_FROM_PROGRAM "../share/locale"
#endif

// The folder that holds the running program, as the kernel names it (links
// resolved); empty when it cannot be told.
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

std::atomic<std::size_t> lookups{0};

std::vector<std::string>& addedfolders()
{
    static std::vector<std::string> folders;
    return folders;
}

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An absolute path with its "." and ".." steps taken, so that the installed
// program's PREFIX/bin/../share/locale and the toolkit's PREFIX/share/locale
// are seen to be one folder.
std::string lexical(const std::string& path)
{
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& step : steps)
        result += "/" + step;
    return result.empty() ? "/" : result;
}

// Every folder that may hold catalogues, in the order they are looked at.
std::vector<std::string> cataloguefolders()
{
    std::vector<std::string> folders = addedfolders();
    auto add = [&folders](const std::string& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    if (const std::string program = programfolder(); !program.empty()) {
        add(lexical(program + "/" + QUORVEL_LOCALE_FROM_PROGRAM));
        add(lexical(program + "/locale"));
    }
    add(lexical(wxGetInstallPrefix().utf8_string() + "/share/locale"));
    return folders;
}

struct LanguageParts {
    std::string language, territory, modifier;
};

// LANG_TERRITORY.CODESET@MODIFIER taken apart; the codeset is dropped.
LanguageParts languageparts(const std::string& name)
{
    LanguageParts parts;
    std::string rest = name;
    if (const std::size_t at = rest.find('@'); at != std::string::npos) {
        parts.modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    if (const std::size_t dot = rest.find('.'); dot != std::string::npos)
        rest.erase(dot);
    if (const std::size_t underscore = rest.find('_'); underscore != std::string::npos) {
        parts.territory = rest.substr(underscore + 1);
        rest.erase(underscore);
    }
    parts.language = rest;
    return parts;
}

// One catalogue file's bytes, waiting to be handed to the toolkit.
struct FoundCatalogue {
    wxString domain;
    wxString language;
    wxScopedCharBuffer bytes;
};

// The toolkit's translations take their catalogues from a loader, which it
// asks by domain and language name. This one only ever hands over the one
// catalogue already read for the call that is under way, so that the
// toolkit itself opens no file and scans no folder.
class HandOver : public wxTranslationsLoader {
public:
    void offer(const FoundCatalogue& found) { pending_ = found; }

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override
    {
        if (!pending_.bytes || domain != pending_.domain || language != pending_.language)
            return nullptr;
        wxMsgCatalog* catalogue = wxMsgCatalog::CreateFromData(pending_.bytes, domain);
        pending_ = {};
        return catalogue;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString languages;
        if (pending_.bytes && domain == pending_.domain)
            languages.push_back(pending_.language);
        return languages;
    }

private:
    FoundCatalogue pending_;
};

// The whole of a regular file, or nothing when it cannot be read.
wxScopedCharBuffer readwhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    char* data = nullptr;
    std::size_t size = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size = static_cast<std::size_t>(st.st_size);
        data = static_cast<char*>(std::malloc(size + 1));
        std::size_t done = 0;
        while (data && done < size) {
            const ssize_t n = ::read(fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (data && done < size) {
            std::free(data);
            data = nullptr;
        }
    }
    ::close(fd);
    if (!data)
        return {};
    data[size] = '\0';
    return wxScopedCharBuffer::CreateOwned(data, size);
}

// The first catalogue of `domain` in `language` among the folders.
wxScopedCharBuffer readcatalogue(const std::vector<std::string>& folders, const std::string& language,
                                 const std::string& domain)
{
    for (const std::string& folder : folders) {
        ++lookups;
        if (wxScopedCharBuffer bytes = readwhole(folder + "/" + language + "/LC_MESSAGES/" + domain + ".mo"))
            return bytes;
    }
    return {};
}

// Every catalogue of the wanted languages, in the order `tr` should consult
// them: quorvel's own before the toolkit's, each most wanted language first.
std::vector<FoundCatalogue> findcatalogues(const std::vector<std::string>& languages)
{
    std::vector<FoundCatalogue> found;
    if (languages.empty())
        return found;
    const std::vector<std::string> folders = cataloguefolders();
    // The toolkit installs its catalogue under its version's name; one
    // built without that name is taken when the versioned one is missing.
    static const char* const domains[][2] = {
        {"quorvel", nullptr},
        {"wxstd-" wxSTRINGIZE(wxMAJOR_VERSION) "." wxSTRINGIZE(wxMINOR_VERSION), "wxstd"},
    };
    for (const auto& names : domains) {
        for (const char* domain : names) {
            if (!domain)
                continue;
            const std::size_t before = found.size();
            for (const std::string& language : languages)
                if (wxScopedCharBuffer bytes = readcatalogue(folders, language, domain))
                    found.push_back({wxString::FromUTF8(domain), wxString::FromUTF8(language), bytes});
            if (found.size() > before)
                break;
        }
    }
    return found;
}

// The toolkit consults the catalogue added last first: the least wanted goes
// in first.
void install(wxTranslations& translations, const std::vector<FoundCatalogue>& found)
{
    auto* handover = new HandOver;
    translations.SetLoader(handover);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        handover->offer(*it);
        translations.SetLanguage(it->language);
        translations.AddCatalog(it->domain);
    }
    handover->offer({});
}

std::vector<std::string> wantedlanguages(int language)
{
    if (language == wxLANGUAGE_DEFAULT)
        return cataloguelanguages(localevariables());
    LocaleVariables chosen;
    chosen.lang = wxLocale::GetLanguageCanonicalName(language).utf8_string();
    return cataloguelanguages(chosen);
}

} // namespace

void addcataloguefolder(const wxString& folder)
{
    addedfolders().push_back(folder.utf8_string());
}

LocaleVariables localevariables()
{
    return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::vector<std::string> cataloguelanguages(const LocaleVariables& variables)
{
    const std::string& locale = !variables.all.empty()        ? variables.all
                                : !variables.messages.empty() ? variables.messages
                                                              : variables.lang;
    // In the C locale a program's texts are the ones written, whatever
    // LANGUAGE asks for.
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::vector<std::string> wanted;
    if (variables.language.empty()) {
        wanted.push_back(locale);
    } else {
        std::size_t start = 0;
        while (start <= variables.language.size()) {
            std::size_t end = variables.language.find(':', start);
            if (end == std::string::npos)
                end = variables.language.size();
            if (end > start)
                wanted.push_back(variables.language.substr(start, end - start));
            start = end + 1;
        }
    }
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    for (const std::string& name : wanted) {
        const LanguageParts parts = languageparts(name);
        // The texts are written in English: a catalogue is never needed
        // from here on. C or POSIX in the list ends it the same way.
        if (parts.language == "en" || parts.language == "C" || parts.language == "POSIX")
            break;
        if (parts.language.empty())
            continue;
        if (!parts.modifier.empty()) {
            if (!parts.territory.empty())
                add(parts.language + "_" + parts.territory + "@" + parts.modifier);
            add(parts.language + "@" + parts.modifier);
        }
        if (!parts.territory.empty())
            add(parts.language + "_" + parts.territory);
        add(parts.language);
    }
    return folders;
}

std::size_t cataloguelookups()
{
    return lookups;
}

std::unique_ptr<wxLocale> makelocale(int language)
{
    // A missing system locale is normal (a minimal machine, a language
    // without its C library data) and would otherwise pop up a log window
    // before the main window is even there. The catalogues load all the same.
    wxLogNull quiet;
    auto locale = std::make_unique<wxLocale>();
    // The toolkit's own search would look through every language folder on
    // the machine for each catalogue: the catalogues come from ours.
    locale->Init(language, 0);
    if (wxTranslations* translations = wxTranslations::Get())
        install(*translations, findcatalogues(wantedlanguages(language)));
    return locale;
}

std::unique_ptr<wxLocale> maketranslations()
{
    if (wantedlanguages(wxLANGUAGE_DEFAULT).empty())
        return nullptr;
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string previous = current ? current : "C";
    std::unique_ptr<wxLocale> locale = makelocale();
    std::setlocale(LC_ALL, previous.c_str());
    return locale;
}
