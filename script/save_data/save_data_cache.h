// The pending blocks of the save command: one per data number 1..1024, each
// a block header and its payload, built in full before it is kept, and
// written out together when a save names a file or a memory slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/save_data/save_format.h"

struct SaveDataCacheTable {
    uint8_t* Block[kSaveDataNumbers];   // index = data number - 1
    uint32_t Length[kSaveDataNumbers];  // 0 = nothing pending
};
extern SaveDataCacheTable SaveDataCache;

// Frees the pending block of data number index + 1, or every block for -1.
void ClearSaveDataCache(int32_t index);

// Outcome of building a block; every failure leaves nothing pending.
enum class SaveBlockResult : uint8_t {
    kBuilt,
    kReported,  // a numbered error or a box has been shown
};

// A variable record of one element (whole = false) or of every element,
// Snappy-compressed behind its block header, kept pending for dataNumber
// (1..1024, not yet pending). Refuses (900000, fatal) a variable that holds
// no elements or an element index outside it, and (108070) data the loader
// could never take back.
SaveBlockResult BuildVariableSaveBlock(uint32_t dataNumber, uint32_t variable, bool whole, int64_t element);
// A list block of every variable whose class and type match, whole, in
// ascending number.
SaveBlockResult BuildVariableListSaveBlock(uint32_t dataNumber, uint8_t variableClass, uint8_t type);
// An image record of width x height BGRA pixels, top-down, zlib level 9,
// with the layer's has-alpha byte in its place. pixels nullptr saves the
// 1 x 1 grey picture of a layer without pixels (opaque).
SaveBlockResult BuildImageSaveBlock(uint32_t dataNumber, uint32_t width, uint32_t height, const uint32_t* pixels,
                                    uint8_t hasAlpha = 0);

// The uncompressed variable record (12 + record length is what the block's
// header says once it is compressed), valid until the variable or the next
// record changes; exposed for the loader's tests.
bool SerializeVariableRecord(uint32_t variable, bool whole, int64_t element, const uint8_t** record,
                             size_t* length);

// The shared scratch buffer's size now (0 before the first block).
size_t SaveScratchCapacity();
// Frees the scratch buffer (shut-down, tests).
void ReleaseSaveScratch();
