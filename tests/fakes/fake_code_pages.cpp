// The code page conversions over the C library's iconv, which knows CP932:
// native tests see the same bytes as the system's converter gives.
#include <iconv.h>

#include <cstring>
#include <string>

#include "platform/code_page_api.h"

namespace platform {
namespace {

std::string CodePageName(uint32_t codePage) {
    if (codePage == kCodePageUtf8) return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// bytes of in from one coding to another: the bytes written, -1 on failure.
long Convert(const std::string& to, const std::string& from, const char* in, size_t inBytes, char* out,
             size_t outBytes) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = outBytes;
    const size_t r = iconv(cd, &src, &inBytes, &dst, &left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return -1;
    return static_cast<long>(outBytes - left);
}

}  // namespace

int32_t MultiByteToUtf16(uint32_t codePage, const char* text, int32_t bytes, char16_t* out, int32_t capacity) {
    if (bytes <= 0 || capacity <= 0) return 0;
    const long n = Convert("UTF-16LE", CodePageName(codePage), text, static_cast<size_t>(bytes),
                           reinterpret_cast<char*>(out), static_cast<size_t>(capacity) * 2);
    return n < 0 ? 0 : static_cast<int32_t>(n / 2);
}

int32_t Utf16ToMultiByte(uint32_t codePage, const char16_t* units, int32_t count, char* out, int32_t capacity) {
    if (count <= 0 || capacity <= 0) return 0;
    const long n = Convert(CodePageName(codePage), "UTF-16LE", reinterpret_cast<const char*>(units),
                           static_cast<size_t>(count) * 2, out, static_cast<size_t>(capacity));
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

}  // namespace platform
