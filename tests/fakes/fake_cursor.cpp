/*
 * Keeps one cursor record that the platform calls update and tests read or script. Moves feed the
 * position that later queries return, while shape calls are logged in order. Window positions come
 * from the separate platform fake.
 */
#include "tests/fakes/fake_cursor.h"

#include <cstring>

#include "platform/cursor_pos_api.h"
#include "tests/fakes/fake_platform.h"

namespace {
FakeCursor cursor;
}

FakeCursor& Cursor() { return cursor; }
void ResetFakeCursor() { cursor = FakeCursor{}; }

namespace platform {

// The read is counted even when it fails, and then x and y keep the caller's values.
bool QueryCursorPosition(int32_t* x, int32_t* y) {
    ++cursor.reads;
    if (!cursor.readable) return false;
    *x = cursor.x;
    *y = cursor.y;
    return true;
}

// Resource 0x7F00 gives handle 0x17F00. The request is logged even if loading fails.
CursorHandle LoadStandardCursor(uint32_t resource) {
    cursor.loaded.push_back(resource);
    return cursor.loadFails ? 0 : 0x10000 + resource;
}

void SetClassCursor(WindowHandle window, CursorHandle handle) { cursor.classCursor[window] = handle; }

void SetCurrentCursor(CursorHandle handle) { cursor.setCursors.push_back(handle); }

void MoveCursorOnDesktop(int32_t x, int32_t y) {
    cursor.moves.emplace_back(x, y);
    cursor.x = x;
    cursor.y = y;
}

// The client area starts at the outer top-left corner, as in DesktopToClient.
bool ClientToDesktop(WindowHandle window, int32_t* x, int32_t* y) {
    // The window must be registered, since at() throws otherwise.
    const FakeWindow& w = Fake().windows.at(window);
    *x += w.x;
    *y += w.y;
    return true;
}

CursorHandle CreateCursorFromPixels(WindowHandle window, const uint8_t* pixels, int32_t w, int32_t h, int32_t hx,
                                    int32_t hy, CursorBuildFailure* failure) {
    *failure = cursor.buildFailure;
    if (cursor.buildFailure != CursorBuildFailure::None) return 0;
    // Only the first four bytes are kept, in host byte order, so pixels must hold at least one
    // 32-bit pixel.
    uint32_t first = 0;
    std::memcpy(&first, pixels, sizeof first);
    cursor.made.push_back({window, w, h, hx, hy, first});
    return cursor.nextMade++;
}

void DestroyPictureCursor(CursorHandle handle) {
    // A handle destroyed twice is listed twice.
    if (handle != 0) cursor.destroyed.push_back(handle);
}

}  // namespace platform
