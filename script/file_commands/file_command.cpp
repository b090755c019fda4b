/*
 * Carries out one script command on files. The three path arguments are first brought into one
 * spelling, then the requested actions run in a fixed order: preloading, layer export, folder
 * creation, copy, delete, open. A failed argument fetch or export ends the command with -1; the
 * results of the other actions are dropped. Since copy precedes delete, a command with both moves
 * the file from the first path to the second.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "core/errors/error_report.h"
#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "image/writers/image_writers.h"
#include "platform/file_api.h"
#include "platform/file_command_api.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/file_commands/file_commands.h"

namespace {

constexpr uint8_t kCommandFile = 20;
constexpr ErrorCode kErrorLayerMissing = 101250;

enum Param : int {
    kPathA = 0,
    kPathB = 1,
    kFolder = 2,
    kMakeFolders = 3,
    kCopy = 4,
    kDelete = 5,
    kOpen = 6,
    kOpenAndWait = 7,
    kParameters = 8,
    kQuality = 9,
    kExportLayer = 10,
    kExportSuffix = 11,
    kFormatBmp = 12,
    kFormatJpeg = 14,
    kFormatWebp = 15,
    kPreload = 16,
    kPreloadMode1 = 17,
};

// The order follows parameters 12 to 15, since ExportFormat casts the distance from 12 to this
// type; 13, which has no name above, is PNG.
enum class Format { kBmp, kPng, kJpeg, kWebp };

// Lower-case A..Z and '/' to '\', both bytes of a two-byte character kept.
std::string NormalisedPath(int id) {
    std::string path = ArgText(id) != nullptr ? ArgText(id) : "";
    LowerAsciiSjis(path.data());
    ReplaceByteSjis(path.data(), '/', '\\');
    return path;
}

// With parameter 12..15: the highest id whose value is 1 names the format.
Format ExportFormat() {
    Format format = Format::kPng;
    // Parameter 14 with value 1 gives 14 - 12 = 2, JPEG. With none of them set to 1 the format
    // stays PNG.
    for (int id = kFormatBmp; id <= kFormatWebp; ++id)
        if (ArgGiven(id) && ArgValue(id, 0) == 1) format = static_cast<Format>(id - kFormatBmp);
    return format;
}

// Compares in 64 bits before narrowing, so a huge script number ends at a limit instead of
// wrapping.
int32_t Clamped(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

void AppendExtension(std::string* path, const char* extension) {
    if (!HasExtension(path->c_str(), extension)) *path += extension;
}

// Parameters 16 and 17: only the four groups 1..4 exist.
void Preload(int id, uint8_t mode, const std::string& path) {
    if (!ArgGiven(id)) return;
    const int64_t group = ArgValue(id, 0);
    if (group < 1 || group > kMemoryGroupCount) return;
    // Scripts count groups from 1, the table from 0: group 4 is entry 3.
    const int32_t g = static_cast<int32_t>(group - 1);
    const int32_t count = MemoryFileGroups[g].count;
    std::string name = path;
    LoadFileIntoMemoryGroup(g, count, name.data(), mode, count >= kMemoryGroupMaxFiles ? 1 : 0);
}

// Takes the path by value because an extension may be appended. A failed resolve or lookup gives
// -1, as does a save that returns anything but 0.
int32_t ExportLayer(std::string path) {
    char name[kLayerNameBytes] = {};
    char resolved[kLayerNameBytes] = {};
    BuildLayerName(name, sizeof name, ArgText(kExportLayer), ArgGiven(kExportSuffix), ArgValue(kExportSuffix, 0));
    const int32_t group = ResolveObjectPath(resolved, sizeof resolved, name, GraphicsFolder, 0);
    if (group < 0) return -1;
    ObjectNode* node = FindObjectByPath(GraphicsRoot, resolved, group);
    if (node == nullptr) {
        ReportScriptError(kErrorLayerMissing, 1, CommandNameOf(kCommandFile), static_cast<const char*>(resolved));
        return -1;
    }
    const auto* image = static_cast<const LayerImage*>(node->Payload);
    int32_t result = -1;
    switch (ExportFormat()) {
    case Format::kBmp:
        AppendExtension(&path, ".bmp");
        result = SaveBMP(image, path.c_str());
        break;
    case Format::kPng:
        AppendExtension(&path, ".png");
        // The limits differ by format: 12 becomes 9 here, while JPEG raises 0 to 1.
        result = SavePNG(image, path.c_str(), ArgGiven(kQuality) ? Clamped(ArgValue(kQuality, 5), 0, 9) : 5);
        break;
    case Format::kJpeg:
        AppendExtension(&path, ".jpg");
        result = SaveJPEG(image, path.c_str(), ArgGiven(kQuality) ? Clamped(ArgValue(kQuality, 90), 1, 100) : 90);
        break;
    case Format::kWebp:
        AppendExtension(&path, ".webp");
        result = SaveWEBP(image, path.c_str(), ArgGiven(kQuality) ? Clamped(ArgValue(kQuality, 90), 0, 101) : 90);
        break;
    }
    return result == 0 ? 0 : -1;
}

}  // namespace

int32_t RunFileCommand() {
    if (FetchCommandArguments(kCommandFile) != 0) return -1;
    const std::string a = NormalisedPath(kPathA);
    const std::string b = NormalisedPath(kPathB);
    std::string folder = NormalisedPath(kFolder);
    const char* last = LastSjisChar(folder.c_str());
    // A two-byte character can end in the byte value of a backslash, so the whole last character
    // is examined and must be one byte long to count as a separator.
    if (last == nullptr || std::strlen(last) != 1 || *last != '\\') folder += '\\';

    Preload(kPreload, 0, a);
    Preload(kPreloadMode1, 1, a);

    if (ArgGiven(kExportLayer) && ExportLayer(a) != 0) return -1;

    // What follows reports nothing: the script asks and goes on.
    if (ArgGiven(kMakeFolders)) CreateFolderPath(folder.c_str());
    // Runs after the folder creation, so the target folder may be one this command has just made.
    if (ArgGiven(kCopy)) platform::CopyFileReplacing(a.c_str(), b.c_str());
    if (ArgGiven(kDelete)) {
        if (ArgGiven(kPathA)) platform::DeleteFileAt(a.c_str());
        // The folder text holds at least a backslash by now, so only the argument itself tells
        // whether a folder was named.
        if (ArgGiven(kFolder)) platform::RemoveFolder(folder.c_str());
    }
    const bool open = ArgGiven(kOpen);
    if ((open || ArgGiven(kOpenAndWait)) && !a.empty()) {
        const char* parameters = ArgText(kParameters);
        // Parameter 6 wins when both 6 and 7 are given: the last argument is then false.
        platform::OpenWithAssociatedProgram(WindowRecords[0].Window, a.c_str(), parameters, !open);
    }
    return 0;
}
