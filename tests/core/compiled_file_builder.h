// Compiled data files built byte by byte, as our compiler would write them
// (and as it would not): for the loaders' tests and the fuzz target.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"

namespace compiled_test {

class Bytes {
public:
    Bytes& U8(uint32_t v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Bytes& Text(const std::string& s) {  // with its terminator
        data.insert(data.end(), s.begin(), s.end());
        return U8(0);
    }
    Bytes& Raw(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Zeros(size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    // Overwrites the little-endian word at offset.
    Bytes& PutU32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<uint8_t> data;
};

// The common header: tag, version, count, and for the files with data from
// offset 16 a fourth word.
inline Bytes Header(uint32_t version, uint32_t count) { return Bytes().U32(0x6E627476).U32(version).U32(count); }

struct ProjectConfigFields {
    int32_t width = 640;
    int32_t height = 480;
    uint32_t showAtStart = 1;
    std::string imageOrder = std::string("\x01\x02\x03\x04\x05\x06\x00\x07", 8);
    std::string soundOrder = std::string("\x02\x01\x09\x08", 4);
    int32_t engineThreadMode = 0;
    uint32_t debugMode = 0;
    uint32_t soundMode = 1;
    uint32_t sizable = 0;
    uint32_t framed = 1;
    uint32_t option3 = 0;
    uint32_t sourceOrder1 = 0;
    uint32_t sourceOrder2 = 0;
    std::string title = "demo";
};

inline std::vector<uint8_t> ProjectConfigBytes(const ProjectConfigFields& f) {
    Bytes b = Header(1, 0).U32(0);
    b.U32(static_cast<uint32_t>(f.width)).U32(static_cast<uint32_t>(f.height)).U32(f.showAtStart);
    b.Raw(f.imageOrder).Raw(f.soundOrder);
    b.U32(static_cast<uint32_t>(f.engineThreadMode)).U32(f.debugMode).U32(f.soundMode).U32(f.sizable);
    b.U32(f.framed).U32(f.option3).U32(f.sourceOrder1).U32(f.sourceOrder2).U32(0);
    b.U16(static_cast<uint32_t>(f.title.size())).Raw(f.title);
    return b.data;
}

struct ParamDef {
    std::string name;
    uint8_t kind;
    uint8_t range;
};
struct CommandDef {
    std::string name;
    std::vector<ParamDef> params;
};

// count: the count word (the number of commands unless a test lies).
inline std::vector<uint8_t> CommandListBytes(const std::vector<CommandDef>& commands, int64_t count = -1,
                                             uint8_t keyBase = 0) {
    Bytes b = Header(1, count < 0 ? static_cast<uint32_t>(commands.size()) : static_cast<uint32_t>(count)).U32(0);
    for (const CommandDef& c : commands) {
        b.Text(c.name).U8(static_cast<uint32_t>(c.params.size()));
        for (const ParamDef& p : c.params) b.Text(p.name).U8(p.kind).U8(p.range);
    }
    for (int k = 0; k < 37; ++k) b.Text("errno " + std::to_string(k));
    for (int k = 0; k < 256; ++k) b.U8(static_cast<uint32_t>(k + keyBase));
    return b.data;
}

inline std::vector<uint8_t> ErrorTextBytes(const std::vector<std::pair<uint32_t, std::string>>& texts) {
    Bytes b = Header(1, static_cast<uint32_t>(texts.size())).U32(0);
    for (const auto& [code, text] : texts) b.U32(code).Text(text);
    return b.data;
}

inline std::vector<uint8_t> VariableTableBytes(uint32_t count, uint32_t version = 555, uint32_t word = 0) {
    return Header(version, count).U32(word).data;
}

struct ScriptEntry {
    uint32_t number;
    std::string name;
    uint32_t value;
};
inline std::vector<uint8_t> ScriptListBytes(const std::vector<ScriptEntry>& scripts, int64_t count = -1) {
    Bytes b = Header(1, count < 0 ? static_cast<uint32_t>(scripts.size()) : static_cast<uint32_t>(count));
    for (const ScriptEntry& s : scripts)
        b.U32(s.number).U32(static_cast<uint32_t>(s.name.size())).Raw(s.name).Zeros(16).U32(s.value);
    return b.data;
}

struct LabelEntry {
    std::string name;
    uint32_t instruction;
    uint16_t script;
    uint8_t ifDepth;
    uint8_t loopDepth;
    int64_t hash = -1;  // -1: the name's MurmurHash2
};
// Buckets as a compiler makes them unless given: the first record of each
// top byte, with the records sorted by hash.
std::vector<uint8_t> LabelTableBytes(const std::vector<LabelEntry>& labels,
                                     const std::vector<uint32_t>* buckets = nullptr);

// No definitions.
inline std::vector<uint8_t> EmptyDefinitionBytes() { return Bytes().U32(0).U32(1).U16(0).data; }

// A compiled script: n instructions of the given command numbers without
// arguments, scrambled with the script key.
std::vector<uint8_t> CompiledScriptBytes(const std::vector<uint8_t>& commands);

// The files a game needs to boot: one script "system.txt" whose label
// SYSTEM_START is at instruction 1, the stop command (0, 13, 0).
std::map<std::string, std::vector<uint8_t>> MinimalGame();

}  // namespace compiled_test
