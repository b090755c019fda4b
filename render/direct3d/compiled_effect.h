// The compiled shader effect the engine carries; vtfxgen writes its bytes at
// build time.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t kCompiledShaderEffect[];
extern const size_t kCompiledShaderEffectSize;
