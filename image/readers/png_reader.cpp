/*
 * Decodes a PNG through the library in two steps: a preload that yields the size and alpha flag,
 * then a load into the record's block. A walk over the chunks has to succeed before the library
 * gets the bytes. Result codes pass up unchanged and become error reports in ReadPngViaDll, which
 * also loads and frees the file.
 */
#include "image/readers/png_reader.h"

#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "image/readers/reader_support.h"

const uint8_t* PngSourceData = nullptr;

namespace {

// The casts keep a first byte of 0x80 or more from shifting into an int's sign bit.
uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

}  // namespace

bool IsWholePngStream(const uint8_t* data, size_t size) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data == nullptr || size < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (data[i] != kSignature[i]) return false;
    size_t at = 8;
    // The length test below bounds each step, so at never passes size and size - at cannot wrap.
    // An IHDR chunk of 13 data bytes at 8 moves at to 8 + 13 + 12 = 33.
    while (size - at >= 12) {
        const uint32_t length = BigEndian32(data + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
        const uint8_t* type = data + at + 4;
        if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') return true;
        at += size_t{length} + 12;
    }
    return false;
}

int32_t DecodePngViaDll(LayerImage* image, const char* path, const uint8_t* data, uint32_t size) {
    // The library is given the size, and the stream is checked first as
    // well, so that a library that cannot be told the size never reads
    // past a damaged file.
    if (!IsWholePngStream(data, size)) return kPngResultUnreadable;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t noAlpha = 0;
    const int32_t code = PngPreload(path, data, size, &width, &height, &noAlpha);
    if (code != 0) return code;
    int32_t result = 0;
    uint8_t* block = StartReadPicture(image, width, height, path);
    if (block != nullptr) {
        image->HasAlpha = noAlpha == 0 ? 1 : 0;
        if (PngLoad(reinterpret_cast<uint32_t*>(block), height, width * 4) != 0) result = kPngResultUnreadable;
    }
    // Pairs with the successful preload, so it also runs when no block was allocated; result is
    // then still 0.
    PngEnd();
    return result;
}

int32_t ReadPngViaDll(ResourceFile* file, LayerImage* image, const char* path) {
    if (LoadResourceData(file, path) != 0) return 1;
    PngSourceData = file->data;
    const int32_t code = DecodePngViaDll(image, path, file->data, file->size);
    FreeResourceData(file);
    PngSourceData = nullptr;
    switch (code) {
    case 0:
        // A block that could not be allocated has been reported.
        return image->OwnPixels != nullptr ? 0 : -1;
    case kPngResultUnreadable:
        ReportErrorPlain(kErrorPngUnreadable, 1);
        return -1;
    case kPngResultTooLarge:
        ReportScriptError(kErrorImageTooLarge, 1, path);
        return -1;
    default:
        return -1;
    }
}
