// The engine's compiled shader effect: a D3DX9 binary effect (magic
// 0xFEFF0901) with the technique "VT_ShaderTest1", its two ps_2_0 pixel
// shaders written token by token, and each shader's constant table, through
// which the effect system binds the parameters and samplers by name.
#pragma once

#include <cstdint>
#include <vector>

namespace vtfx {

// What a variant leaves out; the engine ships the default. The others exist
// so that tests can show that each part is needed.
struct EffectOptions {
    bool ConstantTables = true;    // the CTAB comment block of each shader
    bool TextureBindings = true;   // the samplers' Texture states naming VT_Texture1/2
};

// The instruction tokens of pass 0 (cross-fade) or 1 (mask), version token
// and end token included, without the constant table.
std::vector<uint32_t> PassInstructionTokens(int pass);
// The whole shader as the effect carries it.
std::vector<uint8_t> PassShaderBytes(int pass, bool withConstantTable = true);
// The effect file.
std::vector<uint8_t> BuildShaderEffect(const EffectOptions& options = {});

}  // namespace vtfx
