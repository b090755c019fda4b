// The Direct3D device: set-up at the end of start-up and release at
// shut-down.
#pragma once

#include <cstdint>

// 0 ready; 1 unusable (the engine draws on the processor); -1 fatal.
int32_t InitDirect3D();
void ReleaseCaptureTexture();
void ReleaseDirect3D();
