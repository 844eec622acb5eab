// The commands of quorvel-cli. Each takes the words after the command's name
// and returns the exit status: 0 when every file succeeded, 1 when one failed,
// 2 for a usage error.
#pragma once

#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int cliencipher(const CliArgs& args);
int clidecipher(const CliArgs& args);
int clihash(const CliArgs& args);
int clicheck(const CliArgs& args);
int clihide(const CliArgs& args);
int cliunhide(const CliArgs& args);
int clikeygen(const CliArgs& args);
int clisign(const CliArgs& args);
int cliverify(const CliArgs& args);
int clidigest(const CliArgs& args);
int clirsaencipher(const CliArgs& args);
int clirsadecipher(const CliArgs& args);
int clipassphrase(const CliArgs& args);

// Writes "quorvel-cli: <text>" and a line end to standard error.
void clierror(const std::string& text);
