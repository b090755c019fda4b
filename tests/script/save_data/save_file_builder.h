// Save files of any shape for the save and load tests: valid ones and every
// kind of damage (any header field, any directory offset, any entry header,
// raw or compressed payloads), and a reader that takes a file apart with
// its payloads expanded, for comparisons and for a readable dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Compressors as the engine's helper libraries use them.
Bytes SnappyPack(const Bytes& raw);
Bytes ZlibPack(const Bytes& raw, int level);
// Empty with ok = false when the data does not expand.
Bytes SnappyUnpack(const Bytes& packed, bool* ok);
Bytes ZlibUnpack(const Bytes& packed, size_t expanded, bool* ok);

// Variable records.
Bytes IntRecord(const std::vector<int64_t>& values, const std::vector<uint32_t>& sizes);  // sizes {} = element
Bytes FloatRecord(const std::vector<double>& values, const std::vector<uint32_t>& sizes);
Bytes StringRecord(const std::vector<std::string>& values, const std::vector<uint32_t>& sizes);
// Any fields: type, dimension sizes, the data size field and the data.
Bytes RawVariableRecord(uint32_t type, const std::vector<uint32_t>& sizes, uint32_t dataSize, const Bytes& data);
// The image record: 1680, w*h*4, the 1,680-byte block (zero but width,
// height and the has-alpha byte), pixels.
Bytes ImageRecord(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, uint8_t hasAlpha = 0);

struct BuiltBlock {
    uint8_t kind = 0;
    uint8_t flag = 1;
    uint16_t variable = 0;
    uint32_t stored = 0;    // stored-size field
    uint32_t expanded = 0;  // expanded-size field
    Bytes payload;          // the bytes that follow (normally `stored` of them)
    Bytes Serialize() const;
};
// A kind-0 block of a record, kind-1 block of an image record, a list of
// kind-0 sub-blocks (variable number, record).
BuiltBlock VariableBlock(uint16_t variable, const Bytes& record);
BuiltBlock ImageBlock(const Bytes& record);
BuiltBlock ListBlock(const std::vector<std::pair<uint16_t, Bytes>>& members);
// Data number 1024 of the packed memory slots, from slot images (empty = unused).
BuiltBlock PackedSlotsBlock(const std::vector<Bytes>& slots);

class SaveFileBuilder {
public:
    // An entry appended after the previous ones; its directory slot points
    // at it unless a test says otherwise.
    SaveFileBuilder& Add(uint32_t dataNumber, const BuiltBlock& block);
    // Raw bytes after the entries (damage at the end).
    SaveFileBuilder& Tail(const Bytes& bytes);
    std::string magic = "VIVO";
    uint32_t version = 480;
    int64_t countOverride = -1;  // -1: the number of entries added
    uint32_t directorySize = 1024;
    // Directory slots to set after the automatic ones (data number -> offset).
    std::vector<std::pair<uint32_t, uint32_t>> directoryOverrides;
    Bytes Build() const;

private:
    struct Entry {
        uint32_t dataNumber;
        Bytes block;
    };
    std::vector<Entry> entries_;
    Bytes tail_;
};

// A file taken apart.
struct ParsedEntry {
    uint32_t offset;
    uint32_t dataNumber;
    BuiltBlock block;
    Bytes expanded;  // payload expanded by its kind (a list's sub-blocks are kept as they are)
    bool expandedOk;
};
struct ParsedSaveFile {
    std::string magic;
    uint32_t version = 0, count = 0, directorySize = 0;
    std::vector<uint32_t> directory;  // 1024 offsets
    std::vector<ParsedEntry> entries;  // walked from 4,112
    bool chainOk = true;               // the walk ended exactly at the end
};
ParsedSaveFile ParseSaveFile(const Bytes& file);
// The members of a list payload: (variable number, expanded record).
std::vector<std::pair<uint16_t, Bytes>> ListMembers(const Bytes& payload, bool* ok);
// Header, directory (non-zero slots), entries and their records, readable.
std::string DumpSaveFile(const Bytes& file);
