/*
 * Hands the process entry to EngineMain and returns its result.
 */
#include <windows.h>

#include <cstdint>

#include "core/startup/engine_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    return EngineMain(reinterpret_cast<uintptr_t>(instance), showCommand);
}
