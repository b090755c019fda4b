// The engine's record of the mouse cursor's visibility and the request to
// change it, shared by the script's boxes, the error dialog and the input
// step (which hides an idle cursor).
#pragma once

#include <cstdint>

// 1 while the engine shows the cursor (the start), 0 once the input step hid it.
extern uint8_t CursorShown;
// 1 show, 2 hide, 0 nothing asked.
extern uint8_t CursorRequest;

// A box is about to open: a hidden cursor is asked back (once; a cursor the
// engine shows already is left alone).
void RequestCursorForBox();
// Carries out the request (ShowCursor) and clears it.
void ApplyCursorRequest();
