/*
 * Turns the bytes of the project configuration into engine settings in two stages: the parser
 * copies and checks the fields, and only a file that passed is applied to window record 0 and the
 * mode bytes. A refused file therefore leaves the earlier settings as they were. The parsed title
 * points into the file's buffer, so that buffer must outlive the apply step, as it does in
 * LoadProjectConfig.
 */
#include "core/compiled_data/compiled_data_project_config.h"

#include <cstring>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "render/window_records.h"

uint8_t SoundMode = 1;
uint8_t MainWindowSizable = 0;
uint8_t MainWindowFramed = 1;
uint8_t ProjectOption3 = 0;
char ProjectWindowTitle[kProjectTitleMaxBytes + 1] = " ";

namespace {

// The bytes before this offset are never read; a file shorter than that makes the reader start out
// failed.
constexpr size_t kFieldsOffset = 16;

// Both limits are inclusive, so 128 x 16 and 8192 x 8192 pass. Only the pair 0 x 0 is let through
// below them: 0 x 480 fails on its width.
bool SizeAllowed(int32_t width, int32_t height) {
    if (width == 0 && height == 0) return true;
    return width >= kMinMainWidth && width <= kMaxMainSize && height >= kMinMainHeight && height <= kMaxMainSize;
}

}  // namespace

int32_t ParseProjectConfig(std::span<const uint8_t> file, ProjectConfigFile& out) {
    out = ProjectConfigFile{};
    VbnReader reader(file, kFieldsOffset);
    const uint8_t* orders = nullptr;
    uint32_t reserved = 0;
    reader.I32(out.width);
    reader.I32(out.height);
    reader.U32(out.showAtStart);
    // One 12-byte run holds both orders, bytes 0 to 7 for images and 8 to 11 for sounds. The test
    // is needed because the pointer stays null when the read fails.
    if (reader.Bytes(12, orders)) {
        std::memcpy(out.imageExtensionOrder, orders, 8);
        std::memcpy(out.soundExtensionOrder, orders + 8, 4);
    }
    reader.I32(out.engineThreadMode);
    reader.U32(out.debugMode);
    reader.U32(out.soundMode);
    reader.U32(out.windowSizable);
    reader.U32(out.windowFramed);
    reader.U32(out.option3);
    reader.U32(out.sourceOrder[0]);
    reader.U32(out.sourceOrder[1]);
    // Read only to move past its four bytes to the title length.
    reader.U32(reserved);
    reader.U16(out.titleLength);
    // One failed read makes all later ones fail, so this single test covers every field above.
    if (reader.Failed()) {
        ReportDamagedCompiledFile(kProjectConfigFileName);
        return 1;
    }
    if (!SizeAllowed(out.width, out.height)) {
        ReportError(kErrorProjectConfigValue, 1);
        return 1;
    }
    // The length is tested before the title is copied anywhere.
    if (out.titleLength > kProjectTitleMaxBytes) {
        ReportError(kErrorTitleTooLong, 1);
        return 1;
    }
    const uint8_t* title = nullptr;
    if (!reader.Bytes(out.titleLength, title)) {
        ReportDamagedCompiledFile(kProjectConfigFileName);
        return 1;
    }
    out.title = reinterpret_cast<const char*>(title);
    // Tested after the title, so a file with both faults reports the title's.
    if (out.engineThreadMode != 0 && out.engineThreadMode != 1) {
        ReportError(kErrorProjectConfigValue, 1);
        return 1;
    }
    return 0;
}

// Needs a configuration that passed ParseProjectConfig: the title length is not tested again
// before the copy.
void ApplyProjectConfig(const ProjectConfigFile& config) {
    WindowRecord& main = WindowRecords[0];
    if (config.width == 0 && config.height == 0) {
        main.LogicalWidth = DesktopMetrics.width;
        main.LogicalHeight = DesktopMetrics.height;
    } else {
        main.LogicalWidth = config.width;
        main.LogicalHeight = config.height;
    }
    main.Visible = static_cast<uint8_t>(config.showAtStart);
    if (config.titleLength == 0) {
        std::strcpy(ProjectWindowTitle, " ");
    } else {
        std::memcpy(ProjectWindowTitle, config.title, config.titleLength);
        // The source has no terminator, so it is added here: a 5-byte title puts it at index 5,
        // the longest one at index 128, the array's last.
        ProjectWindowTitle[config.titleLength] = '\0';
    }
    // The sizes come from the destination arrays, which must not grow past the 8 and 4 bytes the
    // configuration holds.
    std::memcpy(ImageExtensionOrder, config.imageExtensionOrder, sizeof ImageExtensionOrder);
    std::memcpy(SoundExtensionOrder, config.soundExtensionOrder, sizeof SoundExtensionOrder);
    EngineThreadMode = static_cast<uint8_t>(config.engineThreadMode);
    DebugMode = static_cast<uint8_t>(config.debugMode);
    SoundMode = static_cast<uint8_t>(config.soundMode);
    MainWindowSizable = static_cast<uint8_t>(config.windowSizable);
    MainWindowFramed = static_cast<uint8_t>(config.windowFramed);
    ProjectOption3 = static_cast<uint8_t>(config.option3);
    SourceOrderFlags[0] = static_cast<uint8_t>(config.sourceOrder[0]);
    SourceOrderFlags[1] = static_cast<uint8_t>(config.sourceOrder[1]);
}

int32_t LoadProjectConfig() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kProjectConfigFileName, file) != 0) return -1;
    ProjectConfigFile config;
    if (ParseProjectConfig(file, config) != 0) return 1;
    ApplyProjectConfig(config);
    return 0;
}

// Covers only the globals defined above; the window record, the search orders and the thread and
// debug modes keep their values.
void ResetProjectConfig() {
    SoundMode = 1;
    MainWindowSizable = 0;
    MainWindowFramed = 1;
    ProjectOption3 = 0;
    std::strcpy(ProjectWindowTitle, " ");
}
