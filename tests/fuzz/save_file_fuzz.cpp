// An existing save file read back before a save is written into it, and the
// file composed from it. Input: byte 0 chooses the form (bit 0: the rest is
// the whole file as it is; else a sound header is made, with bit 3 a wrong
// version, and the rest is its entry chain) and, in bits 1-2, how many
// blocks are pending (0-3); then per pending block a data number (two bytes,
// little-endian, wrapped into 1..1024) and a payload length (one byte).
// Whatever the file holds, a refused file is reported and a read one gives a
// file that reads back whole, with every pending block in it and every other
// entry of the old file kept, byte for byte and in its order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/little_endian.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_file_writer.h"
#include "script/save_data/save_format.h"

namespace {

struct EntryBytes {
    uint32_t number;
    const uint8_t* bytes;
    uint32_t length;
};

std::vector<EntryBytes> Entries(const std::vector<uint8_t>& file, const SaveFileLayout& layout) {
    std::vector<EntryBytes> out;
    for (const SaveFileLayout::Entry& e : layout.entries) out.push_back({e.dataNumber, file.data() + e.offset, e.length});
    return out;
}

bool Same(const EntryBytes& a, const EntryBytes& b) {
    return a.number == b.number && a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

void Check(const std::vector<uint8_t>& old, const SaveFileLayout& oldLayout, const std::vector<uint8_t>& made) {
    SaveFileLayout layout;
    uint32_t bad = 0;
    if (ReadSaveFileLayout(made.data(), made.size(), &layout, &bad) != SaveChainFault::kNone) std::abort();
    const std::vector<EntryBytes> entries = Entries(made, layout);
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d) {
        const uint32_t length = SaveDataCache.Length[d - 1];
        if (length == 0) continue;
        bool found = false;
        for (const EntryBytes& e : entries)
            found = found || (e.number == d && e.length == 4 + length &&
                              std::memcmp(e.bytes + 4, SaveDataCache.Block[d - 1], length) == 0);
        if (!found) std::abort();
    }
    // The entries of numbers nothing replaces, in the old order.
    std::vector<EntryBytes> kept, before;
    for (const EntryBytes& e : entries)
        if (SaveDataCache.Length[e.number - 1] == 0) kept.push_back(e);
    for (const EntryBytes& e : Entries(old, oldLayout))
        if (SaveDataCache.Length[e.number - 1] == 0) before.push_back(e);
    if (kept.size() != before.size()) std::abort();
    for (size_t i = 0; i < kept.size(); ++i)
        if (!Same(kept[i], before[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t form = data[0];
    size_t at = 1;
    ClearSaveDataCache(-1);
    const uint32_t pending = (form >> 1) & 3;
    for (uint32_t i = 0; i < pending && at + 3 <= size; ++i, at += 3) {
        const uint32_t number = (data[at] | data[at + 1] << 8) % kSaveDataNumbers + 1;
        const uint32_t payload = data[at + 2];
        if (SaveDataCache.Length[number - 1] != 0) continue;
        auto* block = static_cast<uint8_t*>(std::calloc(kSaveBlockHeaderBytes + payload, 1));
        if (block == nullptr) return 0;
        PutLe32(block + 4, payload);
        for (uint32_t k = 0; k < payload; ++k) block[kSaveBlockHeaderBytes + k] = static_cast<uint8_t>(k * 7 + number);
        SaveDataCache.Block[number - 1] = block;
        SaveDataCache.Length[number - 1] = kSaveBlockHeaderBytes + payload;
    }
    std::vector<uint8_t> file;
    if (form & 1) {
        file.assign(data + at, data + size);
    } else {
        file.assign(kSaveHeaderBytes, 0);
        std::memcpy(file.data(), kSaveMagic, 4);
        PutLe32(file.data() + 4, (form & 8) ? kSaveVersion + 1 : kSaveVersion);
        // The directory points at the chain's first entry for the numbers the
        // input names first, so that some saves rewrite the file.
        if (size > at + 4) PutLe32(file.data() + 16 + 4 * (ReadLe32(data + at) % kSaveDirectoryEntries), kSaveHeaderBytes);
        file.insert(file.end(), data + at, data + size);
    }
    SaveFileLayout layout;
    uint32_t bad = 0;
    if (ReadSaveFileLayout(file.data(), file.size(), &layout, &bad) == SaveChainFault::kNone) {
        std::vector<uint8_t> made;
        ComposeUpdatedSaveFile(file.data(), file.size(), layout, &made);
        Check(file, layout, made);
    }
    std::vector<uint8_t> fresh;
    ComposeNewSaveFile(&fresh);
    Check(std::vector<uint8_t>(kSaveHeaderBytes, 0), SaveFileLayout{}, fresh);
    ClearSaveDataCache(-1);
    return 0;
}
