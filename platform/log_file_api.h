// The file and clock services of the debug log (deleting a file is
// DeleteFileAt in probe_api.h).
#pragma once

#include <cstddef>

namespace platform {

// Opens the file for writing in append mode, creating it when missing,
// writes the bytes and closes it. False when it cannot be opened or written.
bool AppendToFile(const char* path, const char* data, size_t size);

struct LocalTime {
    int year = 0;  // four digits
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime ReadLocalTime();

}  // namespace platform
