// The E-mote driver stand-in. The engine only checks that a library of this
// name loads before it takes the wrapper (VTEmote.dll), which does all the
// work; this one has nothing to do.
#include <windows.h>

#include <cstdint>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

int32_t EmoteDriverVersion() { return 1; }

}  // extern "C"
