/*
 * Converts text between UTF-8 and code page 932 with iconv, and checks UTF-8 by decoding it here.
 * Whole-string work goes through Convert, which borrows a converter kept per thread and resets it
 * before use. The two display functions share ToUtf8, which walks the text a character at a time
 * so that one bad byte spoils only its own place in the output. Utf8ToCp932 passes pure ASCII
 * through and lets other text reach iconv only after FirstNonUtf8 finds nothing wrong.
 */
#include "tools/common/text_encoding.h"

#include <iconv.h>

#include <cstdio>

namespace vttools {

namespace {

// One converter per direction, opened on first use and kept: a listing
// converts its Shift-JIS text a character at a time, and opening a converter
// (loading the code page's tables) cost far more than converting one.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Open()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Back to the initial shift state, as a freshly opened converter.
    iconv_t Fresh() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

enum class To { kUtf8, kCp932 };

// A descriptor carries conversion state, so threads must not share one; thread_local gives each
// thread its own pair and needs no lock.
Converter& ConverterFor(To to) {
    thread_local Converter toUtf8("UTF-8", "CP932");
    thread_local Converter toCp932("CP932", "UTF-8");
    return to == To::kUtf8 ? toUtf8 : toCp932;
}

// iconv over a whole string; false when any byte does not convert.
bool Convert(To to, const std::string& in, std::string* out) {
    out->clear();
    if (in.empty()) return true;
    Converter& converter = ConverterFor(to);
    if (!converter.Open()) return false;
    iconv_t cd = converter.Fresh();
    // Room for the worst growth, so one iconv call is enough: a one-byte half-width katakana
    // becomes three UTF-8 bytes.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Cuts off the unused tail. After a failure `out` holds what was converted before the bad
    // byte, so callers must look at the result first.
    buffer.resize(buffer.size() - dst_left);
    *out = std::move(buffer);
    return r != static_cast<size_t>(-1) && src_left == 0;
}

// The gap from 0xA0 to 0xDF holds the one-byte half-width katakana, which must not swallow the
// byte after them.
bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string ToUtf8(const std::string& cp932, bool escape) {
    std::string out;
    size_t i = 0;
    while (i < cp932.size()) {
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        // The length is settled before any escaping, so a second byte of 0x5C, as in 83 5C, is not
        // taken for a backslash. A lead byte at the very end counts as one byte and comes out as
        // \xHH.
        const size_t n = IsCp932Lead(c) && i + 1 < cp932.size() ? 2 : 1;
        if (escape && (c == '\\' || c == '"')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (escape && c == '\n') {
            out += "\\n";
        } else if (escape && c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::string u;
            // Control bytes and 0x7F would convert without error, so they are kept from iconv here
            // and shown in hex.
            if (c >= 0x80 && Convert(To::kUtf8, cp932.substr(i, n), &u) && !u.empty()) {
                out += u;
            } else {
                char hex[8];
                for (size_t k = 0; k < n; ++k) {
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(cp932[i + k]));
                    out += hex;
                }
            }
        }
        i += n;
    }
    return out;
}

}  // namespace

size_t FirstNonUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n;
        unsigned min;
        unsigned code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // `min` is the smallest code that needs this many bytes; it exposes overlong forms
            // below.
            n = 2, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4, min = 0x10000, code = c & 0x07;
        } else {
            return i;
        }
        if (text.size() - i < n) return i;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return i;
            code = (code << 6) | (t & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong. Surrogates and codes
        // past 0x10FFFF are no characters either.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += n;
    }
    return std::string::npos;
}

bool IsUtf8(const std::string& text) { return FirstNonUtf8(text) == std::string::npos; }

bool Utf8ToCp932(const std::string& utf8, std::string* cp932) {
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII needs no converter, so plain names work even where iconv has no CP932.
    if (ascii) {
        *cp932 = utf8;
        return true;
    }
    return IsUtf8(utf8) && Convert(To::kCp932, utf8, cp932);
}

bool IsCp932(const std::string& bytes) {
    std::string ignored;
    return Convert(To::kUtf8, bytes, &ignored);
}

std::string Cp932ToUtf8Display(const std::string& cp932) { return ToUtf8(cp932, true); }

std::string Cp932ToUtf8Name(const std::string& cp932) { return ToUtf8(cp932, false); }

}  // namespace vttools
