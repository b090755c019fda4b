#include "core/sjis.h"

#include <cstring>

void LowerAsciiSjis(char* text) {
    for (char* p = text; *p != '\0';) {
        size_t n = SjisCharLength(p);
        if (n == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
        p += n;
    }
}

void ReplaceByteSjis(char* text, char from, char to) {
    for (char* p = text; *p != '\0';) {
        size_t n = SjisCharLength(p);
        if (n == 1 && *p == from) *p = to;
        p += n;
    }
}

const char* LastSjisChar(const char* text) {
    const char* last = nullptr;
    for (const char* p = text; *p != '\0'; p += SjisCharLength(p)) last = p;
    return last;
}

size_t CopySjisBounded(char* dst, size_t cap, const char* src, size_t srcLen) {
    if (cap == 0) return 0;
    // A text that fits whole is copied whole: no character of it can be cut.
    // Only a longer one is walked character by character for its cut.
    const size_t length = strnlen(src, srcLen);
    if (length <= cap - 1) {
        std::memcpy(dst, src, length);
        dst[length] = '\0';
        return length;
    }
    size_t used = 0;
    while (used < srcLen && src[used] != '\0') {
        size_t n = (IsLeadByte(static_cast<uint8_t>(src[used])) && used + 1 < srcLen && src[used + 1] != '\0') ? 2 : 1;
        if (used + n > cap - 1) break;
        used += n;
    }
    std::memcpy(dst, src, used);
    dst[used] = '\0';
    return used;
}
