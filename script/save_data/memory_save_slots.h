// The 500 memory save slots: each a byte image of a save file held for the
// run, and packed all together into data number 1024 of a file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kMemorySaveSlotCount = 500;
inline constexpr uint32_t kMemorySaveSlotMinimum = 0xC800;  // 51,200 bytes

struct MemorySaveSlot {
    uint8_t* Data;
    uint32_t Capacity;
    uint32_t Length;
    uint32_t ReadPosition;
};
extern MemorySaveSlot MemorySaveSlots[kMemorySaveSlotCount];

// Start-up: every slot empty (nothing is freed: the fields are zeroed).
void ClearMemorySaveSlots();
// Frees every slot's buffer and empties it (shut-down, tests).
void ReleaseMemorySaveSlots();

// Writes the pending blocks of data numbers 1..1022 into the slot as a new
// save image (pending 1023 and 1024 are dropped), then empties the cache.
// The new image is built in a fresh buffer and swapped in, so a failure
// leaves the slot and the cache as they were. 0, or -1 after the box.
int32_t WritePendingBlocksToSlot(uint32_t slot);

// Builds the pending block of data number 1024 from all 500 slots, each
// compressed with zlib at level 1. A compression failure drops the block
// after the box. Returns 0 either way.
int32_t PackMemorySlots();
