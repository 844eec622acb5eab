// What both programs do first, before the toolkit or anything else opens a
// file, and the handling of memory that holds a passphrase.
#pragma once

#include <cstddef>

// Opens /dev/null on 0, 1 and 2 where they are closed (so that no output file
// can land on a standard descriptor and receive messages), switches core
// dumps off (they would hold the passphrase) and installs the handlers that
// remove named temporary outputs on SIGINT, SIGTERM, SIGHUP and SIGQUIT.
void hardenprocess();

// Whether descriptor 0, 1 or 2 was closed when hardenprocess ran.
bool standardclosed(int fd);

// Keeps `size` bytes at `data` out of swap where the system allows it (the
// limit on locked memory may forbid it; that is no error).
void locksecret(const void* data, std::size_t size);

// Wipes `size` bytes at `data` in a way the compiler keeps, and unlocks them.
void forgetsecret(void* data, std::size_t size);
