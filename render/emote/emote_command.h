// Script command 12: drives the E-mote character of a layer (motions,
// texts, the library's values and variables).
#pragma once

#include <cstdint>

// -1 when the arguments cannot be decoded or the layer name is refused (or
// ids 15 and 16 name variables of the wrong type), otherwise 0.
int32_t RunEmotePlayerCommand();
