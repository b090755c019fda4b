// PNG files into the PNG reader and the PNG library's decode. Inputs that
// start with the PNG signature get every chunk's checksum recomputed first,
// so that mutations reach the chunks' contents instead of stopping at the
// checksum test; other inputs go in as they are.
#include <cstring>
#include <vector>

#include "core/hash.h"
#include "image/readers/png_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

namespace {

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void FixChecksums(std::vector<uint8_t>& file) {
    size_t at = 8;
    while (file.size() - at >= 12) {
        const uint32_t length = Be32(&file[at]);
        if (length > file.size() - at - 12) return;
        const uint32_t crc = Crc32(&file[at + 4], size_t{length} + 4);
        uint8_t* out = &file[at + 8 + length];
        out[0] = static_cast<uint8_t>(crc >> 24);
        out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8);
        out[3] = static_cast<uint8_t>(crc);
        at += size_t{length} + 12;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) FixChecksums(file);
    FuzzImageReader(ReadPngViaDll, file.data(), file.size());
    return 0;
}
