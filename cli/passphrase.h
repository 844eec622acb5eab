// Getting the passphrase for quorvel-cli: from a file or from the terminal,
// never from the command line, and never shown.
#pragma once

#include <optional>
#include <string>

// The longest passphrase the window can hold (its key buffer has 200 bytes
// with the terminating zero).
constexpr std::size_t maxpassphrase = 199;

// Reads the bytes of `path` up to its first line end (LF or CRLF, not
// included) into `key`. False with `error` in plain words when the file
// cannot be read.
bool passphrasefromfile(const std::string& path, std::string& key, std::string& error);

// Reads from the open file descriptor `fd` up to its first line end (LF or
// CRLF, not included), or to its end, into `key`; the descriptor stays open.
// False with `error` when it cannot be read.
bool passphrasefromfd(int fd, std::string& key, std::string& error);

// Asks on the terminal (/dev/tty) with `prompt`, without echo, and reads one
// line into `key`. False with `error` when there is no terminal or it fails.
// The terminal gets its settings back however the prompt ends, also when a
// signal ends the process, and while the process is stopped by Ctrl-Z; echo
// is off again when it goes on.
bool passphrasefromterminal(const char* prompt, std::string& key, std::string& error);

// Empty when `key` can be used, else why not: empty, longer than
// maxpassphrase bytes, or holding a zero byte.
std::string passphraseproblem(const std::string& key);

// Overwrites all of the key's storage and unlocks it (the readers above lock
// it in memory where the system allows), leaving `key` empty.
void forgetpassphrase(std::string& key);

// Where a command takes its passphrase from: a file (--passphrase-file),
// an open file descriptor (--passphrase-fd, -1 for none), else the terminal.
struct PassphraseFrom {
    std::optional<std::string> file;
    int fd = -1;
};

// The passphrase for a command: from `from.file` or `from.fd` when given,
// else from the terminal, asked twice when `twice` (it protects something new) and both
// answers must match. Checked with passphraseproblem. False after telling
// why on standard error (and `key` then empty).
bool obtainpassphrase(const PassphraseFrom& from, bool twice, std::string& key);
