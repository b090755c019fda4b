// vtpicture: a small picture drawn from a readable description on the
// command line, written as BMP (32-bit), PNG (RGBA), JPEG or GIF by the
// output's extension. Fixtures and the demo game make their pictures with
// it at build time, so no picture is kept in the repository as bytes.
//
//   vtpicture OUT WIDTH HEIGHT BACKGROUND [SHAPE...]
//     rect X Y W H COLOUR          a filled rectangle
//     hramp X Y W H FROM TO        a left-to-right blend of two colours
//     vramp X Y W H FROM TO        a top-to-bottom blend
//     disc CX CY R COLOUR          a filled disc
// Colours are AARRGGBB in hexadecimal. A later shape covers an earlier one.
// JPEG drops alpha; GIF keeps fully transparent pixels (alpha 00) as its
// transparent colour and at most 255 other colours.
#include <cstdint>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Draws shapes into one array of pixels in memory, then encodes it in a single pass at the end.
// main fills the picture with the background, reads the shapes from left to right and draws each
// as soon as its arguments are parsed, clipped by Put. The extension then picks one of four
// writers, each of which opens the output itself and returns false on failure. The array always
// holds width times height pixels, which the writers rely on when they index it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top-down

    // Drops points outside the picture, so shapes may lie partly or wholly beyond its edges. The
    // pixel is replaced, alpha included, not blended: a shape of colour 00000000 cuts a
    // transparent hole.
    void Put(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
    }
};

