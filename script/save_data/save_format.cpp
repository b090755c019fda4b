#include "script/save_data/save_format.h"

#include <cstring>

#include "core/little_endian.h"

SaveChainFault ReadSaveFileLayout(const uint8_t* data, size_t size, SaveFileLayout* layout, uint32_t* badNumber) {
    layout->entries.clear();
    layout->count = 0;
    // Offsets are 32-bit: a larger file was never written by a save.
    if (size < kSaveHeaderBytes || size > UINT32_MAX || std::memcmp(data, kSaveMagic, 4) != 0) return SaveChainFault::kNotSaveFile;
    if (ReadLe32(data + 4) != kSaveVersion) return SaveChainFault::kWrongVersion;
    layout->count = ReadLe32(data + 8);
    uint64_t at = kSaveHeaderBytes;
    while (at < size) {
        if (at + kSaveEntryHeaderBytes > size) return SaveChainFault::kNotSaveFile;
        const uint32_t number = ReadLe32(data + at);
        if (number == 0 || number > kSaveDataNumbers) {
            *badNumber = number;
            return SaveChainFault::kBadDataNumber;
        }
        const uint64_t length = uint64_t{kSaveEntryHeaderBytes} + ReadLe32(data + at + 8);
        if (at + length > size) return SaveChainFault::kNotSaveFile;
        layout->entries.push_back({number, static_cast<uint32_t>(at), static_cast<uint32_t>(length)});
        at += length;
    }
    return SaveChainFault::kNone;
}
