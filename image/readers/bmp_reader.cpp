/*
 * Decodes an uncompressed bitmap held in memory into the layer's 32-bit top-down pixel block.
 * ReadBmp loads the resource, checks the headers, obtains the block from StartReadPicture and
 * checks that all rows lie within the file. Only then do ReadPalette and DecodeRows run, and
 * DecodeRows relies on those checks because it tests no bounds itself. Once loading has been
 * tried, success and failure both leave through one cleanup label.
 */
#include "image/readers/bmp_reader.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/little_endian.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;


// Writing byte by byte gives the order blue, green, red, alpha whatever the host's byte order:
// 0xFF102030 is stored as 30 20 10 FF.
void StorePixel(uint8_t* out, uint32_t bgra) {
    out[0] = static_cast<uint8_t>(bgra);
    out[1] = static_cast<uint8_t>(bgra >> 8);
    out[2] = static_cast<uint8_t>(bgra >> 16);
    out[3] = static_cast<uint8_t>(bgra >> 24);
}

// The palette follows the information header, whatever its size (the 40-byte
// form and the larger 108- and 124-byte ones). Entries the header does not
// count, or the file does not hold, are opaque black.
void ReadPalette(const uint8_t* data, uint32_t size, uint32_t infoSize, uint32_t colours, uint32_t bits,
                 uint32_t* palette) {
    const uint32_t entries = 1u << bits;
    // Filling the whole table first gives a defined colour to pixel indices beyond the entries
    // read below.
    for (uint32_t i = 0; i < entries; ++i) palette[i] = 0xFF000000u;
    // The count comes from the file; without this cap a large one would write past the palette
    // array.
    if (colours > entries) colours = entries;
    // A header size below 40 counts as 40, so the palette starts at byte 54 at the earliest; a
    // 124-byte header puts it at 138. The 64-bit sum cannot wrap on a huge size field.
    const uint64_t start = kFileHeaderBytes + static_cast<uint64_t>(infoSize < kInfoHeaderBytes ? kInfoHeaderBytes : infoSize);
    for (uint32_t i = 0; i < colours; ++i) {
        const uint64_t at = start + static_cast<uint64_t>(i) * 4;
        if (at + 4 > size) break;
        // The fourth byte of a stored entry is not used as alpha; palette colours are forced
        // opaque.
        palette[i] = ReadLe32(data + at) | 0xFF000000u;
    }
}

// Bytes of one stored row.
uint64_t StoredRowBytes(uint32_t bits, int32_t width) {
    const uint64_t w = static_cast<uint64_t>(width);
    // Rows are padded to a multiple of 4 bytes: 9 pixels at 4 bits give ((9 + 7) >> 3) * 4 = 8
    // bytes, and 5 pixels at 24 bits give 18 rounded down to 16. The result 0 marks a depth that
    // is not decoded.
    switch (bits) {
    case 1: return ((w + 31) >> 5) * 4;
    case 4: return ((w + 7) >> 3) * 4;
    case 8: return (w + 3) & ~uint64_t{3};
    case 24: return (w * 3 + 3) & ~uint64_t{3};
    case 32: return w * 4;
    default: return 0;
    }
}

void DecodeRows(const uint8_t* pixelData, uint64_t rowBytes, uint32_t bits, int32_t width, int32_t height,
                const uint32_t* palette, uint8_t* block) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixelData + rowBytes * static_cast<uint64_t>(y);
        // Stored row 0 is the bottom of the picture: with height 3 it goes to output row 2.
        uint8_t* out = block + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        switch (bits) {
        case 1:
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, bit 5.
            for (int32_t x = 0; x < width; ++x) StorePixel(out + x * 4, palette[(in[x >> 3] >> (7 - (x & 7))) & 1]);
            break;
        case 4:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t b = in[x >> 1];
                // The high half of the byte is the left pixel of the pair.
                StorePixel(out + x * 4, palette[(x & 1) == 0 ? b >> 4 : b & 15]);
            }
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x) StorePixel(out + x * 4, palette[in[x]]);
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = in[x * 3 + 0];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 2];
                out[x * 4 + 3] = 255;
            }
            break;
        case 32:
            // The stored layout already matches the block, so the row is copied with its alpha
            // bytes as they are.
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
            break;
        default:
            break;
        }
    }
}

}  // namespace

