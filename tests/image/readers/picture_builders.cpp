/*
 * Builds complete image files in strings, without touching the disk. A JPEG goes row by row from
 * the sample callback through libjpeg's compressor into a memory buffer. A PNG is put together by
 * hand: PngFile deflates the rows with zlib and passes each part to PngChunk for its length and
 * checksum. PngFile does not compare the rows with the width and height it writes.
 */
#include "tests/image/readers/picture_builders.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace picturebuilders {

namespace {

void PutBe32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

}  // namespace

std::string EncodeJpeg(int width, int height, int components, int space, int quality,
                       const std::function<uint8_t(int, int, int)>& sample) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = static_cast<J_COLOR_SPACE>(space);
    // The defaults depend on in_color_space and also reset the quality, so this call has to sit
    // between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) row[static_cast<size_t>(x) * components + c] = sample(x, y, c);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    // The buffer jpeg_mem_dest provides comes from malloc and belongs to the caller, even after
    // the compressor is destroyed.
    std::free(buffer);
    return out;
}

std::string PngChunk(const char* type, const std::string& data) {
    std::string out;
    PutBe32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so those two are joined first.
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
    return out;
}

std::string PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const std::string& rawRows) {
    std::string ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr += {static_cast<char>(depth), static_cast<char>(colourType), '\0', '\0', '\0'};
    uLongf size = compressBound(static_cast<uLong>(rawRows.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(rawRows.data()),
             static_cast<uLong>(rawRows.size()));
    // compress lowered size from the worst case to the real length; without the cut, zeros would
    // trail the stream in IDAT.
    z.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", z) + PngChunk("IEND", "");
}

}  // namespace picturebuilders
