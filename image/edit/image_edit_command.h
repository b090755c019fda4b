// Script command 2: edits the image of a layer. One instruction does one
// operation, chosen by the first of the operation parameters present in a
// fixed order: an effect, a scaling or rotation, a paste, blend or mask with
// further layers, a trim or canvas change, a copy, a swap, a texture paste or
// capture. Choosing a font slot and drawing text come on the way and let the
// search go on.
#pragma once

#include <cstdint>

inline constexpr uint8_t kImageEditCommand = 2;

// 0 (the task goes on) or -1 (after a report, a failing operation, or text
// drawing without text).
int32_t RunImageEditCommand();
