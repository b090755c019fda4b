// vtpack's readers of outside files: the listing and check of a pack
// (`--list`), as it stands or with its hashes and block checks made right
// first, and the `--files` list. The test runs it with a memory limit, so a
// size taken from a directory or a list and trusted shows as a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/fuzz/fuzz_seed_layout.h"
#include "tests/fuzz/pack_checks.h"
#include "tools/vtpack/pack_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint8_t mode = data[0] % 3;
    if (mode == fuzz_seeds::kListFiles) {
        // Files read back as their own path; those under "missing/" cannot be read.
        auto read = [](const std::string& path, std::string* bytes) {
            if (path.find("missing/") != std::string::npos) return false;
            *bytes = path;
            return true;
        };
        try {
            const auto entries = vtpack::ReadFileList(rest, "list.txt", "base", data[0] / 3 % 2, read);
            // What the writer then does with them must hold up too.
            if (!entries.empty() && entries.size() < 64) (void)vtpack::BuildPack(entries, {}, nullptr, true);
        } catch (const std::runtime_error&) {
        }
        return 0;
    }
    if (mode == fuzz_seeds::kListFixedPack && !rest.empty()) {
        const uint8_t which = static_cast<uint8_t>(rest[0]);
        rest.erase(0, 1);
        fuzz::FixPackChecks(&rest, which);
    }
    std::string listing;
    std::string error;
    vtpack::ListPackContents(rest, "fuzz.vpf", &listing, &error);
    // The reading of each entry (the disassembler reads packs this way).
    std::vector<vtpack::EntryLayout> layout;
    if (vtpack::ReadPackLayout(rest, &layout, &error)) {
        std::string entry;
        for (size_t i = 0; i < layout.size() && i < 64; ++i) (void)vtpack::ReadEntryData(rest, layout[i], &entry, &error);
    }
    return 0;
}
