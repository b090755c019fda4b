// The engine's codec libraries for native tests: ZADOV.DLL (PNG), VUROZ.DLL
// (Snappy) and REDID.DLL (WebP) are our own stand-ins built for the host,
// offered through the scripted libraries so the engine loads them as it
// loads the real ones.
#pragma once

// Adds the three libraries (and RAVOD.DLL over the host's zlib).
void AddCodecLibraries();
// AddCodecLibraries, then loads RAVOD, ZADOV, VUROZ and REDID.
void LoadCodecLibraries();
