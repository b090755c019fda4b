// Constants of the pack format and the script key that the engine and the
// project's tools (the pack writer, the script assembler) must agree on. They
// are this project's own choice: packs and scripts from other tool sets do not
// use the same values and are not readable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The twelve pairs of name-length codes that the pack name table exchanges.
// No value appears twice, so the table is its own inverse.
inline constexpr uint8_t kPackNameTablePairs[12][2] = {
    {3, 200},  {7, 91},   {12, 45},  {18, 130}, {25, 66},   {31, 177},
    {40, 99},  {52, 141}, {58, 222}, {73, 160}, {84, 119},  {105, 250},
};

constexpr std::array<uint8_t, 256> MakePackNameTable() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    for (const auto& pair : kPackNameTablePairs) {
        uint8_t a = t[pair[0]];
        t[pair[0]] = t[pair[1]];
        t[pair[1]] = a;
    }
    return t;
}

// The table as both sides build it: T[255 - b] is the length of a name whose
// stored length byte is b.
inline constexpr std::array<uint8_t, 256> kPackNameTable = MakePackNameTable();

// A name byte c is stored as ~(c ^ kPackNameXor).
inline constexpr uint8_t kPackNameXor = 0xB9;

constexpr uint8_t ScramblePackNameByte(uint8_t c) { return static_cast<uint8_t>(~(c ^ kPackNameXor)); }
constexpr uint8_t UnscramblePackNameByte(uint8_t s) { return static_cast<uint8_t>(~s ^ kPackNameXor); }

// The stored length byte of a name of `length` bytes (1..255).
constexpr uint8_t ScramblePackNameLength(uint8_t length) { return static_cast<uint8_t>(255 - kPackNameTable[length]); }
constexpr uint8_t UnscramblePackNameLength(uint8_t stored) { return kPackNameTable[255 - stored]; }

// The program's title word: its CRC-32, most significant byte first, is the
// key of compiled scripts. Never stored anywhere.
inline constexpr char kScriptTitleWord[] = "VANTOR";
inline constexpr size_t kScriptTitleWordLength = sizeof(kScriptTitleWord) - 1;

// The pack file layout.
inline constexpr char kPackMagic[4] = {'V', 'P', 'F', '\0'};
inline constexpr uint32_t kPackCurrentVersion = 555;
inline constexpr uint32_t kPackOldestVersion = 234;
inline constexpr uint32_t kPackHeaderBytes = 32;
inline constexpr uint32_t kPackEntryFixedBytes = 27;  // an entry is 27 + name length bytes
inline constexpr uint32_t kPackBlockBytes = 1024;     // recovery block and parity length
inline constexpr uint8_t kPackMethodStored = 0;
inline constexpr uint8_t kPackMethodZlib = 1;
