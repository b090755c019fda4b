// The mouse cursor's position for native tests.
#pragma once

#include <cstdint>

struct FakeCursor {
    int32_t x = 400;
    int32_t y = 300;
    bool readable = true;
    int reads = 0;
};

FakeCursor& Cursor();
void ResetFakeCursor();
