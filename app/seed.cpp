#include "app/seed.h"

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
// identifiers among them) and so destroyed after them.
__attribute__((init_priority(200))) SeedLifetime seedlifetime;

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
