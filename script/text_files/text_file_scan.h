// The scans behind the text file commands: comma-separated fields, their
// count, and text lines. They work on bytes in memory (Shift-JIS), hand each
// piece to a callback and never read past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The field and line buffers of the commands: a field holds at most 4,095
// bytes, a line 4,094 and its CR. Longer ones are cut on a whole character
// and the scan goes on behind them.
inline constexpr size_t kTextFieldBytes = 4096;
inline constexpr size_t kLongestField = kTextFieldBytes - 1;
inline constexpr size_t kLongestLine = kTextFieldBytes - 2;

// Every field in order, as it stands between its start and its end (quotes
// and trailing blanks kept). The caller has appended CR LF to the data.
void ScanCsvFields(const uint8_t* data, size_t size, const std::function<void(std::string_view)>& field);
// The number of fields the reader would give for lines that hold anything.
int64_t CountCsvFields(const uint8_t* data, size_t size);
// Each line in order without its line end; false from the callback stops the
// scan. The rest (what the line buffer holds at the end or the stop) is
// returned.
std::string_view ScanTextLines(const uint8_t* data, size_t size,
                               const std::function<bool(std::string_view)>& line, std::string* rest);
