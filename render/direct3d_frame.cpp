#include "render/direct3d_frame.h"

uint8_t GpuRedrawRequest = 0;
uint8_t GpuTargetMode = 0;

int32_t RenderFrameD3D() { return 0; }
