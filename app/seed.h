// The seed number lives below the file services (longnumber/seed.h), which
// draw their file keys from it; the window loads and releases it from here.
#pragma once

#include "longnumber/seed.h"
