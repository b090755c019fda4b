// The stand-in E-mote data file: our own small format, written by vtemotegen
// and read by VTEmote.dll. Little-endian:
//   "VTEMTEST", u16 version (1), u16 motion count,
//   u32 width, u32 height (the character's rectangle in pixels),
//   u32 colour (A8R8G8B8, shown while no motion has started),
//   per motion: u8 name length, the name (UTF-8), u32 length in frames,
//   u32 colour.
// Nothing may follow the last motion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vtemote {

struct Motion {
    std::string Name;
    uint32_t Frames = 0;
    uint32_t Colour = 0;
};

struct CharacterData {
    uint32_t Width = 0, Height = 0;
    uint32_t Colour = 0;
    std::vector<Motion> Motions;
};

inline constexpr char kMagic[8] = {'V', 'T', 'E', 'M', 'T', 'E', 'S', 'T'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kMaxSide = 4096;

// false for anything that is not exactly one well-formed file (bad magic or
// version, a side of 0 or above kMaxSide, a short or overlong file).
bool ParseCharacterData(const uint8_t* data, size_t size, CharacterData* out);
// The file's bytes; the names must be at most 255 bytes.
std::vector<uint8_t> WriteCharacterData(const CharacterData& character);

}  // namespace vtemote
