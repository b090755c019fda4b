#include "script/save_data/save_loader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/frame_pacer.h"
#include "core/little_endian.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "image/layer_commands/layer_name.h"
#include "platform/file_api.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_command.h"
#include "script/save_data/save_format.h"
#include "script/save_data/save_messages.h"
#include "script/save_data/saved_layer_image.h"
#include "script/script_errors.h"
#include "script/variables.h"

namespace {

constexpr uint64_t kMaxVariableExpanded = 12 + 4 * 8 + kMaxSavedDataBytes;  // header + sizes + data
constexpr uint64_t kMaxImageExpanded = kImageRecordHeaderBytes + uint64_t{8192} * 8192 * 4;
constexpr uint32_t kMaxStringBytes = 4096;
constexpr uint8_t kDeclareCommands[4] = {0, 50, 25, 92};  // by variable type

// Expanded records: filled by the decompressor, so never zeroed first.
struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using ExpandedBuffer = std::unique_ptr<uint8_t, FreeBytes>;
ExpandedBuffer AllocateExpanded(size_t n) { return ExpandedBuffer(static_cast<uint8_t*>(std::malloc(n != 0 ? n : 1))); }

int32_t Damaged(const char* source) {
    ShowMessageBox("", kLoadDamagedText, source);
    return -1;
}

// Where the entry comes from: a file read piece by piece, or a slot's bytes.
struct SaveSource {
    platform::FileHandle file = 0;
    const uint8_t* memory = nullptr;
    uint64_t length = 0;

    bool Read(uint64_t at, void* out, size_t n) const {
        if (at > length || n > length - at) return false;
        if (memory != nullptr) {
            std::memcpy(out, memory + at, n);
            return true;
        }
        return platform::SeekOpenFile(file, static_cast<int64_t>(at)) && platform::ReadOpenFile(file, out, n) == n;
    }
};

struct RecordShape {
    uint32_t type;
    uint32_t dims;
    uint32_t dataSize;
    const uint8_t* sizes;
    const uint8_t* data;
};

// The checks of a record against its variable; on success the shape and
// the element count to store.
int32_t CheckVariableRecord(const VariableRecord* v, bool whole, const uint8_t* record, size_t length,
                            int64_t element, const char* source, RecordShape* shape, int64_t* count) {
    if (length < 12) return Damaged(source);
    shape->type = ReadLe32(record);
    const uint8_t variableType = v != nullptr ? v->Type : uint8_t{kVarNone};
    if (shape->type != variableType) {
        if (shape->type < kVarInt || shape->type > kVarString) {
            ReportScriptError(kErrorSaveInternal, 1);
            return -1;
        }
        const char* typeName = variableType >= kVarInt && variableType <= kVarString
                                   ? CommandNameOf(kDeclareCommands[variableType])
                                   : "";
        ReportScriptError(kErrorLoadWrongType, 1, CommandNameOf(kCommandLoad), typeName);
        return -1;
    }
    shape->dims = ReadLe32(record + 4);
    if (shape->dims > kMaxDimensions) {
        ReportScriptError(kErrorSaveInternal, 1);
        return -1;
    }
    if (length < 12 + 4 * uint64_t{shape->dims}) return Damaged(source);
    shape->sizes = record + 8;
    shape->dataSize = ReadLe32(record + 8 + 4 * shape->dims);
    if (shape->dataSize > kMaxSavedDataBytes) {
        ReportScriptError(kErrorSaveDataTooLarge, 1);
        return -1;
    }
    if (12 + 4 * uint64_t{shape->dims} + shape->dataSize > length) return Damaged(source);
    shape->data = record + 12 + 4 * shape->dims;
    const uint32_t expectDims = whole ? static_cast<uint32_t>(v->DimensionCount) : 0;
    if (shape->dims != expectDims) {
        ReportScriptError(kErrorLoadDimensionCount, 1);
        return -1;
    }
    for (uint32_t d = 0; d < shape->dims; ++d) {
        if (ReadLe32(shape->sizes + 4 * d) != v->Sizes[d]) {
            ReportScriptError(kErrorLoadDimensionSizes, 1);
            return -1;
        }
    }
    *count = whole ? v->ElementCount : 1;
    const int64_t first = whole ? 0 : element;
    if (first < 0 || first + *count > v->ElementCount) return Damaged(source);
    if (shape->type != kVarString) {
        if (shape->dataSize != 8 * static_cast<uint64_t>(*count)) return Damaged(source);
        return 0;
    }
    uint64_t at = 0;
    for (int64_t i = 0; i < *count; ++i) {
        if (at + 4 > shape->dataSize) return Damaged(source);
        const uint32_t n = ReadLe32(shape->data + at);
        if (n > kMaxStringBytes || at + 4 + n > shape->dataSize) return Damaged(source);
        at += 4 + uint64_t{n};
    }
    if (at != shape->dataSize) return Damaged(source);
    return 0;
}

void CommitVariableRecord(VariableRecord* v, bool whole, int64_t element, const RecordShape& shape, int64_t count) {
    const int64_t first = whole ? 0 : element;
    if (shape.type == kVarInt) {
        std::memcpy(v->IntElements + first, shape.data, 8 * static_cast<size_t>(count));
    } else if (shape.type == kVarFloat) {
        std::memcpy(v->FloatElements + first, shape.data, 8 * static_cast<size_t>(count));
    } else {
        const uint8_t* p = shape.data;
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t n = ReadLe32(p);
            SetStringElement(v, first + i, reinterpret_cast<const char*>(p + 4), n);
            p += 4 + n;
        }
    }
}