bool ParseInt(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Refuses text without digits and text with anything after them, such as "12px". `out` is then
    // left as it was.
    if (end == text || *end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseColour(const char* text, uint32_t* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    // Exactly eight characters are asked for, so a colour without its alpha, such as "FF0000", is
    // refused rather than read as fully transparent.
    if (end == text || *end != '\0' || std::strlen(text) != 8) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Blends each of the four bytes, alpha too, on its own. `step` runs from 0 to steps - 1, so the
// first line is exactly `a` and the last exactly `b`.
uint32_t Mix(uint32_t a, uint32_t b, int step, int steps) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        // Dividing by steps - 1 makes the ends exact: from 0 to 255 in 5 steps gives 0, 63, 127,
        // 191, 255. A blend one pixel wide would divide by zero, so it takes the first colour.
        const int c = steps <= 1 ? ca : ca + (cb - ca) * step / (steps - 1);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

bool WriteBmp(const Picture& p, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::string out = "BM";
    // Appends the low byte first, as BMP stores its numbers, whatever the byte order of the host.
    const auto le32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Four bytes a pixel keep each row a multiple of 4, as BMP demands, so no padding is needed.
    // At main's limit of 8192 by 8192 this is 2^28 and fits.
    const uint32_t bytes = static_cast<uint32_t>(p.width) * 4 * static_cast<uint32_t>(p.height);
    // The file header takes 14 bytes and the info header 40, so the pixels start at 54. A 2 by 3
    // picture has 24 bytes of pixels and a file of 78.
    le32(54 + bytes);
    le32(0);
    le32(54);
    le32(40);
    le32(static_cast<uint32_t>(p.width));
    le32(static_cast<uint32_t>(p.height));
    // Two 16-bit fields written as one: 1 in the low half and 32 in the high half give the bytes
    // 01 00 20 00.
    le32(1 | 32 << 16);  // planes, bits
    // Compression 0 (plain pixels), image size (may be 0 for plain pixels), two resolutions and
    // two palette counts.
    for (int i = 0; i < 6; ++i) le32(0);
    // A positive height in the header means that the bottom row comes first. Low byte first turns
    // 0xAARRGGBB into blue, green, red, alpha, the order BMP has.
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) le32(p.pixels[static_cast<size_t>(y) * p.width + x]);
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

bool WritePng(const Picture& p, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, with a value other than 0. Each libpng call
    // below can end in this branch, which frees the structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(p.width) * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
            // PNG wants red, green, blue, alpha in memory; each cast keeps the low byte of the
            // shifted pixel.
            row[x * 4 + 0] = static_cast<uint8_t>(c >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(c);
            row[x * 4 + 3] = static_cast<uint8_t>(c >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool WriteJpeg(const Picture& p, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard handler prints a fatal error and exits the process, so such an error does not
    // come back as false.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Chooses its defaults from the input colour space, so that must be set before, and the
    // quality after, or it would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(p.width) * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        const size_t y = cinfo.next_scanline;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[y * p.width + x];
            row[x * 3 + 0] = static_cast<uint8_t>(c >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

bool WriteGif(const Picture& p, const char* path) {
    // Index 0 is the transparent colour; the others in order of appearance.
    std::map<uint32_t, int> index;
    // Starts with the entry for index 0, taken even when no pixel is transparent. Opaque black
    // therefore gets an index of its own and cannot turn transparent.
    std::vector<GifColorType> colours(1, GifColorType{0, 0, 0});
    std::vector<GifPixelType> indices(p.pixels.size());
    bool transparent = false;
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t c = p.pixels[i];
        if ((c >> 24) == 0) {
            indices[i] = 0;
            transparent = true;
            continue;
        }
        // Alpha other than 0 is dropped, so 80FF0000 and FFFF0000 share one palette entry.
        const uint32_t rgb = c & 0xFFFFFF;
        auto it = index.find(rgb);
        if (it == index.end()) {
            // 256 entries here are index 0 and 255 colours, all that one byte can address. The
            // output has not been opened yet, so an existing file stays as it was.
            if (colours.size() == 256) {
                std::fprintf(stderr, "vtpicture: more than 255 colours for a GIF\n");
                return false;
            }
            it = index.emplace(rgb, static_cast<int>(colours.size())).first;
            colours.push_back(GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                           static_cast<GifByteType>(rgb)});
        }
        indices[i] = static_cast<GifPixelType>(it->second);
    }
    // giflib takes only colour maps whose size is a power of two: 3 entries become 4, and 5 become
    // 8. The added ones are black and no pixel uses them.
    int mapSize = 2;
    while (mapSize < static_cast<int>(colours.size())) mapSize *= 2;
    colours.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path, false, &error);
    if (gif == nullptr) return false;
    // The graphics control extension below belongs to GIF89a. The version goes out with the file
    // header, so it must be set before the screen descriptor.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK;
    if (ok && transparent) {
        // The two middle bytes are the delay. The block applies to the image that follows it, so
        // it has to be written before the image descriptor.
        const GifByteType control[4] = {0x01, 0, 0, 0};  // transparent colour given, index 0
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < p.height; ++y)
        ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * p.width, p.width) == GIF_OK;
    GifFreeMapObject(map);
    // Closing comes first in the test, so it also happens after an earlier failure.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Returns the exit status for wrong usage, so that main can print the text and leave in one
// statement.
int Usage() {
    std::fputs("usage: vtpicture OUT.(bmp|png|jpg|gif) WIDTH HEIGHT AARRGGBB [rect X Y W H C | hramp X Y W H C1 C2 |"
               " vramp X Y W H C1 C2 | disc CX CY R C]...\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    Picture p;
    uint32_t background = 0;
    // The limit of 8192 also keeps the size fields in WriteBmp within 32 bits.
    if (!ParseInt(argv[2], &p.width) || !ParseInt(argv[3], &p.height) || !ParseColour(argv[4], &background) ||
        p.width < 1 || p.height < 1 || p.width > 8192 || p.height > 8192)
        return Usage();
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, background);
    // Shapes take different numbers of arguments, so `i` moves on inside the loop, once a whole
    // shape has been read.
    for (int i = 5; i < argc;) {
        const std::string shape = argv[i];
        const int numbers = shape == "disc" ? 3 : 4;
        const int colours = shape == "hramp" || shape == "vramp" ? 2 : 1;
        // The last argument of the shape is at i + numbers + colours and must exist. A rect at 5
        // reads up to argv[10], so argc must be at least 11.
        if ((shape != "rect" && shape != "hramp" && shape != "vramp" && shape != "disc") ||
            i + numbers + colours >= argc)
            return Usage();
        int v[4] = {};
        uint32_t c[2] = {};
        for (int k = 0; k < numbers; ++k)
            if (!ParseInt(argv[i + 1 + k], &v[k])) return Usage();
        for (int k = 0; k < colours; ++k)
            if (!ParseColour(argv[i + 1 + numbers + k], &c[k])) return Usage();
        i += 1 + numbers + colours;
        if (shape == "disc") {
            // Goes through the square around the disc and keeps points whose squared distance is
            // at most R squared, which needs no root. R = 0 draws one pixel, R = 1 a plus of five,
            // and a negative R nothing.
            for (int y = v[1] - v[2]; y <= v[1] + v[2]; ++y)
                for (int x = v[0] - v[2]; x <= v[0] + v[2]; ++x)
                    if ((x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]) <= v[2] * v[2]) p.Put(x, y, c[0]);
            continue;
        }
        // A width or height of 0 or less draws nothing.
        for (int y = v[1]; y < v[1] + v[3]; ++y) {
            for (int x = v[0]; x < v[0] + v[2]; ++x) {
                uint32_t colour = c[0];
                // The step counts from the shape's own edge, so a ramp that begins left of the
                // picture shows the later part of its blend instead of starting over.
                if (shape == "hramp") colour = Mix(c[0], c[1], x - v[0], v[2]);
                if (shape == "vramp") colour = Mix(c[0], c[1], y - v[1], v[3]);
                p.Put(x, y, colour);
            }
        }
    }
    const std::string out = argv[1];
    // The last four characters, compared with their case: "a.jpeg" and "a.PNG" are refused, and so
    // is a bare ".bmp", which has no name before it.
    const std::string ext = out.size() > 4 ? out.substr(out.size() - 4) : "";
    bool ok = false;
    if (ext == ".bmp") ok = WriteBmp(p, argv[1]);
    else if (ext == ".png") ok = WritePng(p, argv[1]);
    else if (ext == ".jpg") ok = WriteJpeg(p, argv[1]);
    else if (ext == ".gif") ok = WriteGif(p, argv[1]);
    else return Usage();
    if (!ok) {
        std::fprintf(stderr, "vtpicture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
