/*
 * Computes MurmurHash2 and CRC-32 over byte buffers; the only shared data is a constant CRC table.
 * MurmurHash2 chains the begin, blocks and end steps that piecewise callers run themselves, in
 * that order. Crc32 is Crc32Continue started from 0.
 */
#include "core/hash.h"

#include <array>

namespace {

constexpr uint32_t kMurmurMultiplier = 0x5BD1E995u;

inline uint32_t ReadLittle32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // For i = 128, seven plain shifts leave 1 and the eighth gives 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t MurmurHash2Blocks(uint32_t h, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // One to three leftover bytes are ignored here, so only the last piece may have them, for
    // MurmurHash2End.
    for (size_t left = length; left >= 4; left -= 4, p += 4) {
        uint32_t k = ReadLittle32(p);
        k *= kMurmurMultiplier;
        k ^= k >> 24;
        k *= kMurmurMultiplier;
        h *= kMurmurMultiplier;
        h ^= k;
    }
    return h;
}

uint32_t MurmurHash2End(uint32_t h, const void* tail, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(tail);
    // Lengths 3 and 2 fall through to the single multiply; 0, or anything above 3, mixes in no
    // tail bytes.
    switch (length) {
        case 3:
            h ^= static_cast<uint32_t>(p[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint32_t>(p[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= static_cast<uint32_t>(p[0]);
            h *= kMurmurMultiplier;
            break;
        default:
            break;
    }
    h ^= h >> 13;
    h *= kMurmurMultiplier;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed) {
    // The algorithm mixes a 32-bit length; longer inputs are hashed in full
    // with their length taken modulo 2^32, as every 32-bit build does.
    const size_t whole = length & ~size_t{3};
    // A length of 10 gives whole = 8: two blocks, then a 2-byte tail.
    const uint32_t h = MurmurHash2Blocks(MurmurHash2Begin(length, seed), data, whole);
    return MurmurHash2End(h, static_cast<const uint8_t*>(data) + whole, length - whole);
}

uint32_t Crc32Continue(uint32_t crc, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Undoes the previous call's final inversion so that pieces chain; a crc of 0 becomes the
    // start value 0xFFFFFFFF.
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t Crc32(const void* data, size_t length) { return Crc32Continue(0, data, length); }
