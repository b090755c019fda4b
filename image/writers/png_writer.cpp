#include "core/engine_state.h"
#include "core/errors/message_box.h"
#include "core/startup/helper_libraries.h"
#include "image/writers/image_writers.h"
#include "image/writers/writer_support.h"
#include "platform/file_command_api.h"

int32_t SavePNG(const LayerImage* image, const char* path, int32_t level) {
    if (!HasPictureToWrite(image)) return -1;
    const platform::FileHandle file = platform::CreateFileForWriting(path);
    if (file == 0) {
        ShowMessageBox(nullptr, "[SavePNG] File Create Error.\r\n\r\n%s", path);
        return -1;
    }
    // The library gets the system's file handle rather than a C runtime
    // FILE*, so it needs no runtime in common with the engine.
    const int32_t result = PngWrite(reinterpret_cast<void*>(file),
                                    reinterpret_cast<const uint32_t*>(image->CurrentPixels), image->Width,
                                    image->Height, image->HasAlpha, level);
    platform::CloseOpenFile(file);
    if (result != 0) {
        // A half-written PNG would only fail later, when it is read.
        platform::DeleteFileAt(path);
        return -1;
    }
    return HaltFlag != 0 ? 1 : 0;
}
