// gif_fuzz_seeds OUTPUT_DIR: writes the GIF target's seeds with the reader
// tests' own GIF writer. Each is small (a few thousand pixels at most) and
// shows one thing the reader handles: every code size, interlaced rows, a
// table that fills and clears, the code being defined, local palettes,
// transparency and disposal, every extension, frames outside the screen,
// and damaged data.
#include <fstream>
#include <string>
#include <vector>

#include "tests/image/readers/gif_writer.h"

namespace {

using gifwriter::File;
using gifwriter::Frame;

std::string folder;

void Put(const char* name, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Palette(int entries, int salt) {
    std::vector<uint8_t> p;
    for (int i = 0; i < entries; ++i) {
        p.push_back(static_cast<uint8_t>(i * 7 + salt));
        p.push_back(static_cast<uint8_t>(i * 13 + 2 * salt));
        p.push_back(static_cast<uint8_t>(255 - i - salt));
    }
    return p;
}

// Indices below 1 << bits: runs of length run (1: noise), from a fixed
// generator so that the seeds never change between builds.
std::vector<uint8_t> Indices(size_t count, int bits, size_t run, uint32_t seed) {
    std::vector<uint8_t> out(count);
    uint32_t state = seed * 2654435761u + 1;
    uint8_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i % run == 0) {
            state = state * 1103515245u + 12345u;
            value = static_cast<uint8_t>((state >> 16) & ((1u << bits) - 1));
        }
        out[i] = value;
    }
    return out;
}

Frame Picture(uint16_t width, uint16_t height, int bits, size_t run, uint32_t seed) {
    Frame f;
    f.width = width;
    f.height = height;
    f.codeSize = bits < 2 ? 2 : bits;
    f.indices = Indices(size_t{width} * height, bits, run, seed);
    return f;
}

File Still(uint16_t width, uint16_t height, int bits, size_t run, uint32_t seed) {
    File file;
    file.width = width;
    file.height = height;
    file.globalPalette = Palette(1 << (bits < 1 ? 1 : bits), static_cast<int>(seed));
    file.frames.push_back(Picture(width, height, bits, run, seed));
    return file;
}

// A still of noise whose data the writer encodes with other options.
File StillEncoded(uint16_t side, int bits, uint32_t seed, const gifwriter::LzwOptions& options) {
    File file = Still(side, side, bits, 1, seed);
    Frame& f = file.frames[0];
    f.rawData = gifwriter::SubBlocks(gifwriter::LzwEncode(f.indices, f.codeSize, options));
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    folder = argv[1];

    // Every minimum code size; code size 1 only with two colours.
    for (int bits = 1; bits <= 8; ++bits) {
        File file = Still(12, 9, bits, 3, static_cast<uint32_t>(bits));
        if (bits == 1) file.frames[0].codeSize = 1;
        Put(("codes" + std::to_string(bits) + ".gif").c_str(), gifwriter::Write(file));
    }

    // Noise over 8-bit codes: the table fills, the writer clears it and the
    // codes go back to 9 bits; and the same with the table kept full.
    Put("full_table.gif", gifwriter::Write(Still(72, 72, 8, 1, 11)));
    gifwriter::LzwOptions keep;
    keep.clearWhenFull = false;
    Put("full_table_kept.gif", gifwriter::Write(StillEncoded(72, 8, 12, keep)));
    // Long runs: long strings, and codes used in the step that defines them.
    Put("runs.gif", gifwriter::Write(Still(40, 30, 4, 37, 13)));

    // Interlaced rows in four passes, with a local palette and none global.
    {
        File file;
        file.width = 11;
        file.height = 13;
        Frame f = Picture(11, 13, 5, 2, 14);
        f.interlaced = true;
        f.localPalette = Palette(32, 5);
        file.frames.push_back(f);
        Put("interlaced_local.gif", gifwriter::Write(file));
    }

    // An animation: every extension, a frame per disposal with transparency
    // and delays, a local palette over the global one, frames partly and
    // wholly outside the screen, and an empty frame.
    {
        File file;
        file.width = 24;
        file.height = 16;
        file.globalPalette = Palette(16, 3);
        std::string plainText = "\x21\x01\x0C";
        plainText += std::string(12, '\x02');
        plainText += gifwriter::SubBlocks("text");
        const std::string application = std::string("\x21\xFF\x0BXMP DataXMP") + gifwriter::SubBlocks(std::string(300, 'x'));
        for (int k = 0; k < 5; ++k) {
            Frame f = Picture(static_cast<uint16_t>(10 + k), 8, 4, 2, static_cast<uint32_t>(20 + k));
            f.left = static_cast<uint16_t>(k * 5);
            f.top = static_cast<uint16_t>(k * 3);
            f.control = true;
            f.disposal = static_cast<uint8_t>(k);
            f.transparentFlag = k & 1;
            f.transparentIndex = static_cast<uint8_t>(k);
            f.delay = static_cast<uint16_t>(10 * k);
            if (k == 0) f.before = gifwriter::LoopExtension(3) + gifwriter::CommentExtension("fuzz seed") + plainText;
            if (k == 2) {
                f.localPalette = Palette(16, 9);
                f.before = application;
            }
            file.frames.push_back(f);
        }
        Frame outside = Picture(6, 6, 4, 1, 30);
        outside.left = 30;
        outside.top = 20;
        file.frames.push_back(outside);
        Frame empty;
        empty.codeSize = 4;
        file.frames.push_back(empty);
        Put("animation.gif", gifwriter::Write(file));
    }

    // The first frame larger than the screen and off its corner: drawing clips.
    {
        File file = Still(10, 10, 3, 2, 40);
        file.frames[0] = Picture(16, 12, 3, 2, 41);
        file.frames[0].left = 4;
        file.frames[0].top = 3;
        Put("clipped.gif", gifwriter::Write(file));
    }

    // Damage: data that ends in the middle of the codes and with no trailer;
    // no end code; codes beyond the table, and a stray end code inside a row.
    {
        std::string whole = gifwriter::Write(Still(20, 20, 6, 1, 50));
        Put("truncated.gif", whole.substr(0, whole.size() / 2));
        gifwriter::LzwOptions open;
        open.endCode = false;
        File file = StillEncoded(20, 6, 51, open);
        Frame& f = file.frames[0];
        Put("no_end_code.gif", gifwriter::Write(file));
        f.rawData = gifwriter::SubBlocks(gifwriter::PackCodesAsRead({64, 1, 2, 120, 3, 65, 4, 5, 66, 7}, 6));
        Put("bad_codes.gif", gifwriter::Write(file));
        file.trailer = false;
        f.rawData.clear();
        Put("no_trailer.gif", gifwriter::Write(file));
    }
    return 0;
}
