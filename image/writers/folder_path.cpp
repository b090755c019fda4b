#include <cstring>
#include <string>

#include "core/sjis.h"
#include "image/writers/image_writers.h"
#include "platform/save_file_api.h"

int32_t CreateFolderPath(const char* path) {
    if (path == nullptr) return 0;
    const size_t length = std::strlen(path);
    if (length >= kFolderPathBytes) return -1;
    // The folders end at the last '\' that stands alone; the name behind it
    // is a file's (or nothing).
    size_t end = 0;
    for (size_t i = 0; i < length; ++i) {
        if (IsLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < length) {
            ++i;
            continue;
        }
        if (path[i] == '\\') end = i + 1;
    }
    if (end == 0) return 0;
    platform::CreateFolderPath(std::string(path, end).c_str());
    return 0;
}
