/*
 * Drives the pack code in the order a run needs it: a fake disk with the game folder, a clean
 * state before each input, then, with the directory built, a load of its entries. The last step
 * reads an entry's name from the pack bytes at its directory position, looks it up and loads what
 * is found. A failed lookup or load does not end the walk.
 */
#include "tests/fuzz/pack_reading.h"

#include <cstdio>
#include <vector>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace fuzz {

void StartFakeGameFolder(const std::string& root, const char* game) {
    if (root.empty())
        ResetFakeDiskInMemory();
    else
        ResetFakeDisk(root);
    Fake().currentFolder = game;
    std::snprintf(ExeFolder, kPathBytes, "%s", game);
    MakeFakeDiskFolder(game);
}

void ResetPackReadingState() {
    ResetEngineState();
    ResetErrorReportState();
    ResetErrorFake();
    ResetRecordedBoxes();
    ResetAppendedPackageState();
    ResetPackArchiveState();
}

void LoadEveryPackEntry(uint32_t limit) {
    // Each pack read once for the names, rather than opened again for every
    // entry: the lookups and loads below open the packs as the engine does.
    std::vector<std::vector<uint8_t>> packs(static_cast<size_t>(PackCount));
    // Marked before the open, so a pack that cannot be read is not tried again; its bytes stay
    // empty and its entries are skipped below.
    std::vector<uint8_t> read(static_cast<size_t>(PackCount), 0);
    for (uint32_t i = 0; i < DirectoryCount && i < limit; ++i) {
        const int32_t index = PackDirectory.packIndexes[i];
        if (index < 0 || index >= PackCount) continue;
        std::vector<uint8_t>& bytes = packs[static_cast<size_t>(index)];
        if (read[static_cast<size_t>(index)] == 0) {
            read[static_cast<size_t>(index)] = 1;
            ArchiveStream stream;
            if (OpenPackByIndex(&stream, index)) {
                bytes.resize(static_cast<size_t>(stream.length));
                if (!ReadArchiveBytes(&stream, bytes.data(), bytes.size())) bytes.clear();
                CloseArchiveStream(&stream);
            }
        }
        const size_t at = PackDirectory.positions[i];
        if (at >= bytes.size()) continue;
        // The length is stored scrambled: a byte of 240 selects table entry 15. It is at most 255,
        // so name keeps its final zero.
        const uint8_t n = PackNameTable[255 - bytes[at]];
        if (bytes.size() - at - 1 < n) continue;
        char name[256] = {};
        for (uint8_t k = 0; k < n; ++k) name[k] = static_cast<char>(UnscramblePackNameByte(bytes[at + 1 + k]));
        ResourceFile record;
        if (FindInPackDirectory(&record, name) != kSourcePack) continue;
        // A failed load must not leave its report behind for the next entry.
        ResetErrorReportState();
        ResetErrorFake();
        if (LoadPackEntry(&record, name) == 0) FreeResourceData(&record);
    }
}

}  // namespace fuzz
