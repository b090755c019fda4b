/*
 * Turns the values of two settings files into the engine's option globals and the save folder's
 * path. Both loads go the same way: ReadSettingsValues fills an array, and an apply function
 * copies over the values that are in range. The globals start with usable defaults, so a missing
 * file or an odd value leaves a working option. ExeFolder must be set before either load, and the
 * special folders before SavePath is built.
 */
#include "core/startup/user_settings.h"

#include <cstdio>
#include <string>

#include "core/files/paths.h"
#include "core/startup/platform_probes.h"
#include "sound/movies/window_movie.h"

// These start values are repeated in ResetUserSettings; a changed default has to be changed in
// both places.
uint8_t SseKernelsAllowed = 1;
uint8_t Sse2KernelsAllowed = 1;
uint8_t FullScreenModeChange = 1;
uint8_t ScreenScaleMode = 1;
uint8_t ScreenDrawMode = 0;
uint8_t ScaleQualityOption = 1;
uint8_t GpuDrawingEnabled = 0;
uint8_t GpuPresentEnabled = 0;
uint8_t TitleDoubleClickOption = 0;
uint8_t UserFlagSetting = 0;
uint8_t SkipHardwareVertexProcessing = 0;
uint8_t SixteenBitTextures = 0;
// A8R8G8B8 also without a settings file: a format of 0 would make every
// texture fail, and with it the start of any game that uses Direct3D.
uint32_t TextureFormat = kTextureFormatA8R8G8B8;
uint8_t TextureDitherOption = 1;
uint8_t DisableDwmOption = 0;
int32_t TileLimitWidth = 0;
int32_t TileLimitHeight = 0;
uint8_t StoredSettingField1 = 1;
uint8_t StoredSettingField5 = 0;
uint8_t StoredSettingField15 = 0;

uint8_t SaveFolderMode = 0;
char SavePath[kSavePathBytes] = "save\\";

namespace {

constexpr size_t kSaveFolderField = 21;
constexpr const char* kSaveMakerWord = "KESTRA";
constexpr const char* kSaveTitleWord = "SkyLantern";

// A 0/1 field: any other value leaves the option alone.
void ApplyFlag(uint32_t value, uint8_t* option) {
    if (value <= 1) *option = static_cast<uint8_t>(value);
}

std::string InExeFolder(const char* name) { return std::string(ExeFolder) + name; }

}  // namespace

