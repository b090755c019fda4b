// The Direct3D pass of a frame.
#pragma once

#include <cstdint>

// The next frame redraws the Direct3D layers (an E-mote character moves).
extern uint8_t GpuRedrawRequest;
