// The mouse commands: 49 switches keyboard, joystick and mouse input, 69
// chooses the cursor's mode, place and shape.
#pragma once

#include <cstdint>

#include "platform/cursor_shape_api.h"
#include "platform/window_api.h"

struct ObjectNode;

int32_t RunMouseSettingCommand();
int32_t RunMouseCommand();

// The resource number of a standard cursor shape (1..13); the arrow for any
// other value.
uint32_t StandardCursorResource(int64_t shape);
// A cursor from the layer's current picture, w × h with the hot spot. None
// for a missing layer or one without pixels; none after a box when the
// system refuses a bitmap or the cursor.
platform::CursorHandle CreateCursorFromLayer(platform::WindowHandle window, const ObjectNode* layer, int32_t w,
                                             int32_t h, int32_t hx, int32_t hy);
// The layer's picture becomes the main window's cursor, and the layer
// cursor it replaces is destroyed; false (nothing changed) when no cursor
// could be made.
bool UseLayerCursor(const ObjectNode* layer, int32_t hx, int32_t hy);
// The cursor made from a layer that the window class carries now, or none.
extern platform::CursorHandle LayerCursor;

// Back to the state of a fresh process (tests).
void ResetMouseCommandState();
