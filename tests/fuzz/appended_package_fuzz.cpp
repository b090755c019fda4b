// A single-file game: the first four bytes are the value of the program's
// package resource, the rest is the executable (program, trailer, pack).
// The check of the package, the trailer, a screen saver's preview picture,
// and then the pack read from inside the executable at N + P: registration,
// merge, lookups, loads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/startup/screen_saver.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/pack_reading.h"

namespace {

std::string folder;
std::string exe;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        folder = fuzz::FuzzDiskFolder("appended");
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        exe = folder + "/game.exe";
        // The engine reads the executable by its own path both through the C
        // runtime and through the file layer: the fake disk is rooted at "/"
        // so that the same path names the same file for both.
        ResetFakeDisk("/");
        LoadRealZlibLibrary();
        return true;
    }();
    (void)once;
    if (size < 4) return 0;
    fuzz::ResetPackReadingState();
    std::snprintf(ExePath, kPathBytes, "%s", exe.c_str());
    std::snprintf(ExeFolder, kPathBytes, "%s/", folder.c_str());
    fuzz::Input in(data, size);
    const uint32_t resource = in.U32();
    Fake().packageResource = resource;
    if (std::FILE* f = std::fopen(exe.c_str(), "wb")) {
        std::fwrite(data + 4, 1, size - 4, f);
        std::fclose(f);
    }
    if (CheckAppendedPackage() != 1) return 0;
    if (ScreenSaverMode != 0) LoadPreviewFromExecutable();
    if (BuildPackDirectory() != 0) return 0;
    fuzz::LoadEveryPackEntry(32);
    return 0;
}
