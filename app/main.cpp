// The window program's entry point: the toolkit's main() and application
// factory, which create quorvelApp and run its event loop.
#include "app/app.h"

wxIMPLEMENT_APP(quorvelApp);
