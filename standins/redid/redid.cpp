// The engine's WebP codec over libwebp, on the engine's pixels: 32-bit BGRA,
// top-down, rows of width x 4 bytes.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>

namespace {

// libwebp's own limit on either side of a picture.
constexpr int32_t kLargestSide = 16383;

// The encoder is given no capacity: its caller sizes the output buffer as the
// larger of trunc(width x height x 4 x 1.2) and 1 MB. Take the smaller of that
// sum done in floating point and done exactly, so that however the caller
// rounded, nothing is written past its buffer.
size_t OutputCapacity(int32_t width, int32_t height) {
    uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint64_t exact = pixels * 24 / 5;
    uint64_t floating = static_cast<uint64_t>(static_cast<double>(width) * height * 4 * 1.2);
    uint64_t capacity = exact < floating ? exact : floating;
    return capacity > 1048576 ? static_cast<size_t>(capacity) : 1048576;
}

struct BoundedOutput {
    uint8_t* buffer;
    size_t capacity;
    size_t used;
};

// Stops the encoder (result 0) rather than write past the caller's buffer.
int WriteBounded(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* out = static_cast<BoundedOutput*>(picture->custom_ptr);
    if (size > out->capacity - out->used) return 0;
    std::memcpy(out->buffer + out->used, data, size);
    out->used += size;
    return 1;
}

}  // namespace

extern "C" {

int32_t REDID_VERSION() { return WebPGetDecoderVersion(); }

// Non-zero when the data is a WebP picture; width and height 0 otherwise.
int32_t REDID_GETINFO(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    if (width == nullptr || height == nullptr) return 0;
    *width = *height = 0;
    if (data == nullptr) return 0;
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h)) return 0;
    *width = w;
    *height = h;
    return 1;
}

// Decodes into a block of width x height pixels; non-zero on success. A
// picture of another size is refused, so the block is never overrun.
int32_t REDID_DECODE(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height) {
    if (data == nullptr || pixels == nullptr || width <= 0 || height <= 0) return 0;
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h) || w != width || h != height) return 0;
    size_t stride = static_cast<size_t>(width) * 4;
    return WebPDecodeBGRAInto(data, size, reinterpret_cast<uint8_t*>(pixels), stride * height,
                              static_cast<int>(stride)) != nullptr
               ? 1
               : 0;
}

// Encodes width x height pixels with the given method (0..6) and quality
// (0..100; -1 asks for lossless). Returns the bytes written to output, 0 when
// the picture cannot be encoded or its encoding would not fit.
int32_t REDID_ENCODE(const uint32_t* pixels, uint8_t* output, int32_t width, int32_t height, int32_t method,
                     int32_t quality) {
    if (pixels == nullptr || output == nullptr) return 0;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return 0;

    WebPConfig config;
    if (!WebPConfigInit(&config)) return 0;
    config.method = method < 0 ? 0 : method > 6 ? 6 : method;
    if (quality < 0) {
        config.lossless = 1;
        config.exact = 1;
        config.quality = 75;
    } else {
        config.quality = static_cast<float>(quality > 100 ? 100 : quality);
    }
    if (!WebPValidateConfig(&config)) return 0;

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return 0;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureImportBGRA(&picture, reinterpret_cast<const uint8_t*>(pixels), width * 4)) {
        WebPPictureFree(&picture);
        return 0;
    }
    BoundedOutput out{output, OutputCapacity(width, height), 0};
    picture.writer = WriteBounded;
    picture.custom_ptr = &out;
    int encoded = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    return encoded ? static_cast<int32_t>(out.used) : 0;
}

}  // extern "C"
