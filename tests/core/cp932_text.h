// Test expectations written in UTF-8 and compared as the engine's Shift-JIS.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

// Throws when the converter is absent or the text has no CP932 form, so a bad expectation fails
// loudly.
inline std::string Cp932(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("not convertible to CP932");
    // Drops the unused tail: "ゲーム" is 9 bytes in, 19 reserved, 13 left over and 6 kept.
    out.resize(out.size() - outLeft);
    return out;
}
