// Shift-JIS (code page 932) byte scanning shared by every text and path routine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::array<uint8_t, 256> MakeLeadByteTable() {
    std::array<uint8_t, 256> t{};
    for (int b = 0x81; b <= 0x9F; ++b) t[b] = 1;
    for (int b = 0xE0; b <= 0xFC; ++b) t[b] = 1;
    return t;
}

// Lead bytes of a two-byte Shift-JIS character: 0x81-0x9F and 0xE0-0xFC.
inline constexpr std::array<uint8_t, 256> LeadByteTable = MakeLeadByteTable();

inline bool IsLeadByte(uint8_t b) { return LeadByteTable[b] != 0; }

// Length in bytes of the character starting at text[0]. A lead byte followed
// by the end of the text counts as one byte, so a scan never steps over the
// terminating zero.
inline size_t SjisCharLength(const char* text) {
    return (IsLeadByte(static_cast<uint8_t>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// Lower-cases ASCII A-Z in place, leaving both bytes of every two-byte
// character untouched (a trail byte may be 'A'..'Z').
void LowerAsciiSjis(char* text);

// Replaces every single-byte `from` with `to`; trail bytes equal to `from`
// (0x5C '\' is a common trail byte) are left alone.
void ReplaceByteSjis(char* text, char from, char to);

// Pointer to the last whole character of text, or nullptr when text is empty.
const char* LastSjisChar(const char* text);

// Copies at most cap-1 bytes of src into dst without splitting a two-byte
// character, and terminates dst. Returns the number of bytes copied.
size_t CopySjisBounded(char* dst, size_t cap, const char* src, size_t srcLen);
