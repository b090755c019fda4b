#include "render/display_modes.h"

// There is no full screen yet, so no menu strip to show or hide.
void UpdateFullScreenMenuStrip() {}
