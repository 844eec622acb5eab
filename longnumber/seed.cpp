#include "longnumber/seed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/random.h>
#include <vector>

#include "report/messages.h"

longnumber seednum;

namespace {

bool seedheld = false;

struct SeedLifetime {
    SeedLifetime()
    {
        initnum(seednum, 8);
        seedheld = seednum.digits != nullptr;
    }
    ~SeedLifetime() { releaseseed(); }
};

// Constructed before the program's other static objects (the window
// identifiers and the global key records among them) and so destroyed after
// them.
__attribute__((init_priority(200))) SeedLifetime seedlifetime;

// getrandom hands out up to 256 bytes per call without being interrupted.
constexpr std::size_t randomchunk = 256;

} // namespace

bool loadseed()
{
    const bool loaded = fromwide(seednum, tr(wxString(defaultseedtext)));
    seedheld = seednum.digits != nullptr;
    return loaded;
}

void releaseseed()
{
    if (!seedheld)
        return;
    seedheld = false;
    freenum(seednum);
}

bool mixsystemrandom(longnumber& seed)
{
    const std::uint32_t used = recount(seed, true);
    if (used < 2)
        return false;
    // The top used byte stays, so the used length and the top bit stay too.
    // All random bytes are drawn before anything changes, so that a failing
    // source leaves the seed as it was.
    std::vector<std::uint8_t> random(used - 1);
    for (std::size_t done = 0; done < random.size();) {
        const std::size_t want = std::min(random.size() - done, randomchunk);
        if (getrandom(random.data() + done, want, 0) != static_cast<ssize_t>(want)) {
            explicit_bzero(random.data(), random.size());
            return false;
        }
        done += want;
    }
    for (std::size_t i = 0; i < random.size(); ++i)
        seed.digits[i] ^= random[i];
    explicit_bzero(random.data(), random.size());
    return true;
}
