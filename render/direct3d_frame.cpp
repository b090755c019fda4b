#include "render/direct3d_frame.h"

uint8_t GpuRedrawRequest = 0;
