// Script commands 26 (font settings of a slot) and 27 (font query).
#pragma once

#include <cstdint>

// 0, or -1 after a reported error.
int32_t RunFontCommand();
int32_t RunFontQueryCommand();
