/*
 * Defines the pass's shared state and a pass that draws nothing.
 */
#include "render/direct3d_frame.h"

uint8_t GpuRedrawRequest = 0;
uint8_t GpuTargetMode = 0;
ObjectNode* CaptureLayer = nullptr;

int32_t RenderFrameD3D() { return 0; }
