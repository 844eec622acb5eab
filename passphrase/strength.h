// How long a passphrase holds against whoever has something enciphered
// under it.
//
// An enciphered file ("_c3", and so a key set) has no salt and no key
// stretching: the passphrase is the key. One guess costs the round key,
// block 0 deciphered and its header checked, and nothing more for the wrong
// guesses (bench/guess.cpp measures it with the library's own decipherment).
// The estimate of how many guesses a search needs is zxcvbn's, the
// estimator of the password tools on this system: it knows common words,
// names, dates, keyboard walks, repeats and sequences, so "anna1990" is
// weak although it has eight characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

// Guesses per second, measured with bench_guess in a Release build on an
// x86-64 machine with 15 processors (the median of repeated runs): about
// 19,300 on one processor and 290,000 on all of them. The guessing times
// the programs tell are those of one such machine, all of its processors
// at work; a search with many machines or faster code is that much
// quicker.
inline constexpr double guessespersecondpercore = 19300.0;
inline constexpr double guessespersecond = 290000.0;

// A passphrase is weak when one such machine guesses it in under a year.
inline constexpr double weakbelowseconds = 365.25 * 24 * 3600;

struct PassphraseStrength {
    double bits = 0;    // log2 of the guesses a search needs
    double seconds = 0; // those guesses at guessespersecond
    bool weak() const { return seconds < weakbelowseconds; }
};

// The strength of a search space of 2^bits guesses.
PassphraseStrength strengthofbits(double bits);

// zxcvbn's estimate for the `size` bytes of `passphrase` (UTF-8, no zero
// byte: the estimate ends at one). An empty passphrase has 0 bits.
PassphraseStrength estimatestrength(const std::uint8_t* passphrase, std::size_t size);

// `seconds` in words, rounded down to the largest unit that fits (what is
// below two seconds is "1 second"): "3 minutes", "12 years", "4 million
// years", ..., "over a thousand trillion years"; translated. It reads after
// "about".
wxString guessingtime(double seconds);
