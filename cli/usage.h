// quorvel-cli's help texts: the overview (quorvel-cli --help, quorvel-cli
// help) and each command's usage (quorvel-cli COMMAND --help, quorvel-cli
// help COMMAND), every line of them within 80 columns.
#pragma once

#include <string>

#include "cli/commands.h"

// The overview of all commands and options.
std::string overviewusage();

// The usage of `command`: its synopsis, one line on what it does, its
// options. Empty for a name that is no command.
std::string commandusage(const std::string& command);

// Whether the words after a command ask for its usage: -h or --help as an
// option of their own (not after "--", not the value of an option that
// takes one).
bool askshelp(const CliArgs& args);

// quorvel-cli help [COMMAND]: the overview, or that command's usage, on
// standard output (0); an unknown command or more words is a usage error (2).
int clihelp(const CliArgs& args);

// After a usage error (`status` 2) the line that says where the usage is:
// that of `command`, or the overview when there is no command. Gives
// `status`.
int usagehint(int status, const std::string& command);
