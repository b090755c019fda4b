// Text conversions of the native tools: game makers write UTF-8 on their
// machines, the engine reads code page 932 (Shift-JIS) only.
#pragma once

#include <string>

namespace vttools {

// True when every byte sequence of `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// Offset of the first byte that does not start a well-formed UTF-8
// character, or std::string::npos.
size_t FirstNonUtf8(const std::string& text);

// UTF-8 to code page 932; false when the text is not UTF-8 or holds a
// character code page 932 lacks.
bool Utf8ToCp932(const std::string& utf8, std::string* cp932);

// True when `bytes` decode as code page 932 (two-byte characters whole).
bool IsCp932(const std::string& bytes);

// Code page 932 to UTF-8 for messages and listings: printable ASCII as it
// is, '\' and '"' escaped, newline and tab as \n and \t, and every byte
// that does not decode as \xHH.
std::string Cp932ToUtf8Display(const std::string& cp932);

// The same without escapes: UTF-8 of every decodable character, \xHH for
// the rest. For names (paths, entries) shown as they are.
std::string Cp932ToUtf8Name(const std::string& cp932);

}  // namespace vttools
