// The Direct3D pass of a frame.
#pragma once

#include <cstdint>

struct ObjectNode;

// The next frame redraws the Direct3D layers (an E-mote character moves).
extern uint8_t GpuRedrawRequest;
// Non-zero: a frame drawn by Direct3D is not composed again in software.
extern uint8_t GpuTargetMode;
// The layer that receives the Direct3D read-back, or none (layer image command).
extern ObjectNode* CaptureLayer;

// Draws the texture layers of the main window. Nothing uploads textures
// yet, so there is nothing to draw. Returns 0.
int32_t RenderFrameD3D();
