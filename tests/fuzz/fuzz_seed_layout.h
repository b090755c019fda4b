// What the seed maker and the fuzz targets agree on: the mode byte each
// target reads first, and the order of the compiled files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz_seeds {

// The compiled files in the order the compiled-data and assembler targets
// number them (low three bits of their first byte).
inline constexpr const char* kCompiledFiles[8] = {"vtcfg.vbn", "vte.vbn", "vtc.vbn", "vtt.vbn",
                                                  "vtt_list.vbn", "vtv.vbn", "vtl.vbn", "vtt00000.vbn"};
inline constexpr size_t kCompiledLabelIndex = 6;
inline constexpr size_t kCompiledScriptIndex = 7;
// Bits 4..5 of the compiled-data target's first byte.
inline constexpr uint8_t kCompiledWhole = 0x00;  // the rest is the file as it stands
inline constexpr uint8_t kCompiledXor = 0x10;    // the rest is XORed over the base game's file
inline constexpr uint8_t kCompiledFixed = 0x20;  // the file, then hashes and scrambling made right
inline constexpr uint8_t kCompiledModeMask = 0x30;

inline size_t DisassemblerIndex(const std::string& name) {
    for (size_t i = 0; i < 8; ++i)
        if (name == kCompiledFiles[i]) return i;
    return kCompiledScriptIndex;
}

// pack_fuzz: an input starting "VPF" is a pack; one starting with this byte
// is a flags byte and a pack whose hashes and checks are made right first.
inline constexpr uint8_t kPackFixed = 'S';

// vtpack_list_fuzz's first byte.
inline constexpr uint8_t kListPack = 0;
inline constexpr uint8_t kListFixedPack = 1;
inline constexpr uint8_t kListFiles = 2;

inline uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
    return v;
}
inline void PutU32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace fuzz_seeds
