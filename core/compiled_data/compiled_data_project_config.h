// The project configuration "vtbin\vtcfg.vbn": the main window's logical size,
// title and frame, the resource search orders, sound, debug and engine-thread
// modes. Read once at start-up, before the windows are created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kProjectTitleMaxBytes = 128;
inline constexpr int32_t kMinMainWidth = 128;
inline constexpr int32_t kMinMainHeight = 16;
inline constexpr int32_t kMaxMainSize = 8192;

// The configuration also fills ImageExtensionOrder, SoundExtensionOrder and
// SourceOrderFlags, which the resource locator reads (core/files/resource_locator.h).
// 0 off, 1 on, 2 required.
extern uint8_t SoundMode;
extern uint8_t MainWindowSizable;
extern uint8_t MainWindowFramed;
// Kept from the configuration; nothing reads it.
extern uint8_t ProjectOption3;
// The main window's title: at most 128 bytes of Shift-JIS, never empty.
extern char ProjectWindowTitle[kProjectTitleMaxBytes + 1];

// The fields of the file as stored.
struct ProjectConfigFile {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t showAtStart = 0;
    uint8_t imageExtensionOrder[8] = {};
    uint8_t soundExtensionOrder[4] = {};
    int32_t engineThreadMode = 0;
    uint32_t debugMode = 0;
    uint32_t soundMode = 0;
    uint32_t windowSizable = 0;
    uint32_t windowFramed = 0;
    uint32_t option3 = 0;
    uint32_t sourceOrder[2] = {};
    uint16_t titleLength = 0;
    const char* title = nullptr;  // titleLength bytes inside the file, no terminator
};

// Reads and checks the file's fields in the engine's order; reports the first
// fault (901020, 901000, or 104010 for a file too short for its fields) and
// gives 1, else 0.
int32_t ParseProjectConfig(std::span<const uint8_t> file, ProjectConfigFile& out);

// Applies a checked configuration: the main window record's size (0 x 0: the
// desktop's), its show-at-start byte and title, the modes and options.
void ApplyProjectConfig(const ProjectConfigFile& config);

// 0; 1 after a reported error in the file; -1 when it was not found or not
// read (reported). The window records must exist.
int32_t LoadProjectConfig();

// Back to the defaults of a fresh process.
void ResetProjectConfig();
