// The player's choices from the two settings files beside the executable,
// written by the settings program and only read here, once, at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kUserSettingsFile[] = "vtcfg.dat";
inline constexpr char kSaveFolderSettingFile[] = "vtsfs.dat";
// Each file: this many little-endian u32 values.
inline constexpr size_t kUserSettingsValues = 32;

// Window movies through DirectShow (1) or MCI (0); kept with the movie state
// (sound/movies.h), set here from the player's choice.
extern uint8_t MovieUsesDirectShow;
extern uint8_t SseKernelsAllowed;
extern uint8_t Sse2KernelsAllowed;
// Full screen switches the display mode (1) or keeps the desktop's (0).
extern uint8_t FullScreenModeChange;
extern uint8_t ScreenScaleMode;
extern uint8_t ScreenDrawMode;
extern uint8_t ScaleQualityOption;
// Direct3D drawing and presentation; only the E-mote start-up turns drawing on.
extern uint8_t GpuDrawingEnabled;
extern uint8_t GpuPresentEnabled;
// A double click on the title bar raises a request that scripts read.
extern uint8_t TitleDoubleClickOption;
// A free flag of the player's, readable by scripts.
extern uint8_t UserFlagSetting;
extern uint8_t SkipHardwareVertexProcessing;
extern uint8_t SixteenBitTextures;
// D3DFORMAT of the engine's textures: 21 A8R8G8B8, 26 A4R4G4B4.
extern uint32_t TextureFormat;
extern uint8_t TextureDitherOption;
// Switch desktop composition off at start (systems with composition only).
extern uint8_t DisableDwmOption;
// Texture tile size limits; 0 = none.
extern int32_t TileLimitWidth;
extern int32_t TileLimitHeight;
// Values the settings program writes and nothing in the engine reads
// (fields 1, 5 and 15 of "vtcfg.dat"); kept so they can be seen.
extern uint8_t StoredSettingField1;
extern uint8_t StoredSettingField5;
extern uint8_t StoredSettingField15;

inline constexpr uint32_t kTextureFormatA8R8G8B8 = 21;
inline constexpr uint32_t kTextureFormatA4R4G4B4 = 26;

// 0 "save\" beside the executable, 1 application data, 2 documents,
// 3 documents\My Games.
extern uint8_t SaveFolderMode;
// The folder of the save files, ending in '\'. Long enough for any special
// folder followed by the longest tail.
inline constexpr size_t kSavePathBytes = 512;
extern char SavePath[kSavePathBytes];

// Reads ExeFolder + "vtcfg.dat"; a missing file leaves every option as it
// is. Returns 0.
int32_t LoadUserSettings();
// Reads ExeFolder + "vtsfs.dat" when it exists and builds SavePath. Returns 0.
int32_t LoadSaveFolderSetting();

// The rules themselves, over the values of a file already read.
void ApplyUserSettings(const uint32_t values[kUserSettingsValues]);
void ApplySaveFolderSetting(const uint32_t values[kUserSettingsValues]);
void BuildSavePath();

// Reads up to 32 values from a settings file into a zeroed array. A value
// cut short by the end of the file counts as missing. False when the file
// cannot be opened.
bool ReadSettingsValues(const char* path, uint32_t values[kUserSettingsValues]);

// Every option back to its default (tests run several starts in one process).
void ResetUserSettings();
