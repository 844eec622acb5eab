#include "cli/commands.h"

int clihash(const CliArgs&)
{
    clierror("hash is not available in this build");
    return 1;
}

int clicheck(const CliArgs&)
{
    clierror("check is not available in this build");
    return 1;
}
