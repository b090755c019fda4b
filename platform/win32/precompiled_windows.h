// Read precompiled ahead of every source of the platform layer: nearly all
// of them start with <windows.h>, which alone costs a compiler about three
// seconds. NOMINMAX as the sources that use std::min and std::max want it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>
