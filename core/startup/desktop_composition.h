// Switching the desktop's composition off, for players whose settings ask
// for it (systems with composition only).
#pragma once

// Loads "dwmapi.dll" and turns composition off when it is on. Any failure
// leaves composition as it is. The library stays loaded for the run.
void DisableDesktopComposition();
