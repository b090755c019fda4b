// Display modes, full screen and the full-screen menu strip.
#pragma once

void UpdateFullScreenMenuStrip();
