/*
 * Turns variables and images into compressed blocks and holds each under its data number until a
 * save writes them out. A source is first measured, then laid out as one contiguous record,
 * compressed behind a 12-byte block header, and handed to the cache only when complete, so a
 * failure leaves the cache unchanged. One scratch buffer is shared by the builders and grows as
 * needed; it holds a single record at a time, which must be compressed before the next is laid
 * out. Whole numeric arrays bypass it and are compressed from the variable's own memory.
 */
#include "script/save_data/save_data_cache.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/startup/helper_libraries.h"
#include "script/save_data/save_messages.h"
#include "script/variables.h"

SaveDataCacheTable SaveDataCache;

namespace {

constexpr size_t kScratchStartBytes = 1048576;

uint8_t* scratch = nullptr;
size_t scratchCapacity = 0;

bool EnsureScratch(size_t length) {
    if (length <= scratchCapacity) return true;
    // Small needs get the full 1 MiB at once, larger ones twice the size asked: 3,000,000 bytes
    // gives 6,000,000, so slightly longer records that follow need no new allocation. realloc may
    // move the buffer, so pointers taken into it before the call are no longer valid.
    const size_t want = length <= kScratchStartBytes ? kScratchStartBytes : 2 * length;
    auto* grown = static_cast<uint8_t*>(std::realloc(scratch, want));
    // A failed realloc leaves the old buffer as it was, and scratch and its capacity still
    // describe it.
    if (grown == nullptr) return false;
    scratch = grown;
    scratchCapacity = want;
    return true;
}

SaveBlockResult NoMemory() {
    ShowMessageBox("", kSaveNoMemoryText);
    return SaveBlockResult::kReported;
}

// Takes over the block, which is not in the cache yet, and frees it, so the caller must not use it
// afterwards.
SaveBlockResult CompressFailed(uint8_t* block) {
    std::free(block);
    ShowMessageBox("", kSaveCompressErrorText);
    return SaveBlockResult::kReported;
}

SaveBlockResult Internal() {
    ReportScriptError(kErrorSaveInternal, 1);
    return SaveBlockResult::kReported;
}

// stored is the payload's compressed size and expanded its size once unpacked; neither counts this
// header. In a list block, expanded does count the headers of the blocks inside it.
void WriteBlockHeader(uint8_t* block, uint8_t kind, uint16_t variable, uint32_t stored, uint32_t expanded) {
    block[0] = kind;
    block[1] = 1;
    PutLe16(block + 2, variable);
    PutLe32(block + 4, stored);
    PutLe32(block + 8, expanded);
}


size_t StringLength(const VariableRecord* v, int64_t i) {
    return v->StringElements[i] != nullptr ? std::strlen(v->StringElements[i]) : 0;
}

// The record's length and data size, or a report when the variable cannot
// be saved as asked.
bool MeasureVariableRecord(const VariableRecord* v, bool whole, int64_t element, uint64_t* length) {
    if (v == nullptr || v->Type < kVarInt || v->Type > kVarString || v->ElementCount <= 0) {
        Internal();
        return false;
    }
    if (!whole && (element < 0 || element >= v->ElementCount)) {
        Internal();
        return false;
    }
    const int64_t first = whole ? 0 : element;
    const int64_t count = whole ? v->ElementCount : 1;
    uint64_t data = 0;
    if (v->Type == kVarString) {
        // Each string takes a 4-byte length and its bytes without a terminator: "ab" adds 6, an
        // empty or null one 4.
        for (int64_t i = first; i < first + count; ++i) data += 4 + StringLength(v, i);
    } else {
        data = 8 * static_cast<uint64_t>(count);
    }
    if (data > kMaxSavedDataBytes) {
        ReportScriptError(kErrorSaveDataTooLarge, 1);
        return false;
    }
    // A single element is stored with no dimensions. A whole 3 x 4 integer array has two: 12 + 4 *
    // 2 + 96 = 116 bytes.
    const uint32_t dims = whole ? static_cast<uint32_t>(v->DimensionCount) : 0;
    *length = 12 + 4 * dims + data;
    return true;
}

// The record's header: type, dimension count, sizes and data size; the
// address just past it, where the data goes.
uint8_t* PutRecordHeader(uint8_t* out, const VariableRecord* v, bool whole, uint64_t length) {
    const uint32_t dims = whole ? static_cast<uint32_t>(v->DimensionCount) : 0;
    PutLe32(out, v->Type);
    PutLe32(out + 4, dims);
    uint8_t* p = out + 8;
    for (uint32_t d = 0; d < dims; ++d, p += 4) PutLe32(p, v->Sizes[d]);
    // Recovers the data size from the total: 116 - 12 - 8 = 96 for the 3 x 4 array. The dimension
    // count must be derived as in MeasureVariableRecord, or this size and the data's position come
    // out wrong.
    PutLe32(p, static_cast<uint32_t>(length - 12 - 4 * dims));
    return p + 4;
}

void SerializeInto(uint8_t* out, const VariableRecord* v, bool whole, int64_t element, uint64_t length) {
    uint8_t* p = PutRecordHeader(out, v, whole, length);
    const int64_t first = whole ? 0 : element;
    const int64_t count = whole ? v->ElementCount : 1;
    if (v->Type == kVarString) {
        for (int64_t i = first; i < first + count; ++i) {
            const size_t n = StringLength(v, i);
            PutLe32(p, static_cast<uint32_t>(n));
            if (n != 0) std::memcpy(p + 4, v->StringElements[i], n);
            p += 4 + n;
        }
    } else {
        // i64 and f64 are both 8 bytes, stored little-endian as the engine runs.
        const void* values = v->Type == kVarInt ? static_cast<const void*>(v->IntElements + first)
                                                : static_cast<const void*>(v->FloatElements + first);
        std::memcpy(p, values, 8 * static_cast<size_t>(count));
    }
}

// The whole record of a variable, laid out where it can be compressed from:
// a whole integer or float array in place, its header in the headroom in
// front of the elements (the data is already the record's, little-endian
// as the engine runs); anything else serialised into the scratch buffer.
// nullptr when the scratch buffer cannot grow.
const uint8_t* LayOutRecord(const VariableRecord* v, bool whole, int64_t element, uint64_t length) {
    if (whole && (v->Type == kVarInt || v->Type == kVarFloat)) {
        auto* data = v->Type == kVarInt ? reinterpret_cast<uint8_t*>(v->IntElements)
                                        : reinterpret_cast<uint8_t*>(v->FloatElements);
        // The headroom must hold 12 bytes plus 4 for each dimension; for the 3 x 4 array the
        // record begins 116 - 96 = 20 bytes before the first element. Each save writes this header
        // anew and leaves the elements untouched.
        uint8_t* record = data - (length - 8 * static_cast<uint64_t>(v->ElementCount));
        PutRecordHeader(record, v, true, length);
        return record;
    }
    // A single number is copied out because the bytes in front of it can be other elements, which
    // a header would overwrite.
    if (!EnsureScratch(static_cast<size_t>(length))) return nullptr;
    SerializeInto(scratch, v, whole, element, length);
    return scratch;
}

// One kind-0 block (header + Snappy payload) of a laid-out record, at out,
// which has room for 12 + the Snappy bound. The block's length, or 0 after
// the compression box.
uint64_t CompressVariableBlock(uint8_t* out, uint16_t variable, const uint8_t* record, uint64_t recordLength) {
    if (SnappyDllEntries.compress == nullptr) return 0;
    // packed goes in as the room available and comes back as the size used.
    size_t packed = SnappyMaxCompressedLength(static_cast<size_t>(recordLength));
    if (SnappyDllEntries.compress(record, static_cast<size_t>(recordLength), out + kSaveBlockHeaderBytes, &packed) !=
            0 ||
        packed > SnappyMaxCompressedLength(static_cast<size_t>(recordLength)))
        return 0;
    WriteBlockHeader(out, kSaveKindVariable, variable, static_cast<uint32_t>(packed),
                     static_cast<uint32_t>(recordLength));
    return kSaveBlockHeaderBytes + packed;
}

// The cache owns the block from here on and frees it in ClearSaveDataCache. An earlier pointer is
// overwritten, so the data number must have nothing pending.
void Keep(uint32_t dataNumber, uint8_t* block, uint64_t length) {
    SaveDataCache.Block[dataNumber - 1] = block;
    SaveDataCache.Length[dataNumber - 1] = static_cast<uint32_t>(length);
}

}  // namespace

