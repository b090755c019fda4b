#include "script/text_files/text_file_scan.h"

#include <string>

#include "core/sjis.h"

namespace {

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Bytes of the line end at pos: CR LF is one end of two bytes.
size_t LineEndLength(const uint8_t* data, size_t size, size_t pos) {
    return data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n' ? 2 : 1;
}

// A character's bytes at pos; a lead byte as the very last byte is one.
size_t CharLength(const uint8_t* data, size_t size, size_t pos) {
    return IsLeadByte(data[pos]) && pos + 1 < size ? 2 : 1;
}

// The longest prefix of at most limit bytes that ends on a whole character.
size_t WholeCharPrefix(const uint8_t* data, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t n = 0;
    while (n < length) {
        const size_t step = IsLeadByte(data[n]) && n + 1 < length ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

// The state the reader and the counter share.
struct CsvScan {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t start = 0;
    bool doubleQuote = false;
    // Not cleared at a line end: an apostrophe keeps commas from splitting
    // for the rest of the file, and existing tables are written with that.
    bool singleQuote = false;
    bool content = false;
    bool lineSeen = false;

    // Step 5: a comma outside quotes ends the field.
    template <typename Field>
    void TakeComma(const Field& field) {
        if (pos < size && data[pos] == ',' && !doubleQuote && !singleQuote) {
            field(start, pos);
            ++pos;
            start = pos;
            content = false;
            lineSeen = true;
        }
    }

    // One step; returns true when it ended a line (the field was handed over).
    template <typename Field>
    bool Step(const Field& field) {
        const uint8_t c = data[pos];
        bool endedLine = false;
        if (IsLineEnd(c)) {
            field(start, pos);
            pos += LineEndLength(data, size, pos);
            start = pos;
            doubleQuote = false;
            content = false;
            endedLine = true;
        } else if (c == '"') {
            doubleQuote = !doubleQuote;
            ++pos;
        } else if (c == '\'') {
            singleQuote = !singleQuote;
            ++pos;
        } else if ((c == ' ' || c == '\t') && !content) {
            ++pos;
            start = pos;
        } else {
            pos += CharLength(data, size, pos);
            content = true;
            lineSeen = true;
        }
        return endedLine;
    }
};

}  // namespace

void ScanCsvFields(const uint8_t* data, size_t size, const std::function<void(std::string_view)>& field) {
    CsvScan scan{data, size};
    auto give = [&](size_t from, size_t to) {
        const size_t length = WholeCharPrefix(data + from, to - from, kLongestField);
        field(std::string_view(reinterpret_cast<const char*>(data) + from, length));
    };
    scan.TakeComma(give);
    while (scan.pos < size) {
        scan.Step(give);
        scan.TakeComma(give);
    }
}

int64_t CountCsvFields(const uint8_t* data, size_t size) {
    CsvScan scan{data, size};
    int64_t count = 0;
    auto countComma = [&](size_t, size_t) { ++count; };
    auto none = [](size_t, size_t) {};
    scan.TakeComma(countComma);
    while (scan.pos < size) {
        const bool seen = scan.lineSeen;
        if (scan.Step(none)) {
            if (seen) ++count;
            scan.lineSeen = false;
        }
        scan.TakeComma(countComma);
    }
    // The last line counts whether or not the data ends with a line end.
    if (scan.lineSeen) ++count;
    return count;
}

std::string_view ScanTextLines(const uint8_t* data, size_t size,
                               const std::function<bool(std::string_view)>& line, std::string* rest) {
    std::string& buffer = *rest;
    buffer.clear();
    size_t pos = 0;
    while (pos < size) {
        const uint8_t c = data[pos];
        if (IsLineEnd(c)) {
            if (!line(buffer)) break;
            buffer.clear();
            pos += LineEndLength(data, size, pos);
            continue;
        }
        const size_t step = CharLength(data, size, pos);
        // A line too long for the buffer keeps its start; the rest of it up
        // to the line end is skipped.
        if (buffer.size() + step <= kLongestLine) buffer.append(reinterpret_cast<const char*>(data) + pos, step);
        pos += step;
    }
    return buffer;
}
