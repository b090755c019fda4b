/*
 * Recomputes an entry's stored checks from the bytes now in the pack and writes them over the old
 * ones. The bits of which choose the kinds, and bounds are tested along the way because a mutated
 * pack can hold any offset or count. An entry whose data leaves the pack keeps its data hash and
 * block checks.
 */
#include "tests/fuzz/pack_checks.h"

#include <algorithm>
#include <vector>

#include "core/hash.h"
#include "core/files/pack_names.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/vtpack/pack_writer.h"

namespace fuzz {

void FixPackChecks(std::string* pack, uint8_t which) {
    std::vector<vtpack::EntryLayout> layout;
    std::string error;
    vtpack::ReadPackLayout(*pack, &layout, &error);
    for (const vtpack::EntryLayout& entry : layout) {
        // Behind the 4-byte hash come one more byte and the name: a 14-byte name at directory
        // offset 100 puts fields at 119 and the data hash at 137.
        const size_t fields = entry.directoryOffset + 5 + entry.name.size();
        if ((which & kFixNameHashes) != 0) {
            const std::string lookup = vtpack::NormaliseEntryName(entry.name);
            PutU32(pack, entry.directoryOffset, MurmurHash2(lookup.data(), lookup.size()));
        }
        if (entry.dataOffset > pack->size() || entry.storedSize > pack->size() - entry.dataOffset) continue;
        const char* stored = pack->data() + entry.dataOffset;
        if ((which & kFixDataHashes) != 0) PutU32(pack, fields + 18, MurmurHash2(stored, entry.storedSize));
        // The recovery record behind the data: P, N, N block checks, parity.
        const uint64_t record = entry.recoveryOffset;
        if ((which & kFixBlockChecks) == 0 || record + 8 > pack->size()) continue;
        const uint32_t blocks = GetU32(*pack, record + 4);
        for (uint64_t k = 0; k < blocks && record + 8 + 2 * k + 2 <= pack->size(); ++k) {
            const uint64_t start = k * kPackBlockBytes;
            if (start >= entry.storedSize) break;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kPackBlockBytes, entry.storedSize - start));
            // Only the low 16 bits are kept, low byte first: 0x12345678 is stored as 78 56.
            const uint32_t crc = Crc32(stored + start, n);
            (*pack)[record + 8 + 2 * k] = static_cast<char>(crc);
            (*pack)[record + 8 + 2 * k + 1] = static_cast<char>(crc >> 8);
        }
    }
}

}  // namespace fuzz
