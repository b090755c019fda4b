// Writers of the compiled data files under "vtbin": the project
// configuration, error texts, command list, variable table header, script
// list, variable definitions, label table and the compiled scripts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/vtasm/project_model.h"

namespace vtasm {

// The first words of every file: tag at 0 and version at 4 (the count at 8
// comes from the contents); "word4" is the fourth word of the files that
// have one (vte, vtc, vtt, vtcfg).
struct FileHeader {
    uint32_t tag = 0;
    uint32_t version = 0;
    uint32_t word4 = 0;
};

struct ConfigFields {
    int32_t width = 640, height = 480;
    uint32_t show = 1;
    std::array<uint8_t, 8> image_order{1, 2, 3, 4, 8, 10, 9, 0};  // bmp png jpg gif vcg webp psb
    std::array<uint8_t, 4> sound_order{6, 5, 0, 0};                // ogg wav
    int32_t thread = 0;
    uint32_t debug = 0, sound = 1, sizable = 0, framed = 1, option3 = 0, source1 = 0, source2 = 0, reserved = 0;
    std::string title;  // CP932
    std::optional<uint32_t> title_length;  // written in place of the real length
};

Bytes WriteConfigFile(const ConfigFields& cfg, const FileHeader& h);
Bytes WriteErrorFile(const std::vector<std::pair<uint32_t, std::string>>& texts, const FileHeader& h);
Bytes WriteCommandFile(const CommandTable& commands, const std::vector<std::string>& errno_texts,
                       const std::array<uint8_t, 256>& keymap, const FileHeader& h);
Bytes WriteVariableTableHeader(uint32_t highest_number, uint32_t word, const FileHeader& h);
Bytes WriteScriptList(const std::vector<ScriptEntry>& scripts, const FileHeader& h);
Bytes WriteVariableDefinitions(const BuiltinTable& builtins, const std::vector<VarDecl>& vars, const FileHeader& h);
Bytes WriteLabelTable(const std::vector<LabelDef>& labels, const FileHeader& h);
Bytes WriteCompiledScript(const CompiledScript& script, const std::array<uint8_t, 4>& key);

// The 37 texts behind the commands in "vtc.vbn", indexed by the C runtime's
// error number.
std::vector<std::string> DefaultErrnoTexts();

}  // namespace vtasm
