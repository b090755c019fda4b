// The device states of each blend mode of a texture layer.
#pragma once

#include <cstdint>

#include "platform/direct3d_api.h"

// Sets the texture-stage, blend and texture-factor states of the mode for a
// quad of opacity o (0..255); modes 3 and 5 bind the white or black texture
// on stage 1. Modes without their own states (4, 8, 10..18) draw as mode 0.
// stage1Texture says whether the caller bound a texture on stage 1. false
// when a render state or a texture cannot be set.
bool ApplyBlendState(platform::D3dHandle device, int32_t mode, uint32_t o, bool stage1Texture);
// The vertex colour of a quad of opacity o in the mode.
uint32_t BlendVertexColour(int32_t mode, uint32_t o);