int32_t Uncompress(const uint8_t* packed, size_t stored, uint8_t* out, uint32_t expanded, bool zlib) {
    if (zlib) {
        uint32_t produced = expanded;
        if (ZlibUncompress(out, &produced, packed, static_cast<uint32_t>(stored)) != 0 || produced != expanded) {
            ShowMessageBox("", kLoadZlibErrorText);
            return -1;
        }
        return 0;
    }
    size_t produced = expanded;
    if (SnappyUncompress(packed, stored, out, &produced) != 0 || produced != expanded) {
        ShowMessageBox("", kLoadSnappyErrorText);
        return -1;
    }
    return 0;
}

// The members of a list entry, each expanded and checked against its own
// variable; all are stored only when every one is good. -1 after storing
// as well: a list load ends the task's turn.
int32_t RestoreVariableList(const uint8_t* payload, size_t stored, const char* source) {
    struct Member {
        VariableRecord* variable;
        ExpandedBuffer record;
        uint32_t length;
        RecordShape shape;
        int64_t count;
    };
    std::vector<Member> members;
    uint64_t at = 0;
    while (at < stored) {
        if (at + kSaveBlockHeaderBytes > stored) return Damaged(source);
        const uint8_t* h = payload + at;
        const uint16_t number = ReadLe16(h + 2);
        const uint32_t subStored = ReadLe32(h + 4);
        const uint32_t subExpanded = ReadLe32(h + 8);
        if (h[0] != kSaveKindVariable || at + kSaveBlockHeaderBytes + subStored > stored ||
            subExpanded > kMaxVariableExpanded)
            return Damaged(source);
        VariableRecord* v = FindVariable(number);
        if (v == nullptr || v->Type < kVarInt || v->Type > kVarString) return Damaged(source);
        Member m{v, AllocateExpanded(subExpanded), subExpanded, {}, 0};
        if (m.record == nullptr) {
            ShowMessageBox("", kLoadNoMemoryText);
            return -1;
        }
        if (Uncompress(h + kSaveBlockHeaderBytes, subStored, m.record.get(), subExpanded, false) != 0) return -1;
        if (CheckVariableRecord(v, true, m.record.get(), m.length, 0, source, &m.shape, &m.count) != 0)
            return -1;
        members.push_back(std::move(m));
        at += kSaveBlockHeaderBytes + uint64_t{subStored};
    }
    for (const Member& m : members) CommitVariableRecord(m.variable, true, 0, m.shape, m.count);
    return -1;
}

// Storage a whole-array load replaced, kept for the next load of that many
// elements: expanding into memory the process already has, rather than a
// fresh allocation of the array's size, spares the system zeroing and
// mapping it page by page on every load.
void* spareStorage = nullptr;
int64_t spareCount = 0;

void* TakeStorage(int64_t count) {
    if (spareStorage != nullptr && spareCount == count) {
        void* taken = spareStorage;
        spareStorage = nullptr;
        return taken;
    }
    return AllocNumericStorage(count);
}

void KeepSpare(void* storage, int64_t count) {
    FreeNumericStorage(spareStorage);
    spareStorage = storage;
    spareCount = count;
}

