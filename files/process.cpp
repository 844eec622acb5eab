/*
 * Prepares the process before other work and guards secret memory; hardenprocess records which
 * standard descriptors were closed, and standardclosed answers false until it has run.
 */
#include "files/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/outputfile.h"

namespace {

bool closedatstart[3] = {};

} // namespace

bool standardclosed(int fd)
{
    return fd >= 0 && fd <= 2 && closedatstart[fd];
}

void hardenprocess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Noted before the open below, after which the descriptor no longer looks closed.
        closedatstart[fd] = true;
        // The lowest free descriptor is this one, since the lower ones are open.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    installoutputcleanup();
}

void locksecret(const void* data, std::size_t size)
{
    if (data && size > 0)
        mlock(data, size);
}

void forgetsecret(void* data, std::size_t size)
{
    if (!data || size == 0)
        return;
    // Wiped while still locked: unlocked first, the pages could reach swap with the secret in
    // them.
    explicit_bzero(data, size);
    munlock(data, size);
}
