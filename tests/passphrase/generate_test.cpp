// Passphrases drawn at random, and the word list they take their words from.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <wx/init.h>

#include "passphrase/generate.h"
#include "support/scratch_folder.h"

namespace {

// SetUp asserts, so when the shipped list can't be had the test body is not run, and the bodies
// may follow the words pointer without a null check. Each test gets its own instance, and with it
// its own toolkit.
class Generate : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(shippedwordlist(words, problem)) << problem; }

    // Declared first, so it is constructed before the other members and before SetUp, and
    // destroyed after them.
    wxInitializer toolkit;
    const std::vector<std::string>* words = nullptr;
    wxString problem;
};

// Cuts the text at each separator, stepping one character past it. At the last piece blank is
// npos; the length npos - start is then far too large and substr cuts it to what remains. An empty
// text gives one empty part, and two separators in a row give an empty part between them, which
// the known-word check below would catch.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(wordseparator, start);
        parts.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            return parts;
        start = blank + 1;
    }
}

TEST_F(Generate, TheShippedListIsTheSourcesWholeList)
{
    // If the source file can't be opened, getline gives no lines and the count check fails.
    std::ifstream source(QUORVEL_SOURCE_DIR "/data/wordlist.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(source, line);)
        lines.push_back(line);
    EXPECT_EQ(lines.size(), wordlistminimum);
    EXPECT_EQ(*words, lines);
    // A set drops duplicates, so equal sizes mean that no word occurs twice.
    EXPECT_EQ(std::set<std::string>(words->begin(), words->end()).size(), words->size());
}

TEST_F(Generate, WordsAsAskedAndNeverTwiceAlike)
{
    const std::set<std::string> known(words->begin(), words->end());
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::size_t count = 1 + static_cast<std::size_t>(i % 6) + 3; // 4 to 9 words
        std::string pass;
        ASSERT_TRUE(drawwords(*words, count, pass));
        const std::vector<std::string> parts = split(pass);
        ASSERT_EQ(parts.size(), count) << pass;
        for (const std::string& w : parts)
            ASSERT_TRUE(known.contains(w)) << w << " in " << pass;
        // insert gives false for a passphrase already in the set. The shortest have four words,
        // drawn about 1667 times from 7776^4, or some 3.7e15, so a chance repeat is less likely
        // than one in a billion.
        EXPECT_TRUE(seen.insert(pass).second) << pass << " drawn twice";
    }
}

TEST_F(Generate, CharactersAsAskedAndNeverTwiceAlike)
{
    const std::string alphabet = passphrasealphabet;
    std::set<std::string> seen;
    std::set<char> used;
    for (int i = 0; i < 10000; ++i) {
        // 12 to 19 characters, 15.5 on average: about 155000 in all, or some 2770 for each of the
        // 56 in the alphabet. With even draws none is missing by chance.
        const std::size_t count = 12 + static_cast<std::size_t>(i % 8);
        std::string pass;
        ASSERT_TRUE(drawcharacters(count, pass));
        ASSERT_EQ(pass.size(), count);
        for (char c : pass) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << pass;
            used.insert(c);
        }
        EXPECT_TRUE(seen.insert(pass).second) << pass << " drawn twice";
    }
    // Every character comes up: no part of the alphabet is cut off.
    EXPECT_EQ(used.size(), alphabet.size());
}

TEST(GenerateAlphabet, HasNoLookAlikes)
{
    const std::string alphabet = passphrasealphabet;
    // Keeps the size constant in step with the string itself.
    EXPECT_EQ(alphabet.size(), passphrasealphabetsize);
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size());
    EXPECT_EQ(alphabet.find_first_of("01IlOo"), std::string::npos);
    EXPECT_EQ(alphabet.size(), 56u);
}

TEST(GenerateBits, CountedFromTheChoices)
{
    // The bits are the count times log2 of the choices: 6 * 12.925 = 77.55. With a single choice
    // log2 is 0, so five draws still give nothing.
    EXPECT_NEAR(drawnbits(6, 7776), 77.55, 0.01);
    EXPECT_NEAR(drawnbits(4, 7776), 51.70, 0.01);
    EXPECT_NEAR(drawnbits(12, 56), 69.69, 0.01);
    EXPECT_EQ(drawnbits(5, 1), 0);
}

TEST(GenerateRefusals, NothingIsDrawnFromNothing)
{
    // The old text must be gone after a refusal, so a caller can't take it for a new passphrase.
    std::string out = "old";
    EXPECT_FALSE(drawwords({}, 4, out));
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_FALSE(drawwords({"one", "two"}, 0, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(drawcharacters(0, out));
    EXPECT_EQ(out, "");
}

TEST(GenerateWordList, AListThatBreaksTheRulesIsRefused)
{
    wxInitializer toolkit;
    ScratchFolder folder;
    std::string good;
    for (std::size_t i = 0; i < wordlistminimum; ++i) {
        std::string w;
        // Writes i in base 26, lowest digit first, padded with 'a' to three letters: 0 gives
        // "aaa", 1 "baa", 26 "aba". Three letters allow 17576 words, more than the 7776 needed, so
        // all differ.
        for (std::size_t v = i; w.size() < 3 || v > 0; v /= 26)
            w += static_cast<char>('a' + v % 26);
        good += w + "\n";
    }
    struct Case {
        const char* what;
        std::string content;
        bool ok;
        const char* says;
    };
    // The good list has exactly the minimum of 7776 lines, so a line added after it is number
    // 7777, and taking its first line away leaves 7775.
    const Case cases[] = {
        {"good", good, true, ""},
        {"with hyphens", good + "t-shirt\n", true, ""},
        {"a word twice", good + "aaa\n", false, "not a new word: line 7777"},
        {"a capital", "Abacus\n" + good, false, "not a new word: line 1"},
        {"an empty line", good + "\n", false, "not a new word: line 7777"},
        {"a line end of CRLF", "abacus\r\n" + good, false, "not a new word: line 1"},
        {"a leading hyphen", "-abacus\n" + good, false, "not a new word: line 1"},
        {"one word short", good.substr(good.find('\n') + 1), false, "too few words: 7775"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "list";
        ScratchFolder::writeall(path, c.content);
        // Starts with a word in it, to show that a refused list empties the vector.
        std::vector<std::string> words = {"left over"};
        wxString problem;
        EXPECT_EQ(readwordlist(path, words, problem), c.ok) << c.what;
        if (c.ok) {
            // At least, not exactly: the case with the hyphen has one word more than the minimum.
            EXPECT_GE(words.size(), wordlistminimum) << c.what;
        } else {
            EXPECT_TRUE(words.empty()) << c.what;
            EXPECT_TRUE(problem.utf8_string().find(c.says) != std::string::npos) << c.what << ": " << problem;
        }
    }
    std::vector<std::string> words;
    wxString problem;
    // The loop writes only "list", so this path does not exist.
    EXPECT_FALSE(readwordlist(folder / "missing", words, problem));
    EXPECT_TRUE(problem.utf8_string().starts_with("cannot read the word list ")) << problem;
}

} // namespace