// A whole integer or float array whose entry expands to exactly the record
// its variable would save: expanded straight into new storage for the
// array, the record's header landing in the headroom in front of the
// elements, checked there, and swapped in only when good. 1 when the entry
// does not have that shape (the caller takes the general road), else 0 or
// -1 as RestoreVariableRecord gives.
int32_t LoadWholeArrayInPlace(VariableRecord* v, const uint8_t* payload, size_t stored, uint32_t expanded,
                              const char* source) {
    if (v == nullptr || (v->Type != kVarInt && v->Type != kVarFloat) || v->ElementCount <= 0) return 1;
    const uint64_t headerBytes = 12 + 4 * static_cast<uint64_t>(v->DimensionCount);
    if (expanded != headerBytes + 8 * static_cast<uint64_t>(v->ElementCount)) return 1;
    const int64_t count = v->ElementCount;
    auto* storage = static_cast<uint8_t*>(TakeStorage(count));
    if (storage == nullptr) {
        ShowMessageBox("", kLoadNoMemoryText);
        return -1;
    }
    uint8_t* record = storage - headerBytes;
    RecordShape shape{};
    int64_t checked = 0;
    if (Uncompress(payload, stored, record, expanded, false) != 0 ||
        CheckVariableRecord(v, true, record, expanded, 0, source, &shape, &checked) != 0) {
        KeepSpare(storage, count);
        return -1;
    }
    void* replaced = nullptr;
    if (v->Type == kVarInt) {
        replaced = v->IntElements;
        v->IntElements = reinterpret_cast<int64_t*>(storage);
    } else {
        replaced = v->FloatElements;
        v->FloatElements = reinterpret_cast<double*>(storage);
    }
    KeepSpare(replaced, count);
    return 0;
}

int32_t CheckHeader(const SaveSource& source, uint32_t dataNumber, uint32_t* offset) {
    uint8_t header[16];
    if (source.length < kSaveHeaderBytes || !source.Read(0, header, 16) || std::memcmp(header, kSaveMagic, 4) != 0) {
        ReportScriptError(kErrorNotSaveFile, 1);
        return -1;
    }
    if (ReadLe32(header + 4) != kSaveVersion) {
        ReportScriptError(kErrorSaveVersion, 1);
        return -1;
    }
    uint8_t slot[4];
    if (!source.Read(12 + 4 * uint64_t{dataNumber}, slot, 4)) {
        ReportScriptError(kErrorNotSaveFile, 1);
        return -1;
    }
    *offset = ReadLe32(slot);
    return 0;
}

// The layer a load names, when it names one: the node and its resolved path.
struct LoadLayer {
    ObjectNode* node = nullptr;
    const char* path = "";
};

int32_t LoadLayerImage(const uint8_t* payload, uint32_t stored, uint32_t expanded, const LoadLayer& layer,
                       const char* sourceName) {
    ExpandedBuffer record = AllocateExpanded(expanded);
    if (record == nullptr) {
        ShowMessageBox("", kLoadNoMemoryText);
        return -1;
    }
    if (Uncompress(payload, stored, record.get(), expanded, true) != 0) return -1;
    if (LoadSavedLayerImage(layer.node, layer.path, record.get(), expanded, sourceName) != 0) return -1;
    ResetFrameClock();
    return 0;
}

