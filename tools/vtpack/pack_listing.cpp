/*
 * Checks the entries of an existing pack and turns a text list of files into entries for a new
 * one. Listing and extraction share one test, EntryState, so data is handed out only for an entry
 * that the listing would call ok. That test reads the expected hash back out of the directory,
 * because EntryLayout does not carry it; the pack passed along must therefore be the same bytes
 * the layout was read from.
 */
#include "tools/vtpack/pack_listing.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/hash.h"
#include "core/files/pack_names.h"

namespace vtpack {

namespace {

// No zlib stream inflates past about 1032 times its own length.
constexpr uint64_t kLargestInflateRatio = 1032;

// Little-endian: bytes 34 12 00 00 give 0x1234. The caller must ensure four bytes exist at `at`.
// The cast to uint8_t keeps a signed char from spreading its sign bit over the higher bytes.
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return v;
}

// Whether the stream inflates to exactly `size` bytes. The output goes
// through a small window and is only counted: a directory may announce any
// size, and the check must not trust it with an allocation. With `out` the
// output is also kept there (only ever as much as was produced).
bool InflatesToExactly(const uint8_t* stored, uint32_t storedSize, uint32_t size, std::string* out = nullptr) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(stored);
    z.avail_in = storedSize;
    unsigned char window[16384];
    uint64_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = window;
        z.avail_out = sizeof window;
        status = inflate(&z, Z_NO_FLUSH);
        produced += sizeof window - z.avail_out;
        // Leaves before the append, so `out` never grows past `size`. The count is 64-bit and
        // cannot wrap near the 4 GB limit of `size`.
        if (produced > size) break;
        if (out != nullptr) out->append(reinterpret_cast<const char*>(window), sizeof window - z.avail_out);
        // Without input or room to make progress the stream is cut short.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    // The length alone is not enough: a stream cut inside its checksum has already produced all
    // its bytes but never reaches Z_STREAM_END.
    return status == Z_STREAM_END && produced == size;
}

const char* EntryState(const std::string& pack, const EntryLayout& entry) {
    // Skips the 4-byte name hash, the length byte and the name. Type, method, two sizes and the
    // data offset follow (1 + 1 + 4 + 4 + 8 = 18 bytes), then the data hash.
    const size_t fields = entry.directoryOffset + 5 + entry.name.size();
    const uint32_t expected = U32At(pack, fields + 18);
    // Compared by subtraction, since offset plus size could wrap for a huge 64-bit offset. The
    // first test keeps the subtraction from going below zero.
    if (entry.dataOffset > pack.size() || entry.storedSize > pack.size() - entry.dataOffset)
        return "DAMAGED (data outside the file)";
    const auto* stored = reinterpret_cast<const uint8_t*>(pack.data() + entry.dataOffset);
    // The hash covers the bytes as stored, so compressed data is checked before it is inflated.
    if (MurmurHash2(stored, entry.storedSize) != expected) return "DAMAGED (data hash)";
    if (entry.method == kPackMethodZlib) {
        // Refuses impossible sizes without inflating: 10 stored bytes may announce at most 10 *
        // 1032 + 64 = 10384.
        if (entry.size > uint64_t{entry.storedSize} * kLargestInflateRatio + 64) return "DAMAGED (size)";
        return InflatesToExactly(stored, entry.storedSize, entry.size) ? "ok" : "DAMAGED (zlib stream)";
    }
    if (entry.method != kPackMethodStored) return "DAMAGED (unknown method)";
    if (entry.size != entry.storedSize) return "DAMAGED (size)";
    return "ok";
}

}  // namespace

bool ReadEntryData(const std::string& pack, const EntryLayout& entry, std::string* data, std::string* error) {
    data->clear();
    const char* state = EntryState(pack, entry);
    // Every damage text starts with 'D', so the first letter decides; a new state text must keep
    // to this.
    if (state[0] != 'o') {
        *error = state;
        return false;
    }
    const auto* stored = reinterpret_cast<const uint8_t*>(pack.data() + entry.dataOffset);
    if (entry.method == kPackMethodStored) {
        data->assign(reinterpret_cast<const char*>(stored), entry.storedSize);
        return true;
    }
    // Only zlib entries get here. This is a second inflation: the check above merely counted the
    // output.
    if (!InflatesToExactly(stored, entry.storedSize, entry.size, data)) {
        *error = "DAMAGED (zlib stream)";
        return false;
    }
    return true;
}

bool ListPackContents(const std::string& pack, const std::string& shownPath, std::string* out, std::string* error,
                      const std::function<std::string(const std::string&)>& showName) {
    std::vector<EntryLayout> layout;
    uint32_t version = 0;
    if (!ReadPackLayout(pack, &layout, error, &version)) return false;
    char line[512];
    std::snprintf(line, sizeof line, "%s: version %u, %zu entries\n", shownPath.c_str(), version, layout.size());
    *out += line;
    bool intact = true;
    for (const EntryLayout& entry : layout) {
        const char* state = EntryState(pack, entry);
        if (state[0] != 'o') intact = false;
        std::snprintf(line, sizeof line, "%-6s %10u %10u  ",
                      entry.method == kPackMethodStored ? "stored" : entry.method == kPackMethodZlib ? "zlib" : "?",
                      entry.size, entry.storedSize);
        *out += line;
        *out += showName ? showName(entry.name) : entry.name;
        *out += "  ";
        *out += state;
        *out += "\n";
    }
    return intact;
}

std::vector<EntryInput> ReadFileList(const std::string& text, const std::string& listPath,
                                     const std::string& listFolder, int method, const WholeFileReader& read) {
    std::vector<EntryInput> entries;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // A last line without a newline runs to the end of the text, and `start` then passes the
        // end and stops the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        EntryInput input;
        std::string file = line;
        // Only the first tab separates; later ones stay in the file path.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            input.name = line.substr(0, tab);
            file = line.substr(tab + 1);
        } else {
            // The entry is named by the path as written in the list, before `listFolder` is put in
            // front.
            input.name = file;
        }
        const std::string where = listPath + " line " + std::to_string(lineNumber);
        if (input.name.empty() || file.empty()) throw std::runtime_error(where + ": no file");
        const std::filesystem::path given(file);
        const std::string path = given.is_absolute() ? file : (std::filesystem::path(listFolder) / given).string();
        if (!read(path, &input.data)) throw std::runtime_error(where + ": cannot read " + path);
        input.method = method;
        entries.push_back(std::move(input));
    }
    return entries;
}

}  // namespace vtpack