bool ReadSettingsValues(const char* path, uint32_t values[kUserSettingsValues]) {
    // The zeros also stand in for values that a short file lacks. An empty file still returns
    // true, and its zeros are then applied like real choices.
    for (size_t i = 0; i < kUserSettingsValues; ++i) values[i] = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    unsigned char bytes[kUserSettingsValues * 4] = {};
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // Only whole values count: 10 bytes give two values and the last two bytes are dropped.
    for (size_t i = 0; i < got / 4; ++i) {
        const unsigned char* b = bytes + i * 4;
        values[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    return true;
}

void ApplyUserSettings(const uint32_t v[kUserSettingsValues]) {
    ApplyFlag(v[0], &MovieUsesDirectShow);
    ApplyFlag(v[22], &DisableDwmOption);
    ApplyFlag(v[1], &StoredSettingField1);
    ApplyFlag(v[2], &SseKernelsAllowed);
    ApplyFlag(v[3], &Sse2KernelsAllowed);
    // Only 0 has an effect, limiting the work to one worker; any other value keeps WorkerMax as it
    // is.
    if (v[4] == 0) WorkerMax = 1;
    ApplyFlag(v[5], &StoredSettingField5);
    // The file's sense is the reverse of the option's: 0 switches the display mode, 1 keeps the
    // desktop's.
    if (v[6] <= 1) FullScreenModeChange = v[6] == 0 ? 1 : 0;
    // The file's order differs from the engine's: 0, 1, 2 and 3 become modes 1, 2, 3 and 0.
    static constexpr uint8_t kScaleModes[4] = {1, 2, 3, 0};
    if (v[7] <= 3) ScreenScaleMode = kScaleModes[v[7]];
    // The file counts the draw modes backwards, so 0 becomes 3 and 3 becomes 0. The two lower
    // modes also turn Direct3D drawing off, while the upper two leave it as it was.
    switch (v[8]) {
    case 0: ScreenDrawMode = 3; ScaleQualityOption = 1; break;
    case 1: ScreenDrawMode = 2; ScaleQualityOption = 1; break;
    case 2: ScreenDrawMode = 1; ScaleQualityOption = 1; GpuDrawingEnabled = 0; break;
    case 3: ScreenDrawMode = 0; ScaleQualityOption = 0; GpuDrawingEnabled = 0; break;
    default: break;
    }
    ApplyFlag(v[9], &TitleDoubleClickOption);
    ApplyFlag(v[10], &UserFlagSetting);
    ApplyFlag(v[12], &SkipHardwareVertexProcessing);
    // Flag and format are set together so that they cannot disagree; a value above 1 changes
    // neither.
    if (v[13] <= 1) {
        SixteenBitTextures = static_cast<uint8_t>(v[13]);
        TextureFormat = v[13] == 1 ? kTextureFormatA4R4G4B4 : kTextureFormatA8R8G8B8;
    }
    ApplyFlag(v[14], &TextureDitherOption);
    if (v[15] <= 2) StoredSettingField15 = static_cast<uint8_t>(v[15]);

    // A settings file means the settings program has tuned the texture path.
    TileLimitWidth = 512;
    TileLimitHeight = 256;
    GpuPresentEnabled = 0;
    if (ScaleQualityOption > 1) ScaleQualityOption = 1;
}

int32_t LoadUserSettings() {
    uint32_t values[kUserSettingsValues];
    if (ReadSettingsValues(InExeFolder(kUserSettingsFile).c_str(), values)) ApplyUserSettings(values);
    return 0;
}

// A value above 3 keeps the earlier mode, so BuildSavePath meets only modes it knows.
void ApplySaveFolderSetting(const uint32_t values[kUserSettingsValues]) {
    if (values[kSaveFolderField] <= 3) SaveFolderMode = static_cast<uint8_t>(values[kSaveFolderField]);
}

void BuildSavePath() {
    const char* base = nullptr;
    const char* between = "";
    switch (SaveFolderMode) {
    case 1: base = AppDataFolder; break;
    case 2: base = DocumentsFolder; break;
    case 3: base = DocumentsFolder; between = "\\My Games"; break;
    default: break;
    }
    // Without a special folder the path is relative and so depends on the current folder.
    if (base == nullptr) {
        std::snprintf(SavePath, sizeof SavePath, "save\\");
        return;
    }
    // Both folders are shorter than kPathBytes, so the whole path always fits.
    std::snprintf(SavePath, sizeof SavePath, "%s%s\\%s_SaveData\\%s\\save\\", base, between, kSaveMakerWord,
                  kSaveTitleWord);
}

int32_t LoadSaveFolderSetting() {
    uint32_t values[kUserSettingsValues];
    if (ReadSettingsValues(InExeFolder(kSaveFolderSettingFile).c_str(), values)) ApplySaveFolderSetting(values);
    // Runs without a settings file too, so SavePath always matches SaveFolderMode after this call.
    BuildSavePath();
    return 0;
}

// Also resets MovieUsesDirectShow and WorkerMax, which are defined elsewhere but changed by
// ApplyUserSettings. An option added there needs a line here, or its value carries over into the
// next start.
void ResetUserSettings() {
    MovieUsesDirectShow = 1;
    SseKernelsAllowed = 1;
    Sse2KernelsAllowed = 1;
    FullScreenModeChange = 1;
    ScreenScaleMode = 1;
    ScreenDrawMode = 0;
    ScaleQualityOption = 1;
    GpuDrawingEnabled = 0;
    GpuPresentEnabled = 0;
    TitleDoubleClickOption = 0;
    UserFlagSetting = 0;
    SkipHardwareVertexProcessing = 0;
    SixteenBitTextures = 0;
    TextureFormat = kTextureFormatA8R8G8B8;
    TextureDitherOption = 1;
    DisableDwmOption = 0;
    TileLimitWidth = 0;
    TileLimitHeight = 0;
    StoredSettingField1 = 1;
    StoredSettingField5 = 0;
    StoredSettingField15 = 0;
    WorkerMax = kWorkerMaxDefault;
    SaveFolderMode = 0;
    std::snprintf(SavePath, sizeof SavePath, "save\\");
}
