// The compiled shader effect is pinned byte for byte: its layout was checked
// under Wine by pixels and device state, and a change that still loads can
// silently bind nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/hash.h"
#include "render/direct3d/compiled_effect.h"
#include "tools/vtfxgen/effect_writer.h"

namespace {

uint32_t WordAt(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t w;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

// Written out by hand from the instruction listings of the two passes; the
// same tokens as an assembler gives for that text.
const std::vector<uint32_t> kPass0Tokens = {
    0xffff0200, 0x0200001f, 0x80000000, 0xb0030000, 0x0200001f, 0x90000000, 0xa00f0800, 0x0200001f,
    0x90000000, 0xa00f0801, 0x03000042, 0x800f0000, 0xb0e40000, 0xa0e40800, 0x03000042, 0x800f0001,
    0xb0e40000, 0xa0e40801, 0x04000012, 0x800f0002, 0xa0000001, 0x80e40001, 0x80e40000, 0x03000005,
    0x80080002, 0x80ff0002, 0xa0000000, 0x02000001, 0x800f0800, 0x80e40002, 0x0000ffff};
const std::vector<uint32_t> kPass1Tokens = {
    0xffff0200, 0x0200001f, 0x80000000, 0xb0030000, 0x0200001f, 0x90000000, 0xa00f0800, 0x0200001f,
    0x90000000, 0xa00f0801, 0x05000051, 0xa00f0003, 0x3f000000, 0x00000000, 0x00000000, 0x00000000,
    0x03000042, 0x800f0000, 0xb0e40000, 0xa0e40800, 0x03000042, 0x800f0001, 0xb0e40000, 0xa0e40801,
    0x04000004, 0x80010002, 0x81000001, 0xa0000003, 0xa0000001, 0x03000005, 0x80110002, 0x80000002,
    0xa0000002, 0x03000005, 0x80010002, 0x80000002, 0xa0000000, 0x03000005, 0x80080000, 0x80ff0000,
    0x80000002, 0x02000001, 0x800f0800, 0x80e40000, 0x0000ffff};

TEST(VtfxgenTest, ShaderInstructionsMatchTheListings) {
    EXPECT_EQ(vtfx::PassInstructionTokens(0), kPass0Tokens);
    EXPECT_EQ(vtfx::PassInstructionTokens(1), kPass1Tokens);
}

TEST(VtfxgenTest, EachShaderCarriesItsConstantTableAfterTheVersion) {
    const std::vector<uint8_t> pass0 = vtfx::PassShaderBytes(0), pass1 = vtfx::PassShaderBytes(1);
    EXPECT_EQ(pass0.size(), 376u);
    EXPECT_EQ(pass1.size(), 480u);
    EXPECT_EQ(WordAt(pass0, 4), 0x003efffeu);
    EXPECT_EQ(WordAt(pass1, 4), 0x004afffeu);
    EXPECT_EQ(std::memcmp(pass0.data() + 8, "CTAB", 4), 0);
    // The names the effect binds by must appear in the table as spelled.
    for (const char* name : {"Samp1", "Samp2", "VT_AlphaVal", "VT_FadeVal", "ps_2_0"}) {
        const std::string text(pass0.begin(), pass0.end());
        EXPECT_NE(text.find(std::string(name) + '\0'), std::string::npos) << name;
    }
    EXPECT_NE(std::string(pass1.begin(), pass1.end()).find(std::string("VT_FadeVal2") + '\0'), std::string::npos);
    EXPECT_EQ(vtfx::PassShaderBytes(0, false).size(), kPass0Tokens.size() * 4);
}

TEST(VtfxgenTest, TheEffectIsPinned) {
    const std::vector<uint8_t> effect = vtfx::BuildShaderEffect();
    ASSERT_EQ(effect.size(), 2140u);
    EXPECT_EQ(WordAt(effect, 0), 0xFEFF0901u);
    EXPECT_EQ(WordAt(effect, 4), 952u) << "the unstructured area";
    // Parameters 7, techniques 1, the skipped word, objects 7.
    EXPECT_EQ(WordAt(effect, 8 + 952), 7u);
    EXPECT_EQ(WordAt(effect, 8 + 952 + 4), 1u);
    EXPECT_EQ(WordAt(effect, 8 + 952 + 12), 7u);
    EXPECT_EQ(Crc32(effect.data(), effect.size()), 0xefb935b0u);
    // The variants that load but bind nothing differ exactly by the parts left out.
    EXPECT_EQ(vtfx::BuildShaderEffect({.ConstantTables = false}).size(), 1588u);
    EXPECT_EQ(vtfx::BuildShaderEffect({.TextureBindings = false}).size(), 2068u);
}

TEST(VtfxgenTest, TheEngineCarriesWhatTheToolWrites) {
    const std::vector<uint8_t> effect = vtfx::BuildShaderEffect();
    ASSERT_EQ(kCompiledShaderEffectSize, effect.size());
    EXPECT_EQ(std::memcmp(kCompiledShaderEffect, effect.data(), effect.size()), 0);
}

}  // namespace
