// The ".sd" save format "VIVO": a 4,112-byte header with a directory of
// 1,024 data numbers, then entries back to back. An entry is the u32 data
// number followed by a block: a 12-byte block header and its payload. The
// same byte image lives in memory save slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint8_t kSaveMagic[4] = {'V', 'I', 'V', 'O'};
inline constexpr uint32_t kSaveVersion = 480;
inline constexpr uint32_t kSaveDirectoryEntries = 1024;
inline constexpr uint32_t kSaveHeaderBytes = 16 + 4 * kSaveDirectoryEntries;  // 4,112
inline constexpr uint32_t kSaveBlockHeaderBytes = 12;
inline constexpr uint32_t kSaveEntryHeaderBytes = 4 + kSaveBlockHeaderBytes;
inline constexpr uint32_t kSaveDataNumbers = 1024;        // data numbers 1..1024
inline constexpr uint32_t kPackedSlotsDataNumber = 1024;  // where the memory slots are packed

enum SaveBlockKind : uint8_t {
    kSaveKindVariable = 0,  // Snappy-compressed variable record
    kSaveKindImage = 1,     // zlib-compressed image record
    kSaveKindList = 2,      // kind-0 sub-blocks, one per variable
};

// Largest data part of a variable record the loader accepts.
inline constexpr uint64_t kMaxSavedDataBytes = 40000000;
// The image record's own block (the layer's record as the 32-bit engine
// lays it out), and where width, height and the has-alpha byte sit in it.
inline constexpr uint32_t kImageRecordBytes = 1680;
inline constexpr uint32_t kImageRecordWidthAt = 136;
inline constexpr uint32_t kImageRecordHeightAt = 140;
// After the opacity, mask threshold and mask vagueness (16 bits each).
inline constexpr uint32_t kImageRecordHasAlphaAt = 150;
inline constexpr uint32_t kImageRecordHeaderBytes = 8 + kImageRecordBytes;  // 1,688

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void AppendLe32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    PutLe32(b, v);
    out->insert(out->end(), b, b + 4);
}

// Room for a zlib stream of n bytes: floor(12n/10), or zlib's own worst
// case where that is larger (tiny inputs).
inline uint64_t SaveZlibBound(uint64_t n) {
    const uint64_t tenth = n * 12 / 10;
    const uint64_t own = n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
    return tenth > own ? tenth : own;
}

// What an existing save image holds, once its whole entry chain is known
// to be sound.
struct SaveFileLayout {
    uint32_t count = 0;  // the header's entry count
    // Entries in file order: offset of the data-number field and the
    // entry's whole length (16 + stored size).
    struct Entry {
        uint32_t dataNumber;
        uint32_t offset;
        uint32_t length;
    };
    std::vector<Entry> entries;
};

enum class SaveChainFault : uint8_t {
    kNone,
    kNotSaveFile,     // too short, wrong magic, an entry past the end
    kWrongVersion,
    kBadDataNumber,   // an entry with data number 0 or above 1024
};

// Walks an existing save image from 4,112 to its end. On a fault, badNumber
// holds the offending data number for kBadDataNumber.
SaveChainFault ReadSaveFileLayout(const uint8_t* data, size_t size, SaveFileLayout* layout, uint32_t* badNumber);
