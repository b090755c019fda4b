// The Direct3D pass of a frame: the texture layers of the main window drawn
// as quads, masked or cross-faded through the effect, read back into the
// capture layer that the software compositor then composes.
#pragma once

#include <cstdint>

struct LayerImage;
struct ObjectNode;

// The next frame redraws the Direct3D layers (an E-mote character moves).
extern uint8_t GpuRedrawRequest;
// Non-zero: a frame drawn by Direct3D is not composed again in software.
extern uint8_t GpuTargetMode;
// The layer that receives the Direct3D read-back, or none (layer image command).
extern ObjectNode* CaptureLayer;

// One pass over the main window's layer set, read back into CaptureLayer.
// Returns 0.
int32_t RenderFrameD3D();
// Draws the texture-backed children of a group, a group after its own
// children. 0, or -1 when a mask or cross-fade path is refused.
int32_t DrawSpriteTree(ObjectNode* node);
// Draws one texture-backed image. 0, or -1 when a texture, render state or
// draw call fails.
int32_t DrawLayerQuadD3D(LayerImage* image, LayerImage* mask, LayerImage* fade, int32_t useOpacity, int32_t mode);
// Copies a render target of width x height into a BGRA block (stride
// width * 4). Returns 0.
int32_t CaptureBackBuffer(uintptr_t surface, uint8_t* pixels, int32_t width, int32_t height);
// Draws the source layer alone and installs the result, of the main
// window's logical size, as the target layer's new picture. Returns 0.
int32_t CaptureLayerToCg(ObjectNode* source, ObjectNode* target);
