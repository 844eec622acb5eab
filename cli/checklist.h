// digest --check: lists of the lines that digest prints read back, each
// listed file's digest computed again and compared, with the results and the
// summary in sha256sum -c's words, so that scripts written for it work alike.
#pragma once

#include <cstddef>
#include <string>

#include "cli/options.h"

// One line of a list, without its line end: the digest in decimal, two
// blanks (or a blank and '*', or one blank, as sha256sum also reads them)
// and the name; a leading backslash marks a name written with "\\\\" and
// "\\n" for a backslash and a line end.
struct ListedFile {
    std::string digits;
    std::string name;
};

enum class ListLine : char {
    listed,    // a checksum line, into `file`
    skipped,   // empty, or a comment ('#' first)
    malformed, // anything else
};

ListLine parselistline(std::string text, ListedFile& file);

// The whole of digest --check for the lists in line.files ('-' is standard
// input), with the flags --status, --ignore-missing, --strict, --warn and the
// common -q (no OK lines) and -j. Gives the exit status.
int checklists(const CommandLine& line);
