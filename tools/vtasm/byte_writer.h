// Little-endian byte building for the compiled files, whatever the host.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vtasm {

using Bytes = std::vector<uint8_t>;

// The Put functions take 64 bits and keep only the low bytes they write, without a check: PutU8 of
// 0x1FF stores 0xFF. The caller must make sure the value fits.
inline void PutU8(Bytes& b, uint64_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void PutU16(Bytes& b, uint64_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU32(Bytes& b, uint64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the bit pattern rather than a converted number; 1.0 becomes 00 00 00 00 00 00 F0 3F.
inline void PutDouble(Bytes& b, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    PutU64(b, v);
}
inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void PutTextZ(Bytes& b, const std::string& s) {
    PutText(b, s);
    b.push_back(0);
}
// Overwrites four bytes already there and never grows the vector, so at + 4 must not exceed its
// size.
inline void SetU32(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reading side, for the disassembler; callers check the size first.
inline uint32_t GetU16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as int would
// reach the sign bit.
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t GetU64(const uint8_t* p) { return GetU32(p) | static_cast<uint64_t>(GetU32(p + 4)) << 32; }

}  // namespace vtasm
