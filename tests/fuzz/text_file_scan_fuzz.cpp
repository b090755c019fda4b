// The text file commands' scans over arbitrary bytes, as a game's table or
// text file may hold them: no read past the data, no field or line beyond
// its buffer, and every field the counter counts also given by the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/text_files/text_file_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The counter works on the data as loaded: an exact copy, so a read past
    // it is caught.
    std::vector<uint8_t> loaded(data, data + size);
    const int64_t counted = CountCsvFields(loaded.data(), loaded.size());

    std::vector<uint8_t> withEnd(data, data + size);
    withEnd.push_back('\r');
    withEnd.push_back('\n');
    int64_t fields = 0;
    ScanCsvFields(withEnd.data(), withEnd.size(), [&](std::string_view field) {
        if (field.size() > kLongestField) std::abort();
        ++fields;
    });
    if (counted < 0 || fields < counted) std::abort();

    std::string rest;
    ScanTextLines(withEnd.data(), withEnd.size(),
                  [&](std::string_view line) {
                      if (line.size() > kLongestLine) std::abort();
                      return true;
                  },
                  &rest);
    if (rest.size() > kLongestLine) std::abort();
    return 0;
}