void ClearSaveDataCache(int32_t index) {
    const int32_t first = index < 0 ? 0 : index;
    const int32_t last = index < 0 ? static_cast<int32_t>(kSaveDataNumbers) - 1 : index;
    // An index past the table is ignored, while a negative one clears the whole table.
    if (last >= static_cast<int32_t>(kSaveDataNumbers)) return;
    for (int32_t i = first; i <= last; ++i) {
        std::free(SaveDataCache.Block[i]);
        SaveDataCache.Block[i] = nullptr;
        SaveDataCache.Length[i] = 0;
    }
}

// The record lies in the scratch buffer or in the variable's own memory, so the caller must not
// free it.
bool SerializeVariableRecord(uint32_t variable, bool whole, int64_t element, const uint8_t** record, size_t* length) {
    const VariableRecord* v = FindVariable(variable);
    uint64_t n = 0;
    if (!MeasureVariableRecord(v, whole, element, &n)) return false;
    const uint8_t* laid = LayOutRecord(v, whole, element, n);
    if (laid == nullptr) {
        NoMemory();
        return false;
    }
    *record = laid;
    *length = static_cast<size_t>(n);
    return true;
}

SaveBlockResult BuildVariableSaveBlock(uint32_t dataNumber, uint32_t variable, bool whole, int64_t element) {
    const uint8_t* record = nullptr;
    size_t length = 0;
    if (!SerializeVariableRecord(variable, whole, element, &record, &length)) return SaveBlockResult::kReported;
    // Sized for the worst case, since the packed length is known only after compression; the
    // length kept is the real one.
    auto* block = static_cast<uint8_t*>(std::malloc(kSaveBlockHeaderBytes + SnappyMaxCompressedLength(length)));
    if (block == nullptr) return NoMemory();
    const uint64_t blockLength = CompressVariableBlock(block, static_cast<uint16_t>(variable), record, length);
    if (blockLength == 0) return CompressFailed(block);
    Keep(dataNumber, block, blockLength);
    return SaveBlockResult::kBuilt;
}

