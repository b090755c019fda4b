// A RAVOD.DLL for native tests whose two entries are the host's zlib, so
// compressed pack entries and save data go through real zlib streams.
#pragma once

// Adds "RAVOD.DLL" with ordinals 1 (uncompress) and 2 (compress) to the
// scripted libraries; LoadZlibLibrary then takes it like the real one.
void AddRealZlibLibrary();
// AddRealZlibLibrary, then LoadZlibLibrary.
void LoadRealZlibLibrary();
