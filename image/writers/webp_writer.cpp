#include <cstdlib>

#include "core/errors/message_box.h"
#include "core/startup/helper_libraries.h"
#include "image/writers/image_writers.h"
#include "image/writers/writer_support.h"
#include "platform/file_command_api.h"

namespace {

// "エンコードエラー."
constexpr char kEncodeError[] = "\x83\x47\x83\x93\x83\x52\x81\x5b\x83\x68\x83\x47\x83\x89\x81\x5b.";
// The WebP library's effort: its slowest and smallest.
constexpr int32_t kWebpMethod = 6;
constexpr int32_t kLosslessQuality = 101;

}  // namespace

int32_t SaveWEBP(const LayerImage* image, const char* path, int32_t quality) {
    if (!HasPictureToWrite(image)) return -1;
    const size_t capacity = WebpOutputCapacity(image->Width, image->Height);
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    int32_t encoded = 0;
    if (buffer != nullptr)
        encoded = WebpEncode(reinterpret_cast<const uint32_t*>(image->CurrentPixels), buffer, image->Width,
                             image->Height, kWebpMethod, quality == kLosslessQuality ? -1 : quality);
    // Nothing encoded is a failure: no file rather than an empty or
    // truncated one.
    if (buffer == nullptr || encoded <= 0 || static_cast<size_t>(encoded) > capacity) {
        ShowMessageBox(nullptr, "%s", kEncodeError);
        std::free(buffer);
        return -1;
    }
    const platform::FileHandle file = platform::CreateFileForWriting(path);
    if (file == 0) {
        ShowMessageBox(nullptr, "[SaveWEBP] File Create Error.\r\n\r\n%s", path);
        std::free(buffer);
        return -1;
    }
    const bool written = platform::WriteOpenFile(file, buffer, static_cast<size_t>(encoded));
    platform::CloseOpenFile(file);
    std::free(buffer);
    if (!written) {
        // No cut-off picture is left behind on a disk that filled part-way.
        platform::DeleteFileAt(path);
        return -1;
    }
    return 0;
}
