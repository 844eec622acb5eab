// Passphrases drawn from the system's random source: words of the word
// list shipped with the programs, or characters of an alphabet without
// look-alikes. Every draw is uniform (libsodium's randombytes_uniform
// rejects the values that would favour some choices), so a passphrase of
// N words holds N * log2(words) bits and one of N characters
// N * log2(alphabet size) bits.
//
// The word list is data/wordlist.txt of the source, the EFF's large list
// (7,776 words, see the copyright file). The programs find it from where
// the running program lies, as they find their catalogues:
//   PROGRAMFOLDER/../share/quorvel/wordlist.txt   installed
//   PROGRAMFOLDER/wordlist.txt                    build folder
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

// The least number of words a usable list holds: one word then carries
// the log2(7776) = 12.9 bits of five dice.
inline constexpr std::size_t wordlistminimum = 7776;

// The characters of a drawn passphrase: digits and letters without 0, 1,
// I, l, O and o, which are easily misread or mistyped.
inline constexpr char passphrasealphabet[] = "23456789abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::size_t passphrasealphabetsize = sizeof passphrasealphabet - 1;

// Words are joined with one blank.
inline constexpr char wordseparator = ' ';

// Where the word list is looked for, in order.
std::vector<std::string> wordlistplaces();

// Reads the word list at `path`: one word a line, each of lower-case
// letters a-z and inner hyphens, no word twice, at least wordlistminimum
// of them. False, with the reason in `problem` (translated), when it cannot
// be read or breaks one of these rules.
bool readwordlist(const std::string& path, std::vector<std::string>& words, wxString& problem);

// The shipped word list, from the first of wordlistplaces() that exists
// (read once, then kept). False with `problem` when none is there or the
// one found is unusable.
bool shippedwordlist(const std::vector<std::string>*& words, wxString& problem);

// `count` words of `words` drawn at random, joined with wordseparator, into
// `out` (its storage reserved first, so it is never copied on the way:
// wipe it after use). False, `out` empty, when `words` is empty, count < 1
// or the random source cannot be used.
bool drawwords(const std::vector<std::string>& words, std::size_t count, std::string& out);

// `count` characters of passphrasealphabet drawn at random; as drawwords.
bool drawcharacters(std::size_t count, std::string& out);

// The bits of a passphrase of `count` uniform draws from `choices`.
double drawnbits(std::size_t count, std::size_t choices);
