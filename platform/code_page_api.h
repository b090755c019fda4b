// Text conversion between the system's code pages (MultiByteToWideChar and
// WideCharToMultiByte with no flags).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kCodePageShiftJis = 932;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// bytes of text in codePage into at most capacity UTF-16 units: the units
// written, 0 on failure (nothing written for an empty text).
int32_t MultiByteToUtf16(uint32_t codePage, const char* text, int32_t bytes, char16_t* out, int32_t capacity);
// count UTF-16 units into at most capacity bytes of codePage: the bytes
// written, 0 on failure. Nothing is terminated.
int32_t Utf16ToMultiByte(uint32_t codePage, const char16_t* units, int32_t count, char* out, int32_t capacity);

}  // namespace platform
