// The window program's entry point: the process is made safe before the
// toolkit opens anything, then the toolkit creates quorvelApp and runs its
// event loop.
#include <wx/app.h>

#include "app/app.h"
#include "app/keydialog.h"
#include "files/process.h"

wxIMPLEMENT_APP_NO_MAIN(quorvelApp);

int main(int argc, char** argv)
{
    hardenprocess();
    locksecret(keybuffer, keybuffersize); // the passphrase stays out of swap
    const int status = wxEntry(argc, argv);
    forgetsecret(keybuffer, keybuffersize);
    return status;
}
