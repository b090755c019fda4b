// The script's boxes ask for the cursor through the input step's record of
// its visibility (it hides an idle cursor; a box must show it again).
#pragma once

#include "render/input.h"

// A box is about to open: a hidden cursor is asked back (once; a cursor the
// engine shows already is left alone).
inline void RequestCursorForBox() { RequestCursorVisible(); }