int32_t ReadBmp(ResourceFile* file, LayerImage* image, const char* path) {
    auto* fileHeader = static_cast<uint8_t*>(std::malloc(kFileHeaderBytes));
    auto* infoHeader = static_cast<uint8_t*>(std::malloc(kInfoHeaderBytes));
    if (fileHeader == nullptr || infoHeader == nullptr) {
        std::free(fileHeader);
        std::free(infoHeader);
        ReportScriptError(kErrorFileOutOfMemory, 1, path);
        return -1;
    }
    int32_t result = -1;
    // 256 entries cover the deepest palette format, 8 bits. At 24 and 32 bits the array stays
    // unset, and DecodeRows does not read it.
    uint32_t palette[256];
    // The work below has its own braces because a goto may not jump over initialised variables
    // that are still in scope at the label.
    if (LoadResourceData(file, path) != 0) goto done;
    {
        const uint8_t* data = file->data;
        const uint32_t size = file->size;
        // A file shorter than its two headers cannot be a bitmap.
        if (size < kFileHeaderBytes + kInfoHeaderBytes || data[0] != 'B' || data[1] != 'M') {
            ReportScriptError(kErrorBmpNotBitmap, 1, path);
            goto done;
        }
        std::memcpy(fileHeader, data, kFileHeaderBytes);
        std::memcpy(infoHeader, data + kFileHeaderBytes, kInfoHeaderBytes);
        const uint32_t dataOffset = ReadLe32(fileHeader + 10);
        const auto width = static_cast<int32_t>(ReadLe32(infoHeader + 4));
        const auto height = static_cast<int32_t>(ReadLe32(infoHeader + 8));
        const uint32_t bits = ReadLe16(infoHeader + 14);
        const uint32_t compression = ReadLe32(infoHeader + 16);
        if (dataOffset < 11) {
            ReportScriptError(kErrorBmpDataOffset, 1, path);
            goto done;
        }
        // A negative height passes this test and gets its own error below.
        if (width > kMaxImageSide || height > kMaxImageSide || width < 0) {
            ReportScriptError(kErrorImageTooLarge, 1, path);
            goto done;
        }
        if (height < 0) {
            ReportScriptError(kErrorBmpTopDown, 1, path);
            goto done;
        }
        uint32_t colours = ReadLe32(infoHeader + 32);
        // A count of 0 means a full palette, such as 16 entries at 4 bits. The depth test also
        // keeps the shift below 32.
        if (colours == 0 && bits <= 8) colours = 1u << bits;

        uint8_t* block = StartReadPicture(image, width, height, path);
        if (block == nullptr) goto done;
        if ((bits == 4 || bits == 8) && compression != 0) {
            ReportError(kErrorBmpCompressed, 1, path);
            goto done;
        }
        const uint64_t rowBytes = StoredRowBytes(bits, width);
        if (rowBytes == 0) {
            // 16-bit and unknown depths are not read: the picture stays empty.
            std::memset(block, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        } else {
            // The sum is taken in 64 bits because the offset is an unchecked 32-bit value that
            // could wrap. A 5 x 2 picture at 24 bits with offset 54 needs 54 + 16 * 2 = 86 bytes.
            if (static_cast<uint64_t>(dataOffset) + rowBytes * static_cast<uint64_t>(height) > size) {
                ReportScriptError(kErrorBmpDataOffset, 1, path);
                goto done;
            }
            if (bits == 32) image->HasAlpha = 1;
            if (bits <= 8) ReadPalette(data, size, ReadLe32(infoHeader), colours, bits, palette);
            DecodeRows(data + dataOffset, rowBytes, bits, width, height, palette, block);
        }
        result = 0;
    }
// Each exit after the header buffers are allocated passes here; result is still -1 unless the
// decoding branch ran to its end.
done:
    std::free(fileHeader);
    std::free(infoHeader);
    FreeResourceData(file);
    return result;
}
