/*
 * Draws random passphrases from a word list or a fixed alphabet and counts their bits.
 * shippedwordlist has readwordlist check the first list file that exists and keeps the accepted
 * words in memory for later calls. The caller passes them to drawwords, while drawcharacters needs
 * no list. Both draws go through randomready first, because libsodium must be initialised before
 * use.
 */
#include "passphrase/generate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include <sodium.h>

#include "report/catalogue.h"
#include "report/messages.h"

#ifndef QUORVEL_DATA_FROM_PROGRAM
#define QUORVEL_DATA_FROM_PROGRAM "../share/quorvel"
#endif

namespace {

// "t-shirt" passes and "-shirt" fails, as does a line with a carriage return left by a CRLF
// ending.
bool wordok(const std::string& word)
{
    if (word.empty() || word.front() == '-' || word.back() == '-')
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

bool randomready()
{
    // sodium_init gives 1 when the library is already set up, so that counts as ready too. The
    // first answer, even a failure, holds for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::vector<std::string> wordlistplaces()
{
    const std::string folder = programfolder();
    if (folder.empty())
        return {};
    return {folder + "/" + QUORVEL_DATA_FROM_PROGRAM + "/wordlist.txt", folder + "/wordlist.txt"};
}

bool readwordlist(const std::string& path, std::vector<std::string>& words, wxString& problem)
{
    words.clear();
    const wxString name = wxString::FromUTF8(path);
    std::ifstream in(path);
    if (!in) {
        problem = tr(wxS("cannot read the word list ")) + name + wxS(": ") + wxString::FromUTF8(std::strerror(errno));
        return false;
    }
    std::set<std::string> seen;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A repeated word would be drawn twice as often as the others, and the bits counted from
        // the list size would be too high.
        if (!wordok(line) || !seen.insert(line).second) {
            problem = tr(wxS("the word list ")) + name + tr(wxS(" has a line that is not a new word: line ")) +
                      wxString::Format(wxS("%zu"), number);
            words.clear();
            return false;
        }
        words.push_back(line);
    }
    if (in.bad()) {
        problem = tr(wxS("cannot read the word list ")) + name;
        words.clear();
        return false;
    }
    if (words.size() < wordlistminimum) {
        problem = tr(wxS("the word list ")) + name + tr(wxS(" holds too few words: ")) +
                  wxString::Format(wxS("%zu"), words.size());
        words.clear();
        return false;
    }
    return true;
}

bool shippedwordlist(const std::vector<std::string>*& words, wxString& problem)
{
    static std::mutex mutex;
    static std::vector<std::string> list;
    const std::lock_guard<std::mutex> lock(mutex);
    // A failed read leaves the list empty, so the next call tries again. Once filled it no longer
    // changes, so the pointer stays good after the lock is released.
    if (!list.empty()) {
        words = &list;
        return true;
    }
    for (const std::string& place : wordlistplaces()) {
        struct stat st;
        if (stat(place.c_str(), &st) != 0)
            continue;
        // A file that exists but is refused ends the search; the next place is not tried.
        if (!readwordlist(place, list, problem))
            return false;
        words = &list;
        return true;
    }
    problem = tr(wxS("the word list of quorvel is not installed (wordlist.txt beside the program or in "
                     "share/quorvel)"));
    return false;
}

bool drawwords(const std::vector<std::string>& words, std::size_t count, std::string& out)
{
    out.clear();
    if (words.empty() || count < 1 || words.size() > UINT32_MAX || !randomready())
        return false;
    std::size_t longest = 0;
    for (const std::string& w : words)
        longest = std::max(longest, w.size());
    // Six words of at most 9 characters reserve 60 and need at most 59 with their separators.
    out.reserve(count * (longest + 1));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += wordseparator;
        out += words[randombytes_uniform(static_cast<std::uint32_t>(words.size()))];
    }
    return true;
}

bool drawcharacters(std::size_t count, std::string& out)
{
    out.clear();
    if (count < 1 || !randomready())
        return false;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out += passphrasealphabet[randombytes_uniform(static_cast<std::uint32_t>(passphrasealphabetsize))];
    return true;
}

double drawnbits(std::size_t count, std::size_t choices)
{
    // log2(0) would be minus infinity. Six words out of 7,776 give about 6 * 12.92 = 77.5 bits.
    return choices < 2 ? 0.0 : static_cast<double>(count) * std::log2(static_cast<double>(choices));
}
