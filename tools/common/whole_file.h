// Reading a whole input file for the native tools, with the reason when it
// cannot be read: a game maker is told why, not only that.
#pragma once

#include <string>

namespace vttools {

// The file's bytes; false with `why` ("No such file or directory", "it is
// a folder", ...) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why);

}  // namespace vttools
