/*
 * Loads the label table and finds labels by name. Parsing builds a local Labels, moves it into the
 * static one and then sets the global pointer, count and bucket starts. FindLabel hashes the name
 * and searches the sorted hash index, so a label is found only if the hash stored in the file
 * equals MurmurHash2 of its name.
 */
#include "core/compiled_data/compiled_data_labels.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/hash.h"

const LabelRecord* LabelTable = nullptr;
uint32_t LabelCount = 0;
uint32_t LabelBucketStarts[256] = {};

namespace {

// Length byte, hash, instruction, script and two depths: 13 bytes with an empty name.
constexpr size_t kSmallestRecord = 1 + 4 + 4 + 2 + 1 + 1;

struct Labels {
    std::vector<std::string> names;
    std::vector<LabelRecord> records;
    // (stored hash, record index) in ascending order: the records a scan of
    // the table would compare, found without walking to the table's end.
    std::vector<std::pair<uint32_t, uint32_t>> byHash;
};

Labels& LoadedLabels() {
    static Labels labels;
    return labels;
}

}  // namespace

int32_t ParseLabelTable(std::span<const uint8_t> file) {
    VbnReader reader(file, 8);
    uint32_t count = 0;
    uint32_t starts[256] = {};
    bool fits = reader.U32(count);
    for (uint32_t& start : starts) fits = fits && reader.U32(start);
    if (!fits || count > reader.Remaining() / kSmallestRecord) {
        ReportDamagedCompiledFile(kLabelTableFileName);
        return 1;
    }
    Labels parsed;
    parsed.names.resize(count);
    parsed.records.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t length = 0;
        const uint8_t* name = nullptr;
        LabelRecord& record = parsed.records[k];
        if (!reader.U8(length) || !reader.Bytes(length, name) || !reader.U32(record.Hash) ||
            !reader.U32(record.Instruction) || !reader.U16(record.Script) || !reader.U8(record.IfDepth) ||
            !reader.U8(record.LoopDepth)) {
            ReportDamagedCompiledFile(kLabelTableFileName);
            return 1;
        }
        // The name has no terminator in the file; the copy adds one and lets the file buffer go
        // after loading.
        parsed.names[k].assign(reinterpret_cast<const char*>(name), length);
        record.NameLength = length;
    }
    Labels& labels = LoadedLabels();
    labels = std::move(parsed);
    labels.byHash.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        labels.records[k].Name = labels.names[k].c_str();
        labels.byHash.emplace_back(labels.records[k].Hash, k);
    }
    // Equal hashes end up in ascending record order, which lets FindLabel return the earliest
    // match.
    std::sort(labels.byHash.begin(), labels.byHash.end());
    LabelTable = labels.records.data();
    LabelCount = count;
    // A start beyond the table is cut to the count, so 500 in a table of 300 becomes 300 and
    // matches nothing.
    for (int b = 0; b < 256; ++b) LabelBucketStarts[b] = starts[b] < count ? starts[b] : count;
    LabelBucketStarts[0] = 0;
    return 0;
}

int32_t LoadLabelTable() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kLabelTableFileName, file) != 0) return -1;
    return ParseLabelTable(file);
}

int32_t FindLabel(const char* name, uint32_t length) {
    const uint32_t hash = MurmurHash2(name, length);
    // The first record from the bucket start on whose hash and name match,
    // as a scan from there to the table's end finds it.
    const auto& byHash = LoadedLabels().byHash;
    // The top byte picks the bucket: hash 0x2A000010 uses start 42. Pairing the start with the
    // hash skips records of equal hash that lie before it.
    const std::pair<uint32_t, uint32_t> first{hash, LabelBucketStarts[hash >> 24]};
    for (auto it = std::lower_bound(byHash.begin(), byHash.end(), first); it != byHash.end() && it->first == hash;
         ++it) {
        const LabelRecord& record = LabelTable[it->second];
        // Different names can share a hash, so length and bytes decide. An empty name matches
        // without reading its pointer.
        if (record.NameLength == length && (length == 0 || std::memcmp(record.Name, name, length) == 0))
            return static_cast<int32_t>(it->second);
    }
    return -1;
}

void ReleaseLabelTable() {
    LabelTable = nullptr;
    LabelCount = 0;
    for (uint32_t& start : LabelBucketStarts) start = 0;
    // Frees the records and names after the global pointer to them is cleared; a later search
    // finds an empty index and gives -1.
    LoadedLabels() = Labels{};
}
