/*
 * Answers the screen-saver switches and keeps the preview picture in globals that the window's
 * callbacks share. HandleScreenSaverCommandLine stores the parent window and then creates the
 * preview, handing the platform one function that loads the picture and one that reports it for
 * painting. Loading runs from ReadPreviewBitmap, which takes the bytes out of the executable, to
 * LoadPreviewPicture, which checks them and fills the globals. Each road that ends the process
 * releases the instance mutexes before it returns 1.
 */
#include "core/startup/screen_saver.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/message_box.h"
#include "core/files/appended_package.h"
#include "core/files/paths.h"
#include "core/little_endian.h"
#include "core/startup/engine_main.h"
#include "platform/command_line_api.h"
#include "platform/screen_saver_api.h"

platform::WindowHandle PreviewParentWindow = 0;
platform::WindowHandle PreviewWindow = 0;
uint8_t PreviewMode = 0;
uint8_t PreviewBitmapInfo[kPreviewInfoHeaderBytes] = {};
int32_t PreviewWidth = 0;
int32_t PreviewHeight = 0;
int32_t PreviewStride = 0;
std::vector<uint8_t> PreviewPixels;
std::vector<uint8_t*> PreviewRows;

namespace {

// "情報"
constexpr char kVersionCaption[] = "\x8f\xee\x95\xf1";
// "スクリーンセーバー\n\nVersion 1.00"
constexpr char kVersionText[] =
    "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x5a\x81\x5b\x83\x6f\x81\x5b\n\nVersion 1.00";

// "/x" or "-x" with at least two characters: the switch letter, lower-cased;
// 0 for anything else.
char SwitchLetter(const char* word) {
    // An empty word fails on its first character, so word[1] is read only behind a switch sign.
    // Later characters are ignored: "/c:1234" gives 'c'.
    if ((word[0] != '/' && word[0] != '-') || word[1] == '\0') return 0;
    const char letter = word[1];
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

platform::PreviewPicture CurrentPreviewPicture() {
    // A refused picture is reported as nulls and zero sides, so the painter never gets the zeroed
    // header.
    if (PreviewPixels.empty()) return {nullptr, nullptr, 0, 0};
    return {PreviewBitmapInfo, PreviewPixels.data(), PreviewWidth, PreviewHeight};
}

void ClearPreviewPicture() {
    std::memset(PreviewBitmapInfo, 0, sizeof PreviewBitmapInfo);
    PreviewWidth = PreviewHeight = PreviewStride = 0;
    PreviewPixels.clear();
    // clear() alone keeps the capacity; this asks for the pixel memory back as well.
    PreviewPixels.shrink_to_fit();
    PreviewRows.clear();
}

int32_t ShowVersionBox() {
    ShowMessageBoxText(kVersionCaption, kVersionText);
    ReleaseInstanceMutexes();
    return 1;
}

}  // namespace

int32_t HandleScreenSaverCommandLine() {
    // The count includes the program path, so 1 means that no argument was given.
    const size_t words = platform::CommandLineArgCount();
    if (words == 1) return ShowVersionBox();
    const char letter = words >= 2 ? SwitchLetter(platform::CommandLineArg(1)) : 0;
    if (words == 3 && letter == 'p') {
        // Must be set before CreateScreenSaverPreview, which reads it. The handle is decimal text;
        // text without a number gives 0.
        PreviewParentWindow =
            static_cast<platform::WindowHandle>(std::strtoull(platform::CommandLineArg(2), nullptr, 10));
        PreviewMode = 1;
        // Blocks until the preview quits. It is skipped when no window was made, as nothing would
        // then end the loop.
        if (CreateScreenSaverPreview() == 0) platform::RunMessageLoopUntilQuit();
        ReleaseInstanceMutexes();
        return 1;
    }
    // Nothing is shown for this switch, but the process still ends instead of starting the game.
    if (words == 3 && letter == 'a') {
        ReleaseInstanceMutexes();
        return 1;
    }
    if (words == 2 && letter == 'c') return ShowVersionBox();
    // Anything else, such as "/s" or a "/p" without a window handle, goes on with start-up.
    return 0;
}

int32_t CreateScreenSaverPreview() {
    PreviewWindow = platform::CreatePreviewWindow(EngineInstance, PreviewParentWindow, LoadPreviewFromExecutable,
                                                  CurrentPreviewPicture);
    return PreviewWindow != 0 ? 0 : 1;
}

std::vector<uint8_t> ReadPreviewBitmap() {
    std::vector<uint8_t> bitmap;
    std::FILE* file = std::fopen(ExePath, "rb");
    if (file == nullptr) return bitmap;
    unsigned char word[4];
    uint64_t fileLength = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end > 0) fileLength = static_cast<uint64_t>(end);
    }
    // The length stands 8 bytes behind PackageOffset and the bitmap 16 bytes behind it. With an
    // offset of 1000000 and a length of 30054 the file must have at least 1030070 bytes.
    if (std::fseek(file, static_cast<long>(PackageOffset) + 8, SEEK_SET) == 0 && std::fread(word, 1, 4, file) == 4) {
        const uint64_t length = ReadLe32(word);
        // The length is the file's word: it must fit in the file before any
        // memory is taken for it.
        if (length != 0 && uint64_t{PackageOffset} + 16 + length <= fileLength &&
            std::fseek(file, static_cast<long>(PackageOffset) + 16, SEEK_SET) == 0) {
            bitmap.resize(length);
            // A short read gives an empty bitmap, which CheckPreviewBitmap refuses for its size.
            if (std::fread(bitmap.data(), 1, length, file) != length) bitmap.clear();
        }
    }
    std::fclose(file);
    return bitmap;
}

bool LoadPreviewPicture(const std::vector<uint8_t>& bitmap) {
    // Clearing comes first, so a refused bitmap leaves no earlier picture behind.
    ClearPreviewPicture();
    PreviewLayout layout;
    if (!CheckPreviewBitmap(bitmap.data(), bitmap.size(), &layout)) return false;
    // Only the 40 bytes checked are kept, and they say so: a larger header
    // size left in them would make the drawing call read past the copy.
    std::memcpy(PreviewBitmapInfo, bitmap.data() + kPreviewFileHeaderBytes, kPreviewInfoHeaderBytes);
    PreviewBitmapInfo[0] = static_cast<uint8_t>(kPreviewInfoHeaderBytes);
    PreviewBitmapInfo[1] = PreviewBitmapInfo[2] = PreviewBitmapInfo[3] = 0;
    PreviewWidth = layout.width;
    PreviewHeight = layout.height;
    PreviewStride = layout.stride;
    const auto first = bitmap.begin() + static_cast<std::ptrdiff_t>(layout.pixelOffset);
    PreviewPixels.assign(first, first + static_cast<std::ptrdiff_t>(layout.pixelBytes));
    PreviewRows.resize(layout.rows);
    // Rows keep the file's order: with a positive height, row 0 is the bottom line. A width of 101
    // gives a stride of 304, so row 2 starts at byte 608. The pointers hold only until
    // PreviewPixels changes.
    for (uint32_t i = 0; i < layout.rows; ++i) PreviewRows[i] = PreviewPixels.data() + uint64_t{i} * layout.stride;
    return true;
}

// The result can be dropped because a refusal already shows as empty PreviewPixels.
void LoadPreviewFromExecutable() { LoadPreviewPicture(ReadPreviewBitmap()); }

// Only forgets the window handles; it closes no window.
void ResetScreenSaverState() {
    PreviewParentWindow = PreviewWindow = 0;
    PreviewMode = 0;
    ClearPreviewPicture();
}
