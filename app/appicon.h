// The application icon, for the main window's title bar and the task
// switcher: the PNG sizes rendered from data/icons at build time and built
// into the program, so that a window started from the build tree has it too.
#pragma once

#include <wx/iconbndl.h>

// Pixel sizes of the icons in the bundle, smallest first.
inline constexpr int appiconsizes[] = {16, 32, 48, 64, 128, 256};

// One icon per size above.
wxIconBundle appicons();
