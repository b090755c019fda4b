#include "tests/fakes/fake_cursor.h"

#include "platform/cursor_pos_api.h"

namespace {
FakeCursor cursor;
}

FakeCursor& Cursor() { return cursor; }
void ResetFakeCursor() { cursor = FakeCursor{}; }

namespace platform {

bool QueryCursorPosition(int32_t* x, int32_t* y) {
    ++cursor.reads;
    if (!cursor.readable) return false;
    *x = cursor.x;
    *y = cursor.y;
    return true;
}

}  // namespace platform