int32_t LoadEntry(const SaveSource& source, bool fromFile, uint32_t dataNumber, const SaveVariableArgument& target,
                  const LoadLayer& layer, const char* sourceName) {
    uint32_t offset = 0;
    if (CheckHeader(source, dataNumber, &offset) != 0) return -1;
    if (offset == 0) {
        // Fatal, yet the command goes on to its next instruction's check.
        ReportScriptError(kErrorLoadNoEntry, 1, CommandNameOf(kCommandLoad),
                          ParamNameOf(kCommandLoad, kSaveParamDataNumber));
        return 0;
    }
    uint8_t entry[kSaveEntryHeaderBytes];
    if (offset < kSaveHeaderBytes || !source.Read(offset, entry, sizeof entry)) return Damaged(sourceName);
    const uint8_t kind = entry[4];
    const uint32_t stored = ReadLe32(entry + 8);
    const uint32_t expanded = ReadLe32(entry + 12);
    if (ReadLe32(entry) != dataNumber || kind > kSaveKindList) return Damaged(sourceName);
    const bool packedSlots = fromFile && dataNumber == kPackedSlotsDataNumber;
    if (packedSlots && kind != kSaveKindVariable) return Damaged(sourceName);
    if (uint64_t{offset} + kSaveEntryHeaderBytes + stored > source.length) return Damaged(sourceName);
    if ((kind == kSaveKindVariable && !packedSlots && expanded > kMaxVariableExpanded) ||
        (kind == kSaveKindImage && expanded > kMaxImageExpanded))
        return Damaged(sourceName);
    // Only a layer takes an image, and a layer takes nothing else.
    if (!packedSlots && kind == kSaveKindImage && layer.node == nullptr) {
        ReportScriptError(kErrorLoadImageWithoutLayer, 1);
        return -1;
    }
    if (!packedSlots && kind == kSaveKindVariable && layer.node != nullptr) {
        ReportScriptError(kErrorLoadVariableIntoLayer, 1);
        return -1;
    }
    // Bytes already in memory (a slot) are read where they lie; a file's
    // are read into a buffer of their own.
    ExpandedBuffer held;
    const uint8_t* payload = nullptr;
    if (source.memory != nullptr) {
        payload = source.memory + offset + kSaveEntryHeaderBytes;
    } else {
        held = AllocateExpanded(stored);
        if (held == nullptr) {
            if (fromFile)
                ShowMessageBox("", kLoadNoMemoryText);
            else
                ShowMessageBox("", kLoadSlotNoMemoryText, static_cast<int32_t>(dataNumber), stored, expanded);
            return -1;
        }
        if (!source.Read(uint64_t{offset} + kSaveEntryHeaderBytes, held.get(), stored)) return Damaged(sourceName);
        payload = held.get();
    }
    int32_t result = 0;
    if (packedSlots) {
        result = UnpackMemorySlots(payload, stored, expanded, sourceName);
    } else if (kind == kSaveKindList) {
        result = RestoreVariableList(payload, stored, sourceName);
    } else if (kind == kSaveKindImage) {
        result = LoadLayerImage(payload, stored, expanded, layer, sourceName);
    } else if (target.whole &&
               (result = LoadWholeArrayInPlace(FindVariable(target.variable), payload, stored, expanded,
                                               sourceName)) != 1) {
        // Loaded, or refused with its report.
    } else {
        result = 0;
        ExpandedBuffer record = AllocateExpanded(expanded);
        if (record == nullptr) {
            ShowMessageBox("", kLoadNoMemoryText);
            result = -1;
        } else {
            result = Uncompress(payload, stored, record.get(), expanded, false);
            if (result == 0)
                result = RestoreVariableRecord(target.variable, target.whole, record.get(), expanded, target.element,
                                               sourceName);
        }
    }
    return result;
}

}  // namespace

int32_t RestoreVariableRecord(uint32_t variable, bool whole, const uint8_t* record, size_t length, int64_t element,
                              const char* source) {
    VariableRecord* v = FindVariable(variable);
    RecordShape shape{};
    int64_t count = 0;
    if (CheckVariableRecord(v, whole, record, length, element, source, &shape, &count) != 0) return -1;
    CommitVariableRecord(v, whole, element, shape, count);
    return 0;
}

int32_t UnpackMemorySlots(const uint8_t* payload, size_t stored, uint32_t expanded, const char* source) {
    struct Packed {
        uint32_t expanded;
        uint32_t compressed;
        const uint8_t* data;
    };
    std::vector<Packed> records(kMemorySaveSlotCount);
    uint64_t at = 0;
    uint64_t expandedSum = 0;
    for (Packed& r : records) {
        if (at + 8 > stored) return Damaged(source);
        r.expanded = ReadLe32(payload + at);
        r.compressed = ReadLe32(payload + at + 4);
        if (at + 8 + r.compressed > stored) return Damaged(source);
        if (r.expanded != 0 && r.expanded < kSaveHeaderBytes) return Damaged(source);
        r.data = payload + at + 8;
        at += 8 + uint64_t{r.compressed};
        expandedSum += 8 + uint64_t{r.expanded};
    }
    if (at != stored || expandedSum != expanded) return Damaged(source);
    std::vector<uint8_t*> buffers(kMemorySaveSlotCount, nullptr);
    auto discard = [&buffers] {
        for (uint8_t* b : buffers) std::free(b);
    };
    for (uint32_t i = 0; i < kMemorySaveSlotCount; ++i) {
        if (records[i].expanded == 0) continue;
        buffers[i] = static_cast<uint8_t*>(std::malloc(records[i].expanded));
        if (buffers[i] == nullptr) {
            discard();
            ShowMessageBox("", kLoadNoMemoryText);
            return -1;
        }
        uint32_t produced = records[i].expanded;
        if (ZlibUncompress(buffers[i], &produced, records[i].data, records[i].compressed) != 0 ||
            produced != records[i].expanded) {
            discard();
            ShowMessageBox("", kLoadSlotsErrorText);
            return -1;
        }
    }
    for (uint32_t i = 0; i < kMemorySaveSlotCount; ++i) {
        MemorySaveSlot& slot = MemorySaveSlots[i];
        if (records[i].expanded == 0) {
            // An empty slot keeps its buffer.
            slot.Length = 0;
            slot.ReadPosition = 0;
            continue;
        }
        std::free(slot.Data);
        slot.Data = buffers[i];
        slot.Capacity = records[i].expanded;
        slot.Length = records[i].expanded;
        slot.ReadPosition = 0;
    }
    return 0;
}

