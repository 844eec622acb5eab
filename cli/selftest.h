// quorvel-cli selftest: known answers of the cipher, the digest, the
// integrity tag, a key set's round trip and the arithmetic, computed on this
// machine, so that a
// build with a broken compiler or library is found before it writes wrong
// files.
#pragma once

#include "cli/commands.h"

// One line a known answer ("selftest: NAME ok" or "... FAILED"), then the
// sum; 0 only when every answer was right, 1 otherwise, 2 for words given.
int cliselftest(const CliArgs& args);
