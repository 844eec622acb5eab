#include "cli/commands.h"

int cliencipher(const CliArgs&)
{
    clierror("encipher is not available in this build");
    return 1;
}

int clidecipher(const CliArgs&)
{
    clierror("decipher is not available in this build");
    return 1;
}
