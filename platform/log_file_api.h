// The file service of the debug log (deleting a file is DeleteFileAt in
// file_api.h, the local time QueryLocalDateTime in time_api.h).
#pragma once

#include <cstddef>

namespace platform {

// Opens the file for writing in append mode, creating it when missing,
// writes the bytes and closes it. False when it cannot be opened or written.
bool AppendToFile(const char* path, const char* data, size_t size);

}  // namespace platform
