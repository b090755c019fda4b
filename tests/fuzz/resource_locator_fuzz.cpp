// The resource locator over names and extension orders from the input:
// [kind][eight image order codes][four sound order codes][name]. A fixed
// game is found through every source (loose files, the compiler's output,
// a pack); what is found is loaded, and the name is also preloaded into a
// memory group and taken out again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/pack_reading.h"
#include "tools/vtpack/pack_writer.h"

namespace {

constexpr const char* kGame = "c:\\game\\";
// Longer than any path, so that the locator's own length checks are reached.
constexpr size_t kNameBytes = 600;

const CompilerItem kCompilerItems[] = {
    {"vtbin\\vtcfg.vbn", 3, reinterpret_cast<const uint8_t*>("cfg")},
    {"Script\\Main.TXT", 4, reinterpret_cast<const uint8_t*>("main")},
    {"pic\\compiled.png", 2, reinterpret_cast<const uint8_t*>("cp")},
};

void MakeGame() {
    for (const char* file : {"bg.png", "bg.jpg", "pic\\face.bmp", "pic\\face.webp", "snd\\voice.ogg", "voice.wav",
                             "text.txt", "data\\rows.txt", "\x83\x5c\\name.png"})
        WriteFakeDiskFile(std::string(kGame) + file, std::string("loose ") + file);
    MakeFakeDiskFolder(std::string(kGame) + "folder.png");
    WriteFakeDiskFile(std::string(kGame) + "a.vpf",
                      vtpack::BuildPack({{"pic\\packed.gif", "gif", 0, vtpack::kTypeByExtension},
                                         {"data\\rows.txt", std::string(3000, 'r'), 1, vtpack::kTypeByExtension},
                                         {"snd\\pack.wav", "wav", 0, vtpack::kTypeByExtension},
                                         {"psb\\layered.psb", "psb", 0, vtpack::kTypeByExtension}},
                                        {}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        fuzz::StartFakeGameFolder("", kGame);
        LoadRealZlibLibrary();
        MakeGame();
        ResetPackArchiveState();
        BuildPackDirectory();
        return true;
    }();
    (void)once;
    if (size < 13) return 0;
    ResetEngineState();
    ResetErrorReportState();
    ResetErrorFake();
    ResetResourceLocatorState();
    CompilerItems = kCompilerItems;
    CompilerItemCount = static_cast<int32_t>(std::size(kCompilerItems));

    static const uint8_t kKinds[4] = {kResourceImage, kResourceSound, kResourceAnyFile, 0};
    const uint8_t kind = (data[0] & 3) == 3 ? data[0] : kKinds[data[0] & 3];
    std::memcpy(ImageExtensionOrder, data + 1, 8);
    std::memcpy(SoundExtensionOrder, data + 9, 4);
    char name[kNameBytes];
    const size_t length = std::min(size - 13, kNameBytes - 1);
    std::memcpy(name, data + 13, length);
    name[length] = '\0';
    char keep[kNameBytes];
    std::memcpy(keep, name, length + 1);

    ResourceFile record;
    char out[kPathBytes];
    if (ResolveResourceName(&record, out, name, kind) == 0) {
        if (LoadResourceData(&record, out) == 0) FreeResourceData(&record);
    }
    // The same name through a memory group: preload, find, load, remove.
    const int32_t group = data[0] >> 6;
    if (LoadFileIntoMemoryGroup(group, 0, keep, kind, 0) == 0 && MemoryFileGroups[group].names[0] != nullptr) {
        MemoryFileGroups[group].count = 1;
        ResourceFile grouped;
        if (FindInMemoryGroups(&grouped, MemoryFileGroups[group].names[0]) == kSourceMemoryGroup &&
            LoadFromMemoryGroup(&grouped, "grouped") == 0)
            FreeResourceData(&grouped);
        // Taking an entry out leaves its data to the caller.
        std::free(MemoryFileGroups[group].data[0]);
        RemoveMemoryGroupEntry(group, 0);
    }
    ResetResourceLocatorState();
    return 0;
}