SaveBlockResult BuildVariableListSaveBlock(uint32_t dataNumber, uint8_t variableClass, uint8_t type) {
    // Measure every member first, so the block is allocated once.
    uint64_t bound = kSaveBlockHeaderBytes;
    for (uint32_t n = 0; n < VariableCount; ++n) {
        const VariableRecord* v = VariableTable[n];
        if (v == nullptr || v->Class != variableClass || v->Type != type) continue;
        uint64_t length = 0;
        // One member that cannot be saved, such as one with no elements, refuses the whole list
        // before anything is allocated.
        if (!MeasureVariableRecord(v, true, 0, &length)) return SaveBlockResult::kReported;
        bound += kSaveBlockHeaderBytes + SnappyMaxCompressedLength(static_cast<size_t>(length));
    }
    if (bound > UINT32_MAX) {
        ReportScriptError(kErrorSaveDataTooLarge, 1);
        return SaveBlockResult::kReported;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bound)));
    if (block == nullptr) return NoMemory();
    // Leaves room for the list's own header, which is written last, when its sizes are known. With
    // no matching variable that header is the whole block, with both sizes 0.
    uint64_t at = kSaveBlockHeaderBytes;
    uint64_t expanded = 0;
    for (uint32_t n = 0; n < VariableCount; ++n) {
        const VariableRecord* v = VariableTable[n];
        // Must select the same variables as the measuring pass, or the block could be too small
        // for what is written.
        if (v == nullptr || v->Class != variableClass || v->Type != type) continue;
        uint64_t length = 0;
        MeasureVariableRecord(v, true, 0, &length);
        const uint8_t* record = LayOutRecord(v, true, 0, length);
        if (record == nullptr) {
            std::free(block);
            return NoMemory();
        }
        const uint64_t sub = CompressVariableBlock(block + at, static_cast<uint16_t>(n), record, length);
        if (sub == 0) return CompressFailed(block);
        at += sub;
        // Two records of 116 and 20 bytes add 128 and 32, giving 160.
        expanded += kSaveBlockHeaderBytes + length;
    }
    if (expanded > UINT32_MAX) {
        std::free(block);
        ReportScriptError(kErrorSaveDataTooLarge, 1);
        return SaveBlockResult::kReported;
    }
    WriteBlockHeader(block, kSaveKindList, 0, static_cast<uint32_t>(at - kSaveBlockHeaderBytes),
                     static_cast<uint32_t>(expanded));
    Keep(dataNumber, block, at);
    return SaveBlockResult::kBuilt;
}