int32_t LoadSaveEntry(const uint8_t* image, size_t size, bool asFile, uint32_t dataNumber,
                      const SaveVariableArgument& target, const char* source, ObjectNode* layer,
                      const char* layerPath) {
    SaveSource from;
    from.memory = image;
    from.length = image != nullptr ? size : 0;
    return LoadEntry(from, asFile, dataNumber, target, LoadLayer{layer, layerPath}, source);
}

void ReleaseLoadSpare() { KeepSpare(nullptr, 0); }

int32_t RunLoadCommand() {
    if (FetchCommandArguments(kCommandLoad) != 0) return -1;
    const int64_t dataNumber = ArgValue(kSaveParamDataNumber, 0);
    const bool fromSlot = ArgGiven(kSaveParamSlot);
    const int64_t slot = ArgValue(kSaveParamSlot, 0);
    if (dataNumber < 1 || dataNumber > kSaveDataNumbers || (fromSlot && (slot < 0 || slot >= kMemorySaveSlotCount))) {
        const bool badSlot = fromSlot && (slot < 0 || slot >= kMemorySaveSlotCount);
        ReportScriptError(kErrorRangeTwoSided, 1, CommandNameOf(kCommandLoad),
                          ParamNameOf(kCommandLoad, badSlot ? kSaveParamSlot : kSaveParamDataNumber),
                          badSlot ? slot : dataNumber, int64_t{badSlot ? 0 : 1},
                          int64_t{badSlot ? kMemorySaveSlotCount - 1 : kSaveDataNumbers});
        return -1;
    }
    char layerPath[kLayerNameBytes] = {};
    LoadLayer layer;
    if (ArgGiven(kSaveParamLayer)) {
        if (FindSaveLayer(kCommandLoad, &layer.node, layerPath, sizeof layerPath) != 0) return -1;
        layer.path = layerPath;
    }
    const auto d = static_cast<uint32_t>(dataNumber);
    if (fromSlot) {
        const MemorySaveSlot& s = MemorySaveSlots[slot];
        SaveSource source;
        source.memory = s.Data;
        source.length = s.Data != nullptr ? s.Length : 0;
        return LoadEntry(source, false, d, FetchSaveVariableArgument(), layer, "(mem)");
    }
    char empty[1] = {};
    char* name = ArgGiven(kSaveParamName) ? ArgumentSlots.Text[ArgumentSlotById[kSaveParamName]] : empty;
    char path[kSavePathBytes + kSaveNameMaxBytes + 8];
    if (CompleteSaveFileName(kCommandLoad, name, path, sizeof path) != 0) return -1;
    SaveSource source;
    source.file = platform::OpenFileForReading(path);
    if (source.file == 0) {
        ReportScriptError(kErrorLoadFileMissing, 1, CommandNameOf(kCommandLoad), ParamNameOf(kCommandLoad, kSaveParamName),
                          path);
        return -1;
    }
    const int64_t length = platform::GetOpenFileLength(source.file);
    source.length = length > 0 ? static_cast<uint64_t>(length) : 0;
    const int32_t result = LoadEntry(source, true, d, FetchSaveVariableArgument(), layer, path);
    platform::CloseOpenFile(source.file);
    return result;
}
