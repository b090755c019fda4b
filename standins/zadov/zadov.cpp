// The engine's PNG codec. Reading is three calls: PRELOAD reads the header and
// keeps the decoder, LOAD decodes into the engine's pixel block (BGRA,
// top-down), END lets the decoder go. One picture is read at a time.
// Writing takes the system's handle of a file open for writing (not a C
// runtime FILE*, which is only valid in the runtime that opened it) and the
// engine's pixels.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int32_t kReadable = 0;
constexpr int32_t kNotReadable = 101;
constexpr int32_t kTooLarge = 102;
constexpr uint32_t kLargestSide = 8192;

struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;  // SIZE_MAX when the caller did not say
    size_t position = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int passes = 1;
};

DecodeState Decode;

// libpng's default handlers print to stderr; a DLL inside a game has none.
void SilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SilentWarning(png_structp, png_const_charp) {}

// The file handle as the engine's file layer hands it out: the Win32 HANDLE,
// or in the native test build a descriptor plus one.
bool WriteToHandle(void* file, const uint8_t* data, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        DWORD written = 0;
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(static_cast<HANDLE>(file), data, chunk, &written, nullptr) || written == 0) return false;
#else
        const ssize_t written = ::write(static_cast<int>(reinterpret_cast<uintptr_t>(file) - 1), data, size);
        if (written <= 0) return false;
#endif
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void WritePngData(png_structp png, png_bytep data, png_size_t size) {
    if (!WriteToHandle(png_get_io_ptr(png), data, size)) png_error(png, "write");
}

void FlushPngData(png_structp) {}

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (length > state->size - state->position) png_error(png, "data ends inside the picture");
    std::memcpy(out, state->data + state->position, length);
    state->position += length;
}

void ReleaseDecode() {
    if (Decode.png != nullptr) png_destroy_read_struct(&Decode.png, &Decode.info, nullptr);
    Decode = DecodeState{};
}

// libpng allocates a chunk's announced length before it reads the chunk
// (beyond its own limit on one chunk for some kinds), so a damaged length of
// up to 2 GB in a file of a few bytes would be allocated first. Every chunk
// before the picture data must fit the data that holds it. Without a size
// nothing can be checked (the engine gives one whenever it knows it).
bool ChunksBeforeDataFit(const uint8_t* data, size_t size) {
    if (size == SIZE_MAX) return true;
    size_t at = 8;
    while (at <= size && size - at >= 8) {
        const uint32_t length = static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
                                static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return true;
        if (uint64_t{length} + 12 > size - at) return false;
        at += size_t{length} + 12;
    }
    // A file that ends between chunks: libpng reports it.
    return true;
}

int32_t Preload(const uint8_t* data, size_t size, int32_t* width, int32_t* height, uint8_t* noAlpha) {
    ReleaseDecode();
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (data == nullptr || width == nullptr || height == nullptr || noAlpha == nullptr) return kNotReadable;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return kNotReadable;

    if (!ChunksBeforeDataFit(data, size)) return kNotReadable;

    Decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (Decode.png == nullptr) return kNotReadable;
    Decode.info = png_create_info_struct(Decode.png);
    if (Decode.info == nullptr) {
        ReleaseDecode();
        return kNotReadable;
    }
    Decode.data = data;
    Decode.size = size;
    if (setjmp(png_jmpbuf(Decode.png))) {
        ReleaseDecode();
        return kNotReadable;
    }
    png_set_read_fn(Decode.png, &Decode, ReadFromMemory);
    png_read_info(Decode.png, Decode.info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(Decode.png, Decode.info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    if (w > kLargestSide || h > kLargestSide) {
        ReleaseDecode();
        return kTooLarge;
    }
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(Decode.png, Decode.info, PNG_INFO_tRNS);

    // Everything becomes 8-bit blue, green, red, alpha.
    png_set_expand(Decode.png);
    png_set_strip_16(Decode.png);
    png_set_gray_to_rgb(Decode.png);
    png_set_bgr(Decode.png);
    if (!alpha) png_set_filler(Decode.png, 0xFF, PNG_FILLER_AFTER);
    Decode.passes = png_set_interlace_handling(Decode.png);
    png_read_update_info(Decode.png, Decode.info);
    if (png_get_rowbytes(Decode.png, Decode.info) != static_cast<size_t>(w) * 4) {
        ReleaseDecode();
        return kNotReadable;
    }
    Decode.width = w;
    Decode.height = h;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    *noAlpha = alpha ? 0 : 1;
    return kReadable;
}

}  // namespace

extern "C" {

// The data's size is not known here: a damaged file can be read past its end.
// The engine calls ZADOV_PRELOAD_SIZED instead when it finds it.
int32_t ZADOV_PRELOAD(const char*, const uint8_t* data, int32_t* width, int32_t* height, uint8_t* noAlpha) {
    return Preload(data, SIZE_MAX, width, height, noAlpha);
}

int32_t ZADOV_PRELOAD_SIZED(const char*, const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                            uint8_t* noAlpha) {
    return Preload(data, size, width, height, noAlpha);
}

// Decodes the preloaded picture into height rows of stride bytes. Returns 0,
// or 1 when nothing was preloaded, the block does not fit the picture, or the
// data is damaged; the rows the damage left undecoded are cleared.
int32_t ZADOV_LOAD(uint32_t* pixels, int32_t height, int32_t stride) {
    if (Decode.png == nullptr || pixels == nullptr) return 1;
    if (height < 0 || static_cast<uint32_t>(height) != Decode.height || stride < 0 ||
        static_cast<size_t>(stride) < static_cast<size_t>(Decode.width) * 4)
        return 1;
    auto* base = reinterpret_cast<uint8_t*>(pixels);
    // volatile: these change between setjmp and a longjmp back to it.
    volatile int pass = 0;
    volatile uint32_t rowsDone = 0;
    int passes = Decode.passes;
    if (setjmp(png_jmpbuf(Decode.png))) {
        // A first pass that broke off leaves its later rows unwritten.
        if (pass == 0)
            for (uint32_t y = rowsDone; y < Decode.height; ++y)
                std::memset(base + static_cast<size_t>(y) * stride, 0, static_cast<size_t>(Decode.width) * 4);
        return 1;
    }
    for (int p = 0; p < passes; ++p) {
        pass = p;
        for (uint32_t y = 0; y < Decode.height; ++y) {
            png_read_row(Decode.png, base + static_cast<size_t>(y) * stride, nullptr);
            if (p == 0) rowsDone = y + 1;
        }
    }
    return 0;
}

void ZADOV_END() { ReleaseDecode(); }

// Writes a PNG of width x height BGRA pixels (top-down) to an open file
// handle: with
// an alpha channel when hasAlpha is non-zero, else as RGB. level is the zlib
// level, held to 0..9. Returns 0 when written.
int32_t ZADOV_SAVE(void* file, const uint32_t* pixels, int32_t width, int32_t height, uint8_t hasAlpha,
                   int32_t level) {
    if (file == nullptr || pixels == nullptr || width <= 0 || height <= 0) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (png == nullptr) return 1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_set_write_fn(png, file, WritePngData, FlushPngData);
    png_set_compression_level(png, level < 0 ? 0 : level > 9 ? 9 : level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 hasAlpha != 0 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (hasAlpha == 0) png_set_filler(png, 0, PNG_FILLER_AFTER);
    const auto* base = reinterpret_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(base + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // extern "C"
