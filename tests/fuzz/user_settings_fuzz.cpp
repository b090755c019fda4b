// The two settings files beside the executable: the first byte is the
// length of "vtcfg.dat" (255: no such file), the rest of the input after it
// is "vtsfs.dat" (nothing: no such file).
// Whatever they hold, every option must keep a value the engine can use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/files/paths.h"
#include "core/startup/user_settings.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string folder;

// present false: no file at all.
void WriteFile(const std::string& name, const uint8_t* data, size_t size, bool present) {
    const std::string path = folder + "/" + name;
    if (!present) {
        std::remove(path.c_str());
        return;
    }
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        folder = fuzz::FuzzDiskFolder("settings");
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        std::snprintf(ExeFolder, kPathBytes, "%s/", folder.c_str());
        std::snprintf(AppDataFolder, kPathBytes, "c:\\users\\player\\appdata\\roaming");
        std::snprintf(DocumentsFolder, kPathBytes, "c:\\users\\player\\documents");
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    ResetUserSettings();
    const size_t first = data[0] == 255 ? 0 : std::min<size_t>(data[0], size - 1);
    WriteFile(kUserSettingsFile, data + 1, first, data[0] != 255);
    WriteFile(kSaveFolderSettingFile, data + 1 + first, size - 1 - first, size - 1 - first != 0);
    LoadUserSettings();
    LoadSaveFolderSetting();
    if (TextureFormat != kTextureFormatA8R8G8B8 && TextureFormat != kTextureFormatA4R4G4B4) std::abort();
    if (SaveFolderMode > 3 || ScreenScaleMode > 3 || ScreenDrawMode > 3 || ScaleQualityOption > 1) std::abort();
    if (std::memchr(SavePath, '\0', sizeof SavePath) == nullptr) std::abort();
    return 0;
}
