// The mouse cursor's shape and place: standard cursors, cursors made from a
// picture, the window class's cursor, and moving the cursor.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

using CursorHandle = uintptr_t;  // 0 = none

// The system's standard cursors by their resource numbers (IDC_*).
inline constexpr uint32_t kCursorArrow = 32512;
inline constexpr uint32_t kCursorIBeam = 32513;
inline constexpr uint32_t kCursorWait = 32514;
inline constexpr uint32_t kCursorCross = 32515;
inline constexpr uint32_t kCursorUpArrow = 32516;
inline constexpr uint32_t kCursorSizeNwse = 32642;
inline constexpr uint32_t kCursorSizeNesw = 32643;
inline constexpr uint32_t kCursorSizeWe = 32644;
inline constexpr uint32_t kCursorSizeNs = 32645;
inline constexpr uint32_t kCursorSizeAll = 32646;
inline constexpr uint32_t kCursorNo = 32648;
inline constexpr uint32_t kCursorHand = 32649;
inline constexpr uint32_t kCursorAppStarting = 32650;
inline constexpr uint32_t kCursorHelp = 32651;

// LoadCursorA(NULL, resource); 0 when it cannot be loaded.
CursorHandle LoadStandardCursor(uint32_t resource);
// The cursor of the window's class (GCLP_HCURSOR).
void SetClassCursor(WindowHandle window, CursorHandle cursor);
// SetCursor; 0 hides the cursor's shape.
void SetCurrentCursor(CursorHandle cursor);
// SetCursorPos.
void MoveCursorOnDesktop(int32_t x, int32_t y);
// ClientToScreen; false when it cannot be converted.
bool ClientToDesktop(WindowHandle window, int32_t* x, int32_t* y);

enum class CursorBuildFailure { None, Bitmap, Icon };
// A cursor of w × h pixels (top-down rows of 0xAARRGGBB words) with the hot
// spot (hx, hy): a 32-bit DIB section on the window's device context for the
// colours and a cleared 1-bit mask. 0 with the failing step in failure; both
// bitmaps are deleted either way.
CursorHandle CreateCursorFromPixels(WindowHandle window, const uint8_t* pixels, int32_t w, int32_t h, int32_t hx,
                                    int32_t hy, CursorBuildFailure* failure);
// DestroyIcon of a cursor made by CreateCursorFromPixels.
void DestroyPictureCursor(CursorHandle cursor);

}  // namespace platform
