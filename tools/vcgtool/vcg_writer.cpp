/*
 * Encodes a BGRA picture as a 56-byte header followed by two separately encoded parts, and reads
 * PNG files into the same pixel layout. WriteVcg cuts the rows in two, runs each part through
 * EncodePart, spoils stored bytes if asked, and only then fills the header, because that needs the
 * encoded sizes. A failure comes back as an empty string.
 */
#include "tools/vcgtool/vcg_writer.h"

#include <png.h>
#include <snappy-c.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>

namespace vcgtool {

namespace {

void Put32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The encoder calls this for each piece of output and goes on while it returns nonzero. The pieces
// are appended, so the string must start empty.
int WebpWrite(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* out = static_cast<std::string*>(picture->custom_ptr);
    out->append(reinterpret_cast<const char*>(data), size);
    return 1;
}

// Lossless and exact, so every pixel (transparent ones too) comes back.
bool EncodeWebp(const uint8_t* pixels, int32_t width, int32_t rows, std::string* out) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return false;
    config.lossless = 1;
    config.exact = 1;
    config.method = 0;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    // Lossless coding works on ARGB, so this is set before the import, which then fills the ARGB
    // plane instead of YUV.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = rows;
    if (!WebPPictureImportBGRA(&picture, pixels, width * 4)) return false;
    picture.writer = WebpWrite;
    picture.custom_ptr = out;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    return ok;
}

bool EncodePart(uint32_t method, const uint8_t* bytes, size_t size, int32_t width, std::string* out) {
    // An empty part is stored empty whatever the method: the reader skips it.
    if (size == 0) {
        out->clear();
        return true;
    }
    switch (method) {
    case 0:
        out->assign(reinterpret_cast<const char*>(bytes), size);
        return true;
    case 1: {
        // compressBound gives room for the worst case; compress2 then replaces it with the true
        // length, and the second resize drops the unused tail.
        uLongf length = compressBound(size);
        out->resize(length);
        if (compress2(reinterpret_cast<Bytef*>(out->data()), &length, bytes, size, 9) != Z_OK) return false;
        out->resize(length);
        return true;
    }
    case 2: {
        size_t length = snappy_max_compressed_length(size);
        out->resize(length);
        if (snappy_compress(reinterpret_cast<const char*>(bytes), size, out->data(), &length) != SNAPPY_OK)
            return false;
        out->resize(length);
        return true;
    }
    case 3:
        if (size == 0 || width <= 0) return false;
        // The row count is derived from the size: 48 bytes at width 4 are 48 / 16 = 3 rows.
        return EncodeWebp(bytes, width, static_cast<int32_t>(size / (static_cast<size_t>(width) * 4)), out);
    default:
        return false;
    }
}

}  // namespace

std::string WriteVcg(const uint8_t* pixels, int32_t width, int32_t height, const Options& options) {
    if (width < 0 || height < 0) return {};
    // A height of 5 splits by default at row 2, so a width of 4 gives parts of 32 and 48 bytes. A
    // split past the height is clamped, which leaves part 2 empty.
    const int32_t split = options.splitRow < 0 ? height / 2 : (options.splitRow > height ? height : options.splitRow);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t size1 = rowBytes * split;
    const size_t size2 = rowBytes * (height - split);
    std::string part1;
    std::string part2;
    if (!EncodePart(options.method, pixels, size1, width, &part1) ||
        !EncodePart(options.method, pixels + size1, size2, width, &part2))
        return {};
    const Damage& d = options.damage;
    std::string* corrupt = d.corruptPart == 1 ? &part1 : d.corruptPart == 2 ? &part2 : nullptr;
    // The changes keep the part's length. In 12 bytes, bytes 6 and 4 change; in a single byte both
    // masks hit the same place and it still differs, as 0x5A ^ 0x33 is 0x69.
    if (corrupt != nullptr && !corrupt->empty()) {
        (*corrupt)[corrupt->size() / 2] ^= 0x5A;
        (*corrupt)[corrupt->size() / 3] ^= 0x33;
    }

    std::string out(56, '\0');
    std::memcpy(out.data(), d.badMagic ? "VCX" : "VCG", 3);
    Put32(out, 4, static_cast<uint32_t>(d.headerWidth >= 0 ? d.headerWidth : width));
    Put32(out, 8, static_cast<uint32_t>(height));
    Put32(out, 16, static_cast<uint32_t>(d.headerMethod >= 0 ? d.headerMethod : options.method));
    Put32(out, 32, static_cast<uint32_t>(size1));
    Put32(out, 36, static_cast<uint32_t>(part1.size()));
    Put32(out, 48, static_cast<uint32_t>(d.partSizesShort && size2 >= 4 ? size2 - 4 : size2));
    Put32(out, 52, static_cast<uint32_t>(part2.size() + (d.storedPastEnd ? 1000 : 0)));
    out += part1;
    out += part2;
    out.resize(d.truncate < out.size() ? out.size() - d.truncate : 0);
    return out;
}

bool ReadPngAsBgra(const std::string& path, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set between the two calls, since PNG_IMAGE_SIZE and the conversion both follow
    // it: 4 bytes a pixel, as WriteVcg expects.
    image.format = PNG_FORMAT_BGRA;
    pixels->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    return true;
}

}  // namespace vcgtool
