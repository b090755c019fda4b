// imgsettool: writes an image-set file from PNG pictures, one frame each.
// A picture with an alpha channel gets a greyscale alpha stream.
//
//   imgsettool OUT.vis [--alpha-flag N] [--values A B C] [--quality Q]
//              [--damage KIND] FRAME.png...
//
// --damage spoils the written file on purpose, for tests of the engine's
// checks: tables (a frame count whose tables pass the end), offset (frame 0
// starts past the end), size (frame 0's colour stream runs past the end),
// frame (frame 0's JPEG data is garbage).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "image/image_sets/image_set_file.h"
#include "tools/imgsettool/image_set_writer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: imgsettool OUT.vis [--alpha-flag N] [--values A B C] [--quality Q] "
                 "[--damage tables|offset|size|frame] FRAME.png...\n");
    return 2;
}

bool ReadPng(const char* path, int quality, ImageSetFrameStreams* frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    std::vector<uint8_t> rgb(pixels * 3), alpha(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
        alpha[i] = rgba[i * 4 + 3];
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    frame->Colour = EncodeJpegSamples(rgb.data(), w, h, 3, quality);
    if (hasAlpha) frame->Alpha = EncodeJpegSamples(alpha.data(), w, h, 1, quality);
    return true;
}

void PutLe32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Damage(const std::string& kind, std::vector<uint8_t>* file) {
    const size_t size = file->size();
    if (kind == "tables") {
        PutLe32(file, kImageSetCountOffset, 0x40000000u);
    } else if (kind == "offset") {
        PutLe32(file, kImageSetHeaderBytes, static_cast<uint32_t>(size + 16));
    } else if (kind == "size") {
        const uint32_t count = (*file)[8] | (*file)[9] << 8 | (*file)[10] << 16 | (*file)[11] << 24;
        if (count > 0) PutLe32(file, kImageSetHeaderBytes + 4 * count, 0xFFFFFFF0u);
    } else if (kind == "frame") {
        const uint32_t offset = (*file)[32] | (*file)[33] << 8 | (*file)[34] << 16 | (*file)[35] << 24;
        for (size_t i = offset + 2; i < size && i < offset + 64; ++i) (*file)[i] ^= 0x5A;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const char* out = argv[1];
    ImageSetContents contents;
    int quality = 95;
    std::string damage;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--alpha-flag" && i + 1 < argc) {
            contents.AlphaFlag = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--values" && i + 3 < argc) {
            for (uint32_t& value : contents.StoredValues) value = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--quality" && i + 1 < argc) {
            quality = std::atoi(argv[++i]);
        } else if (arg == "--damage" && i + 1 < argc) {
            damage = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            ImageSetFrameStreams frame;
            if (!ReadPng(argv[i], quality, &frame)) {
                std::fprintf(stderr, "imgsettool: cannot read %s\n", argv[i]);
                return 1;
            }
            contents.Frames.push_back(std::move(frame));
        }
    }
    std::vector<uint8_t> file = BuildImageSetFile(contents);
    if (!damage.empty()) Damage(damage, &file);
    std::FILE* f = std::fopen(out, "wb");
    if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
        std::fprintf(stderr, "imgsettool: cannot write %s\n", out);
        if (f != nullptr) std::fclose(f);
        return 1;
    }
    std::fclose(f);
    std::printf("%s: %zu frames, %zu bytes\n", out, contents.Frames.size(), file.size());
    return 0;
}
