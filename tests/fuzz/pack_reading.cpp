#include "tests/fuzz/pack_reading.h"

#include <cstdio>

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
    for (uint32_t i = 0; i < DirectoryCount && i < limit; ++i) {
        ArchiveStream stream;
        if (!OpenPackByIndex(&stream, PackDirectory.packIndexes[i])) continue;
        uint8_t length = 0;
        char name[256] = {};
        uint8_t stored[256];
        bool ok = SeekArchiveStream(&stream, PackDirectory.positions[i]) && ReadArchiveByte(&stream, &length);
        const uint8_t n = PackNameTable[255 - length];
        ok = ok && ReadArchiveBytes(&stream, stored, n);
        CloseArchiveStream(&stream);
        if (!ok) continue;
        for (uint8_t k = 0; k < n; ++k) name[k] = static_cast<char>(UnscramblePackNameByte(stored[k]));
        ResourceFile record;
        if (FindInPackDirectory(&record, name) != kSourcePack) continue;
        ResetErrorReportState();
        ResetErrorFake();
        if (LoadPackEntry(&record, name) == 0) FreeResourceData(&record);
    }
}

}  // namespace fuzz
