// vtfxgen: writes the engine's compiled shader effect, as the effect file
// itself or as a C++ source file holding its bytes for the engine build.
//
//   vtfxgen --source out.cpp     the bytes as kCompiledShaderEffect
//   vtfxgen --binary out.fxo     the effect file
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/vtfxgen/effect_writer.h"

namespace {

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteSource(const char* path, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> text;
    auto put = [&](const char* s) { text.insert(text.end(), s, s + std::strlen(s)); };
    put("// Written by vtfxgen at build time: the compiled shader effect.\n"
        "#include \"render/direct3d/compiled_effect.h\"\n\n"
        "alignas(4) const uint8_t kCompiledShaderEffect[] = {");
    char cell[16];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
        put(cell);
    }
    put("\n};\n");
    std::snprintf(cell, sizeof cell, "%zu", bytes.size());
    put("const size_t kCompiledShaderEffectSize = ");
    put(cell);
    put(";\n");
    return WriteAll(path, text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "--source") != 0 && std::strcmp(argv[1], "--binary") != 0)) {
        std::fprintf(stderr, "usage: vtfxgen --source out.cpp | --binary out.fxo\n");
        return 2;
    }
    const std::vector<uint8_t> effect = vtfx::BuildShaderEffect();
    const bool ok = std::strcmp(argv[1], "--source") == 0 ? WriteSource(argv[2], effect) : WriteAll(argv[2], effect);
    if (!ok) {
        std::fprintf(stderr, "vtfxgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
