// The options every command of quorvel-cli takes alike: how many files and
// blocks are worked on at once, and whether a progress line is shown.
#pragma once

#include <cstddef>
#include <string>

#include "cli/commands.h"

struct CommonOptions {
    int jobs = 0;       // -j/--jobs: the most threads at work; 0 means one per processor
    bool quiet = false; // -q/--quiet: no progress line
};

// Looks at args[i]: -j N, -jN, --jobs N, --jobs=N, and with `quiet` also -q
// or --quiet. Gives 1 when it was one of these (with `i` moved past a
// separate value), 0 when it was not, and -1 after saying what is wrong (a
// missing or bad count).
int commonoption(const CliArgs& args, std::size_t& i, const std::string& command, CommonOptions& options,
                 bool quiet = true);

// The thread count that -j asks for, or the processors without it.
int jobcount(const CommonOptions& options);
