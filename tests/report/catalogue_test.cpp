// Which catalogues the programs look for, and that they look for none where
// every text stays as written. The German catalogue is the one the build
// compiles from po/de.po beside the test program, as the programs find theirs
// beside themselves; the toolkit's German catalogue comes from wx3.2-i18n.
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/translation.h>

#include "report/catalogue.h"
#include "report/messages.h"

namespace {

struct Case {
    LocaleVariables variables; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    std::vector<std::string> folders;
};

TEST(CatalogueLanguages, FollowGettextsChoiceOfLanguage)
{
    using V = std::vector<std::string>;
    const std::vector<Case> cases = {
        {{"", "", "", ""}, {}},
        {{"", "", "", "C"}, {}},
        {{"", "", "", "POSIX"}, {}},
        {{"", "", "", "C.UTF-8"}, {}},
        {{"", "", "", "en_US.UTF-8"}, {}},
        {{"", "", "", "en"}, {}},
        // In the C locale LANGUAGE is ignored ...
        {{"de", "", "", "C"}, {}},
        {{"de", "", "", "POSIX"}, {}},
        {{"de", "C", "", "de_DE.UTF-8"}, {}},
        {{"de", "", "C", "de_DE.UTF-8"}, {}},
        // ... but not in C.UTF-8, which is not C, nor in any other locale.
        {{"de", "", "", "C.UTF-8"}, V{"de"}},
        {{"de", "", "", "en_US.UTF-8"}, V{"de"}},
        // LC_ALL before LC_MESSAGES before LANG.
        {{"", "de_DE.UTF-8", "C", "C"}, V{"de_DE", "de"}},
        {{"", "", "de_CH.UTF-8", "C"}, V{"de_CH", "de"}},
        {{"", "", "", "de_DE.UTF-8"}, V{"de_DE", "de"}},
        {{"", "", "", "de"}, V{"de"}},
        {{"", "", "", "sr_RS.UTF-8@latin"}, V{"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
        // LANGUAGE lists the wanted languages in order; English and C end
        // the list, and empty entries count for nothing.
        {{"fr:de_CH:de", "", "", "de_DE.UTF-8"}, V{"fr", "de_CH", "de"}},
        {{"de:en:fr", "", "", "de_DE.UTF-8"}, V{"de"}},
        {{"en:de", "", "", "de_DE.UTF-8"}, {}},
        {{"en_GB:de", "", "", "de_DE.UTF-8"}, {}},
        {{"de:C:fr", "", "", "de_DE.UTF-8"}, V{"de"}},
        {{"::de::", "", "", "de_DE.UTF-8"}, V{"de"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cataloguelanguages(c.variables), c.folders)
            << "LANGUAGE=" << c.variables.language << " LC_ALL=" << c.variables.all
            << " LC_MESSAGES=" << c.variables.messages << " LANG=" << c.variables.lang;
}

// The environment of one test, put back afterwards.
class CatalogueTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.emplace_back(value ? value : "", value != nullptr);
        }
        ASSERT_TRUE(toolkit.IsOk());
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (saved[i].second)
                setenv(names[i], saved[i].first.c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    // Sets all four; an empty value unsets the variable.
    static void environment(const LocaleVariables& v)
    {
        const std::string* values[] = {&v.language, &v.all, &v.messages, &v.lang};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (values[i]->empty())
                unsetenv(names[i]);
            else
                setenv(names[i], values[i]->c_str(), 1);
        }
    }

    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, bool>> saved;
    wxInitializer toolkit;
};

TEST_F(CatalogueTest, WhereTextsStayAsWrittenNoCatalogueIsLookedFor)
{
    const std::vector<LocaleVariables> environments = {
        {"", "", "", "C"},           {"", "", "", "C.UTF-8"},      {"", "", "", "POSIX"},
        {"", "", "", "en_US.UTF-8"}, {"de", "", "", "C"},          {"de", "C", "", "de_DE.UTF-8"},
        {"", "", "", ""},            {"en:de", "", "", "de_DE.UTF-8"},
    };
    for (const LocaleVariables& v : environments) {
        SCOPED_TRACE("LANGUAGE=" + v.language + " LC_ALL=" + v.all + " LANG=" + v.lang);
        environment(v);
        const std::size_t before = cataloguelookups();
        EXPECT_EQ(maketranslations(), nullptr);
        {
            const std::unique_ptr<wxLocale> locale = makelocale();
            EXPECT_EQ(tr(wxS("encipher")), wxS("encipher"));
            EXPECT_EQ(wxGetTranslation(wxS("&Cancel")), wxS("&Cancel"));
        }
        EXPECT_EQ(cataloguelookups(), before);
    }
}

TEST_F(CatalogueTest, AGermanUserGetsQuorvelsAndTheToolkitsGermanTextsAndTheCLocaleStays)
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string clocale = current ? current : "";
    // LANGUAGE=de under LANG=C.UTF-8 asks for German as well.
    for (const LocaleVariables& v : std::vector<LocaleVariables>{{"de", "", "", "de_DE.UTF-8"},
                                                                 {"", "", "", "de_DE.UTF-8"},
                                                                 {"de", "", "", "C.UTF-8"}}) {
        SCOPED_TRACE("LANGUAGE=" + v.language + " LANG=" + v.lang);
        environment(v);
        const std::size_t before = cataloguelookups();
        {
            const std::unique_ptr<wxLocale> translations = maketranslations();
            ASSERT_NE(translations, nullptr);
            EXPECT_EQ(tr(wxS("News:")), wxS("Hinweis:"));
            EXPECT_EQ(tr(wxS("encipher")), wxString::FromUTF8("Verschl\xc3\xbcsseln"));
            EXPECT_EQ(wxGetTranslation(wxS("&Cancel")), wxS("Ab&brechen")) << "the toolkit's own catalogue";
            EXPECT_EQ(std::setlocale(LC_ALL, nullptr), clocale);
        }
        // de_DE and de, in the program's two folders and the system's, for
        // quorvel, wxstd-3.2 and wxstd at the most: never a scan of every
        // language on the machine.
        EXPECT_GT(cataloguelookups(), before);
        EXPECT_LE(cataloguelookups() - before, 2u * 3u * 3u);
        EXPECT_EQ(tr(wxS("News:")), wxS("News:"));
    }
}

} // namespace
