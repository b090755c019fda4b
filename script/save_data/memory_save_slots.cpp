/*
 * Save data held in memory: the blocks pending in SaveDataCache are laid out as one save image in
 * a slot, and all the slots can then be compressed into one block that goes back into the cache as
 * a pending block itself. Both steps build their result in a fresh buffer and hand it over only
 * when it is complete, so a failure leaves slots and cache as they were.
 */
#include "script/save_data/memory_save_slots.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors/message_box.h"
#include "core/startup/helper_libraries.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_messages.h"

// Each slot owns its Data, a C heap buffer: Capacity is the size allocated, Length the bytes in
// use.
MemorySaveSlot MemorySaveSlots[kMemorySaveSlotCount];

// Frees nothing, so slots that still hold buffers go through ReleaseMemorySaveSlots instead.
void ClearMemorySaveSlots() { std::memset(MemorySaveSlots, 0, sizeof MemorySaveSlots); }

void ReleaseMemorySaveSlots() {
    for (MemorySaveSlot& slot : MemorySaveSlots) std::free(slot.Data);
    ClearMemorySaveSlots();
}

// The slot index must be below kMemorySaveSlotCount.
int32_t WritePendingBlocksToSlot(uint32_t slot) {
    constexpr uint32_t kLastSlotDataNumber = kSaveDataNumbers - 2;  // 1022
    uint64_t size = kSaveHeaderBytes;
    // Number 1023 is counted here but not copied below, so Capacity can exceed Length even above
    // the minimum size.
    for (uint32_t d = 1; d < kSaveDataNumbers; ++d)
        if (SaveDataCache.Length[d - 1] != 0) size += SaveDataCache.Length[d - 1] + 4;
    if (size < kMemorySaveSlotMinimum) size = kMemorySaveSlotMinimum;
    uint8_t* data = size <= UINT32_MAX ? static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size))) : nullptr;
    if (data == nullptr) {
        ShowMessageBox("", kSaveNoMemoryText);
        return -1;
    }
    std::memcpy(data, kSaveMagic, 4);
    PutLe32(data + 4, kSaveVersion);
    uint32_t at = kSaveHeaderBytes;
    uint32_t count = 0;
    for (uint32_t d = 1; d <= kLastSlotDataNumber; ++d) {
        const uint32_t length = SaveDataCache.Length[d - 1];
        if (length == 0) continue;
        // The directory entry holds the block's offset; absent numbers keep calloc's 0. With 10
        // bytes pending for number 3 and more for 5, entry 3 (at byte 24) holds kSaveHeaderBytes
        // and entry 5 (at byte 32) holds that plus 14.
        PutLe32(data + 16 + 4 * (d - 1), at);
        PutLe32(data + at, d);
        std::memcpy(data + at + 4, SaveDataCache.Block[d - 1], length);
        at += length + 4;
        ++count;
    }
    PutLe32(data + 8, count);
    PutLe32(data + 12, kSaveDirectoryEntries);
    MemorySaveSlot& target = MemorySaveSlots[slot];
    std::free(target.Data);
    target.Data = data;
    target.Capacity = static_cast<uint32_t>(size);
    target.Length = at;
    target.ReadPosition = 0;
    ClearSaveDataCache(-1);
    return 0;
}

int32_t PackMemorySlots() {
    uint64_t expanded = 0;
    uint64_t bound = kSaveBlockHeaderBytes;
    for (const MemorySaveSlot& slot : MemorySaveSlots) {
        expanded += uint64_t{slot.Length} + 8;
        // Reserves the worst case for every slot, so the writes below stay inside the block.
        bound += SaveZlibBound(slot.Length) + 8;
    }
    auto* block = bound <= UINT32_MAX ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bound))) : nullptr;
    if (block == nullptr) {
        ShowMessageBox("", kSaveNoMemoryText);
        return 0;
    }
    uint64_t at = kSaveBlockHeaderBytes;
    for (const MemorySaveSlot& slot : MemorySaveSlots) {
        uint32_t packed = 0;
        if (slot.Length != 0) {
            // On entry the room available, on return the compressed size.
            packed = static_cast<uint32_t>(SaveZlibBound(slot.Length));
            if (ZlibDllEntries.compress == nullptr ||
                ZlibDllEntries.compress(block + at + 8, &packed, slot.Data, slot.Length, 1) != 0 ||
                packed > SaveZlibBound(slot.Length)) {
                std::free(block);
                ShowMessageBox("", kSaveCompressErrorText);
                return 0;
            }
        }
        // An empty slot still writes its two zero lengths, so a slot's place in the sequence gives
        // its index.
        PutLe32(block + at, slot.Length);
        PutLe32(block + at + 4, packed);
        at += 8 + uint64_t{packed};
    }
    if (expanded > UINT32_MAX) {
        std::free(block);
        ShowMessageBox("", kSaveNoMemoryText);
        return 0;
    }
    block[0] = kSaveKindVariable;
    block[1] = 1;
    PutLe16(block + 2, 0);
    PutLe32(block + 4, static_cast<uint32_t>(at - kSaveBlockHeaderBytes));
    PutLe32(block + 8, static_cast<uint32_t>(expanded));
    // The block replaces a pending 1024 only once it is whole.
    ClearSaveDataCache(static_cast<int32_t>(kPackedSlotsDataNumber) - 1);
    // The cache now holds the buffer, so it is not freed here.
    SaveDataCache.Block[kPackedSlotsDataNumber - 1] = block;
    SaveDataCache.Length[kPackedSlotsDataNumber - 1] = static_cast<uint32_t>(at);
    return 0;
}
