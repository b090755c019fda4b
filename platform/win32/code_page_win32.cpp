/*
 * Converts counted text between a code page and UTF-16 through the Windows calls.
 */
#include "platform/code_page_api.h"

#include <windows.h>

namespace platform {

int32_t MultiByteToUtf16(uint32_t codePage, const char* text, int32_t bytes, char16_t* out, int32_t capacity) {
    // With a capacity of 0 the Windows call would return the size needed and write nothing, so
    // that case gives 0 here.
    if (bytes <= 0 || capacity <= 0) return 0;
    return MultiByteToWideChar(codePage, 0, text, bytes, reinterpret_cast<wchar_t*>(out), capacity);
}

int32_t Utf16ToMultiByte(uint32_t codePage, const char16_t* units, int32_t count, char* out, int32_t capacity) {
    if (count <= 0 || capacity <= 0) return 0;
    return WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(units), count, out, capacity, nullptr,
                               nullptr);
}

}  // namespace platform
