// What finding the message catalogues costs a program at its start.
//   Translations/C, /German: maketranslations() as quorvel-cli calls it, under
//       LANG=C and under LANG=de_DE.UTF-8 LANGUAGE=de;
//   ToolkitSearch/C, /German: the referee, the toolkit's own search for the
//       same catalogues (its standard one and quorvel's, from the same
//       folders), which looks through every language folder on the machine
//       for each catalogue, whatever the language.
// Each shows `x_referee`, the referee's time over its own, measured in the
// same run. The catalogue folder of the build lies beside this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "report/catalogue.h"

namespace {

void toolkit()
{
    static wxInitializer once;
}

void environment(bool german)
{
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    if (german) {
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LANGUAGE", "de", 1);
    } else {
        setenv("LANG", "C", 1);
        unsetenv("LANGUAGE");
    }
}

void referee()
{
    static const bool prefixed = [] {
        const wxString folder = wxString::FromUTF8(programfolder());
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder + wxS("/../share/locale"));
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder + wxS("/locale"));
        return true;
    }();
    (void)prefixed;
    wxLogNull quiet;
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    {
        wxLocale locale;
        locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
        locale.AddCatalog(wxS("quorvel"));
        benchmark::DoNotOptimize(locale.GetString(wxS("News:")));
    }
    std::setlocale(LC_ALL, previous.c_str());
}

std::map<bool, double>& refereetimes()
{
    static std::map<bool, double> times;
    return times;
}

double refereetime(bool german)
{
    auto& times = refereetimes();
    if (auto it = times.find(german); it != times.end())
        return it->second;
    environment(german);
    const int rounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        referee();
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    times[german] = each;
    return each;
}

void BM_Translations(benchmark::State& state)
{
    toolkit();
    const bool german = state.range(0) != 0;
    const double reference = refereetime(german);
    environment(german);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto translations = maketranslations();
        benchmark::DoNotOptimize(translations.get());
    }
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["x_referee"] = each > 0 ? reference / each : 0;
    state.SetLabel(german ? "German" : "C");
}
BENCHMARK(BM_Translations)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ToolkitSearch(benchmark::State& state)
{
    toolkit();
    const bool german = state.range(0) != 0;
    environment(german);
    for (auto _ : state)
        referee();
    state.SetLabel(german ? "German" : "C");
}
BENCHMARK(BM_ToolkitSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