SaveBlockResult BuildImageSaveBlock(uint32_t dataNumber, uint32_t width, uint32_t height, const uint32_t* pixels,
                                    uint8_t hasAlpha) {
    static const uint32_t kGrey = 0x00808080;
    if (pixels == nullptr) {
        width = height = 1;
        pixels = &kGrey;
        hasAlpha = 0;
    }
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return Internal();
    // Widened before multiplying. At the 8192 x 8192 limit this is 268,435,456 bytes, which still
    // fits the 32-bit size fields.
    const uint64_t pixelBytes = uint64_t{width} * height * 4;
    const uint64_t length = kImageRecordHeaderBytes + pixelBytes;
    if (!EnsureScratch(static_cast<size_t>(length))) return NoMemory();
    // The buffer may hold an earlier record, so header bytes not set below must be cleared.
    std::memset(scratch, 0, kImageRecordHeaderBytes);
    PutLe32(scratch, kImageRecordBytes);
    PutLe32(scratch + 4, static_cast<uint32_t>(pixelBytes));
    PutLe32(scratch + 8 + kImageRecordWidthAt, width);
    PutLe32(scratch + 8 + kImageRecordHeightAt, height);
    scratch[8 + kImageRecordHasAlphaAt] = hasAlpha != 0 ? 1 : 0;
    std::memcpy(scratch + kImageRecordHeaderBytes, pixels, static_cast<size_t>(pixelBytes));
    const uint64_t bound = SaveZlibBound(length);
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kSaveBlockHeaderBytes + bound)));
    if (block == nullptr) return NoMemory();
    if (ZlibDllEntries.compress == nullptr) return CompressFailed(block);
    uint32_t packed = static_cast<uint32_t>(bound);
    if (ZlibDllEntries.compress(block + kSaveBlockHeaderBytes, &packed, scratch, static_cast<uint32_t>(length), 9) != 0 ||
        packed > bound)
        return CompressFailed(block);
    WriteBlockHeader(block, kSaveKindImage, 0, packed, static_cast<uint32_t>(length));
    Keep(dataNumber, block, kSaveBlockHeaderBytes + uint64_t{packed});
    return SaveBlockResult::kBuilt;
}

size_t SaveScratchCapacity() { return scratchCapacity; }

void ReleaseSaveScratch() {
    std::free(scratch);
    // Reset so that the next EnsureScratch allocates anew. Pending blocks have their own memory
    // and are unaffected.
    scratch = nullptr;
    scratchCapacity = 0;
}
