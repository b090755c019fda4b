#include "render/direct3d_device.h"

// No Direct3D renderer is built yet: a device is never usable, so the engine
// takes its processor road.
int32_t InitDirect3D() { return 1; }

void ReleaseCaptureTexture() {}

void ReleaseDirect3D() {}
