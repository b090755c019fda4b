/*
 * Appends a block of bytes to a file, opening and closing it on each call.
 */
#include <windows.h>

#include "platform/log_file_api.h"

namespace platform {

bool AppendToFile(const char* path, const char* data, size_t size) {
    // With append access alone, each write lands at the file's current end, even if another writer
    // has extended it meanwhile.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (size > 0 && ok) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = WriteFile(file, data, chunk, &written, nullptr) != FALSE && written == chunk;
        data += written;
        size -= written;
    }
    CloseHandle(file);
    return ok;
}


}  // namespace platform
