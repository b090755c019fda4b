// The mouse cursor for native tests: its position, and the shapes the engine
// loads, makes, sets and destroys.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/cursor_shape_api.h"

struct FakeMadeCursor {
    uintptr_t window;
    int32_t w, h, hx, hy;
    uint32_t firstPixel;
};

struct FakeCursor {
    int32_t x = 400;
    int32_t y = 300;
    bool readable = true;
    int reads = 0;

    // Standard cursors load as 0x10000 + resource unless loading fails.
    bool loadFails = false;
    std::vector<uint32_t> loaded;
    std::map<uintptr_t, uintptr_t> classCursor;  // window -> cursor
    std::vector<uintptr_t> setCursors;           // every SetCursor
    std::vector<std::pair<int32_t, int32_t>> moves;  // SetCursorPos, desktop pixels
    // Made cursors count up from 0x20001; the failure is reported instead.
    platform::CursorBuildFailure buildFailure = platform::CursorBuildFailure::None;
    std::vector<FakeMadeCursor> made;
    std::vector<uintptr_t> destroyed;
    uintptr_t nextMade = 0x20001;
};

FakeCursor& Cursor();
void ResetFakeCursor();
