// The passphrase checks of the commands that make something new under a
// passphrase (encipher, keygen, hide), and the passphrases quorvel-cli draws
// for its user (quorvel-cli passphrase, encipher --generate).
#pragma once

#include <string>

#include "cli/options.h"

// The command-line flags of the check, for the commands' specs.
inline const std::pair<std::string, std::string> requirestrongflag{"--require-strong", ""};
inline const std::pair<std::string, std::string> generateflag{"--generate", ""};

// Whether `command` may go on under `key`: a passphrase that one machine
// guesses in under a year (passphrase/strength.h) gets a warning on
// standard error (none with -q), or with --require-strong is refused with
// a message. False only for that refusal; the caller then writes nothing
// and ends with status 1.
bool passphraseallowed(const std::string& command, const std::string& key, const CommandLine& line);

// A passphrase of six words of the shipped list into `key`, for `command`;
// false after saying why on standard error.
bool generatedpassphrase(const std::string& command, std::string& key);

// Shows the generated `key` once on standard error, for the user to keep;
// false when standard error could not take it (the command then writes
// nothing: what it wrote could never be deciphered).
bool showgenerated(const std::string& command, const std::string& key);
