/*
 * Reads the project's error texts into a local list and installs them in one step at the end, so a
 * record that does not fit leaves the installed table alone.
 */
#include "core/compiled_data/compiled_data_error_texts.h"

#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/errors/error_texts.h"

namespace {
constexpr size_t kSmallestRecord = 5;  // a code and an empty text
}  // namespace

int32_t ParseErrorMessages(std::span<const uint8_t> file) {
    VbnReader reader(file, 8);  // the count, then the records from 16
    uint32_t count = 0;
    // Bounds the count before memory is reserved for it: 100 remaining bytes allow at most 20
    // records of 4 code bytes and a terminator.
    if (!reader.U32(count) || !reader.Skip(4) || count > reader.Remaining() / kSmallestRecord) {
        ReportDamagedCompiledFile(kErrorMessageFileName);
        return 1;
    }
    std::vector<ErrorTextEntry> entries;
    entries.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        ErrorTextEntry entry{};
        size_t length = 0;
        if (!reader.U32(entry.code) || !reader.Text(entry.text, length)) {
            ReportDamagedCompiledFile(kErrorMessageFileName);
            return 1;
        }
        entries.push_back(entry);
    }
    SetProjectErrorTexts(entries.data(), entries.size());
    return 0;
}

int32_t LoadErrorMessages() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kErrorMessageFileName, file) != 0) return -1;
    return ParseErrorMessages(file);
}
