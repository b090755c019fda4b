// fuzz_seed_maker SEEDS_DIR OUTPUT_DIR: writes the starting corpus of every
// fuzz target into OUTPUT_DIR/<target>/ from the readable sources in
// SEEDS_DIR, with the project's own assembler and pack writer (and libpng,
// libwebp and snappy for the helper stand-ins' pictures and streams). The
// build runs it whenever a source changes; each seed starts with the mode
// byte its target reads first.
#include <png.h>
#include <snappy-c.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/files/pack_names.h"
#include "tests/fuzz/fuzz_seed_layout.h"
#include "tools/imgsettool/image_set_writer.h"
#include "script/save_data/save_format.h"
#include "tests/script/save_data/save_file_builder.h"
#include "tools/vtasm/vtasm.h"
#include "tools/vtpack/pack_writer.h"

namespace fs = std::filesystem;

namespace {

// main sets this before it calls any of the seed functions; Seed and GameSeeds build their output
// paths from it.
fs::path outputRoot;

// Binary mode hands over every byte as stored, since pack entries and script images go through
// here as well as text. Lines removes the carriage returns where text is wanted. A file that
// cannot be opened throws, which ends the run in main.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the target's folder on demand and truncates an existing file. Two seeds with the same
// target and name therefore leave only the later one, so callers put a counter or the varying
// fields into the name.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path folder = outputRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
// Makes a one-byte string, so that leading bytes can be joined to a body with +. Values above 127
// keep their bit pattern through the cast.
std::string Mode(uint8_t mode) { return std::string(1, static_cast<char>(mode)); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return goes first, so that a blank line with a CRLF ending still counts as
        // empty below. A '#' starts a comment only in the first column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

// Blocks of lines separated by "----".
std::vector<std::vector<std::string>> Blocks(const std::string& text) {
    // Starting with one empty block keeps back() valid for the first line, even when the text has
    // no separator.
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : Lines(text)) {
        if (line == "----") {
            blocks.emplace_back();
        } else {
            blocks.back().push_back(line);
        }
    }
    // Drops the empty block left by a closing "----" or by text without lines, so the result may
    // be empty. An empty block between two separators stays; Pictures throws on one through at(0).
    if (blocks.back().empty()) blocks.pop_back();
    return blocks;
}

std::string PackFolder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files.push_back(item.path());
    // Directory iteration has no defined order. Sorting fixes the order of the entries, so that
    // the same folder gives them to the pack writer in the same sequence on each run.
    std::sort(files.begin(), files.end());
    std::vector<vtpack::EntryInput> entries;
    for (const fs::path& file : files)
        entries.push_back({fs::relative(file, folder).generic_string(), ReadText(file), vtpack::kMethodAuto,
                           vtpack::kTypeByExtension});
    return vtpack::BuildPack(entries, {});
}

// XORs the four blocks of a compiled script in place. Their sizes stand at offsets 12, 16, 20 and
// 24, and their data follows from offset 32 without gaps. The key restarts with each block: with a
// first size of 6, bytes 32 to 37 use key bytes 0, 1, 2, 3, 0, 1, and byte 38 begins again at key
// byte 0. A script shorter than 32 bytes is left alone, and a size reaching past the end stops
// there.
void Unscramble(std::string* script, const std::array<uint8_t, 4>& key) {
    size_t at = 32;
    for (int b = 0; b < 4 && script->size() >= 32; ++b) {
        const uint32_t size = fuzz_seeds::U32At(*script, 12 + 4 * b);
        for (uint32_t i = 0; i < size && at + i < script->size(); ++i) (*script)[at + i] ^= static_cast<char>(key[i % 4]);
        at += size;
    }
}

void GameSeeds(const fs::path& seeds) {
    const fs::path project = seeds / "game" / "project.vtp";
    vtasm::AssembleResult game = vtasm::AssembleProject(project.string());
    if (!game.ok) throw std::runtime_error(game.error);
    // The base game the compiled-data target changes one file of.
    std::string error;
    if (!vtasm::WriteOutputFiles(game, (outputRoot / "game").string(), &error)) throw std::runtime_error(error);
    const std::array<uint8_t, 4> key = vtasm::DefaultScriptKey();
    // The index i also goes into the mode byte, so the order of kCompiledFiles is part of the
    // input format: reordering it changes which file an existing seed stands for. Files this
    // project does not produce get no seeds.
    for (size_t i = 0; i < std::size(fuzz_seeds::kCompiledFiles); ++i) {
        const vtasm::OutputFile* file = game.Find(std::string("vtbin/") + fuzz_seeds::kCompiledFiles[i]);
        if (file == nullptr) continue;
        std::string bytes = Bytes(file->bytes);
        Seed("compiled_data_fuzz", std::string("whole-") + fuzz_seeds::kCompiledFiles[i],
             Mode(static_cast<uint8_t>(i | fuzz_seeds::kCompiledWhole)) + bytes);
        // This has to follow the "whole-" seed, which takes the bytes as assembled. Only the
        // script entry is changed, and only for the "fixed-" seed.
        if (i == fuzz_seeds::kCompiledScriptIndex) Unscramble(&bytes, key);
        Seed("compiled_data_fuzz", std::string("fixed-") + fuzz_seeds::kCompiledFiles[i],
             Mode(static_cast<uint8_t>(i | fuzz_seeds::kCompiledFixed)) + bytes);
        // Unchanged, through the resource locator; and left out.
        Seed("compiled_data_fuzz", std::string("located-") + fuzz_seeds::kCompiledFiles[i],
             Mode(static_cast<uint8_t>(i | fuzz_seeds::kCompiledXor | 0x40)));
        // Only the mode byte is written, since there is no file content to carry.
        Seed("compiled_data_fuzz", std::string("missing-") + fuzz_seeds::kCompiledFiles[i],
             Mode(static_cast<uint8_t>(i | 0x80)));
    }

    vtasm::AssembleOptions plain;
    plain.key = std::array<uint8_t, 4>{0, 0, 0, 0};
    // A second assembly with its own key. The label table and the script images below are both
    // taken from this result, so that they belong to the same build.
    vtasm::AssembleResult unscrambled = vtasm::AssembleProject(project.string(), plain);
    if (!unscrambled.ok) throw std::runtime_error(unscrambled.error);
    // A label table's length, the table, a script image.
    auto withLabels = [](const std::string& labels, const std::string& image) {
        // The four zero bytes reserve room for the length that PutU32 then writes at offset 1. The
        // table starts at byte 5 and the image right after it: 40 bytes of labels put the image at
        // byte 45.
        std::string out = Mode(0) + std::string(4, '\0');
        fuzz_seeds::PutU32(&out, 1, static_cast<uint32_t>(labels.size()));
        return out + labels + image;
    };
    const std::string labels = Bytes(unscrambled.Find("vtbin/vtl.vbn")->bytes);
    for (const auto& file : unscrambled.files) {
        // Comparing find with 0 tests for a prefix, not for a match anywhere. The substr(6) below
        // then cuts off "vtbin/", because a slash in a seed's name would point into another
        // folder.
        if (file.name.find("vtbin/vtt0") != 0) continue;
        Seed("script_fuzz", "image-" + file.name.substr(6), withLabels(labels, Bytes(file.bytes)));
    }
    // The generator reads any bytes; the script sources make readable ones.
    for (const char* source : {"main.vts", "sub.vts"}) {
        const std::string text = ReadText(seeds / "game" / source);
        // The three seeds of a source share its text and differ only in the mode byte.
        for (uint8_t mode : {1, 2, 3}) Seed("script_fuzz", "generated-" + std::to_string(mode) + "-" + source, Mode(mode) + text);
    }
    // Inputs that once showed faults, kept as images.
    for (const auto& item : fs::directory_iterator(seeds.parent_path() / "script_seeds"))
        Seed("script_fuzz", "kept-" + item.path().filename().string(), withLabels("", ReadText(item.path())));
    // Generated scripts that declared text arrays of millions of elements,
    // several of them and a single one, until an input ran for 12 to 23
    // seconds under the sanitizers. The harness now ends an input at such a
    // declaration; the smoke run's time limit keeps it so.
    static const char kLargeDeclarations[] =
        "n\x00\x00\x00\x00\x00\x03" "a l\xe7oun\x80" "e\xcb\x03\x00 4counipt: loca\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd\xfd"
        "\x90\x97s and a   stop\x0a";
    // The literal is split after some escapes because a hex escape takes in every hex digit that
    // follows: "\x03" directly before "a" would be read as one longer escape. Keep the breaks when
    // editing.
    static const char kOneLargeDeclaration[] =
        "n\x00\x00\x00\x00\x00\x03" "a l\xe7oun\x80" "e\xcb\x03\x00 4counipt: loca\xfd\xfd\xfd\xfd\x0a\x02\x02\x02\xfd\xfd"
        "\x90\x97s and a   stop\x0a";
    // The explicit length keeps the zero bytes inside the array; the constructor that takes only a
    // pointer would stop after the first letter. The minus one leaves out the literal's own
    // terminator.
    Seed("script_fuzz", "kept-large-declarations", std::string(kLargeDeclarations, sizeof kLargeDeclarations - 1));
    Seed("script_fuzz", "kept-one-large-declaration", std::string(kOneLargeDeclaration, sizeof kOneLargeDeclaration - 1));
    // The assembler's own target: the sources themselves.
    Seed("vtasm_fuzz", "project.vtp", Mode(1) + ReadText(project));
    Seed("vtasm_fuzz", "main.vts", Mode(0) + ReadText(seeds / "game" / "main.vts"));
    // Compiled files get mode bytes from 128 up, which keeps them apart from the sources' modes 0
    // and 1. The amount above 128 is the file's index from DisassemblerIndex.
    for (const auto& file : game.files)
        Seed("vtasm_fuzz", "listing-" + file.name.substr(6), Mode(static_cast<uint8_t>(128 + fuzz_seeds::DisassemblerIndex(file.name.substr(6)))) + Bytes(file.bytes));
}

void PackSeeds(const fs::path& seeds) {
    const std::string base = PackFolder(seeds / "pack" / "game");
    const std::string update = PackFolder(seeds / "pack" / "update");
    Seed("pack_fuzz", "base.vpf", base);
    Seed("pack_fuzz", "update.vpf", update);
    Seed("pack_fuzz", "fixed-base", Mode(fuzz_seeds::kPackFixed) + Mode(0xFF) + base);
    vtpack::PackOptions noRecovery;
    // This pack differs from the folder packs in three ways: no recovery data is asked for, its
    // single entry names zlib instead of the automatic choice, and its name holds a backslash. The
    // 2100 equal letters compress well.
    noRecovery.recovery = false;
    Seed("pack_fuzz", "fixed-norecovery",
         Mode(fuzz_seeds::kPackFixed) + Mode(0xFF) +
             vtpack::BuildPack({{"a\\b.txt", std::string(2100, 'x'), kPackMethodZlib, vtpack::kTypeByExtension}},
                               noRecovery));

    Seed("vtpack_list_fuzz", "list-base", Mode(fuzz_seeds::kListPack) + base);
    Seed("vtpack_list_fuzz", "list-fixed", Mode(fuzz_seeds::kListFixedPack) + Mode(0xFF) + base);
    Seed("vtpack_list_fuzz", "files", Mode(fuzz_seeds::kListFiles) + ReadText(seeds / "pack" / "files.txt"));

    // A single-file game: the program, its trailer, then the pack at N + P.
    for (const std::string& line : Lines(ReadText(seeds / "pack" / "appended.txt"))) {
        std::istringstream fields(line);
        uint32_t resource = 0, program = 0, gap = 0, preview = 0;
        std::string magic;
        fields >> resource >> program >> gap >> preview >> magic;
        // Four bytes for the resource number come first, then the program as filler. The trailer
        // begins at offset 4 + program: up to four characters of the magic, then gap, preview and
        // a zero as 32-bit numbers.
        std::string exe(4, '\0');
        fuzz_seeds::PutU32(&exe, 0, resource);
        exe += std::string(program, '\x90');
        exe += magic.substr(0, 4);
        for (uint32_t v : {gap, preview, 0u}) {
            // The string grows by four bytes first, so that the number is written over its new
            // end.
            exe.append(4, '\0');
            fuzz_seeds::PutU32(&exe, exe.size() - 4, v);
        }
        // The gap counts from the start of the trailer, not from its end. With a program of 100
        // and a gap of 64, the 16-byte trailer fills 104 to 119, zeros follow, and the pack starts
        // at 168. A gap below 16 cuts the trailer short, so the pack begins inside its place.
        exe.resize(4 + program + gap, '\0');
        exe += base;
        // The program's size is not in the name: lines that differ in nothing else replace each
        // other. The magic appears here in full, although the file holds at most four characters
        // of it.
        Seed("appended_package_fuzz", "exe-" + std::to_string(resource) + "-" + std::to_string(gap) + "-" + std::to_string(preview) + "-" + magic, exe);
    }

    // Folder trees: one line an item, as the target reads them.
    int n = 0;
    // Each block becomes one tree, so a "----" line in folders.txt separates seeds and is not part
    // of any.
    for (const auto& block : Blocks(ReadText(seeds / "pack" / "folders.txt"))) {
        std::string tree;
        for (const std::string& line : block) tree += line + "\n";
        Seed("pack_scan_fuzz", "tree-" + std::to_string(n++), tree);
    }
}

void LocatorSeeds(const fs::path& seeds) {
    int n = 0;
    for (const std::string& line : Lines(ReadText(seeds / "names.txt"))) {
        // <kind> <eight image codes> <four sound codes> <name>
        std::istringstream fields(line);
        // Read as an int and narrowed afterwards; extracting straight into a byte type would take
        // a single character instead of a number.
        int kind = 0;
        fields >> kind;
        std::string input = Mode(static_cast<uint8_t>(kind));
        // The twelve codes become one byte each, so the name always starts at byte 13 of the
        // input, after the kind.
        for (int i = 0; i < 12; ++i) {
            int code = 0;
            fields >> code;
            input += static_cast<char>(code);
        }
        std::string name;
        // Skips the blanks after the last code and takes the rest of the line, so a name may
        // contain spaces. Without a name the seed simply ends after the codes.
        std::getline(fields >> std::ws, name);
        Seed("resource_locator_fuzz", "name-" + std::to_string(n++), input + name);
    }
}

void SettingsSeeds(const fs::path& seeds) {
    int n = 0;
    for (const std::string& line : Lines(ReadText(seeds / "settings.txt"))) {
        // <bytes of the first file> then 32 numbers of each file
        std::istringstream fields(line);
        std::string first, second;
        // Wide enough for signed and unsigned 32-bit values alike. The cast below wraps negative
        // ones, so -1 is stored as 0xFFFFFFFF.
        long long value = 0;
        int count = 0;
        while (fields >> value) {
            // The first 32 numbers go to the first file and later ones to the second. The leading
            // byte of the seed is the first file's size: 10 numbers give 40 and an empty second
            // file, and 32 or more give 128, which still fits a byte.
            std::string& out = count < 32 ? first : second;
            out.append(4, '\0');
            fuzz_seeds::PutU32(&out, out.size() - 4, static_cast<uint32_t>(value));
            ++count;
        }
        Seed("user_settings_fuzz", "settings-" + std::to_string(n++),
             Mode(static_cast<uint8_t>(first.size())) + first + second);
    }
}

// Pictures as text: "<width> <height> <alpha 0|1>" then one row a line of
// RRGGBBAA words.
struct Picture {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<uint8_t> rgba;
};

std::vector<Picture> Pictures(const std::string& text) {
    std::vector<Picture> pictures;
    for (const auto& block : Blocks(text)) {
        Picture p;
        std::istringstream head(block.at(0));
        int alpha = 0;
        head >> p.width >> p.height >> alpha;
        p.alpha = alpha != 0;
        for (size_t y = 1; y < block.size(); ++y) {
            std::istringstream row(block[y]);
            std::string word;
            while (row >> word) {
                const unsigned long v = std::stoul(word, nullptr, 16);
                // Splits the word from its top byte down: FF8000C0 becomes FF, 80, 00, C0, the R,
                // G, B, A order that both encoders read.
                for (int s : {24, 16, 8, 0}) p.rgba.push_back(static_cast<uint8_t>(v >> s));
            }
        }
        // The encoders read width * height * 4 bytes without knowing the buffer's size, so a
        // mismatch has to stop here. Only the total is compared; how the words are spread over
        // lines does not matter. The cast comes first so that the product is not computed in int.
        if (p.rgba.size() != static_cast<size_t>(p.width) * p.height * 4)
            throw std::runtime_error("images.txt: a picture's rows do not match its size");
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// libpng calls this for each piece of output. The pointer it hands back is the string EncodePng
// registered, which must live until writing has ended.
void WritePng(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::string EncodePng(const Picture& p, bool interlaced) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write a seed");
    png_set_write_fn(png, &out, WritePng, nullptr);
    png_set_IHDR(png, info, p.width, p.height, 8, p.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Without alpha the header says RGB, yet the rows still hold four bytes a pixel. This makes
    // libpng drop the fourth; without it the rows would be read as packed triples. It follows
    // png_write_info because libpng has to know the colour type by then.
    if (!p.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    std::vector<png_bytep> rows;
    // The pointers lead into the picture's own pixels, which are not copied here. The const_cast
    // only satisfies the parameter type.
    for (int y = 0; y < p.height; ++y) rows.push_back(const_cast<png_bytep>(&p.rgba[static_cast<size_t>(y) * p.width * 4]));
    // Takes the whole picture at once and runs the passes of an interlaced image itself, so both
    // kinds of seed share this code.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string EncodeWebp(const Picture& p, bool lossless) {
    uint8_t* output = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGBA(p.rgba.data(), p.width, p.height, p.width * 4, &output)
                                 : WebPEncodeRGBA(p.rgba.data(), p.width, p.height, p.width * 4, 75, &output);
    std::string out(reinterpret_cast<const char*>(output), size);
    // The buffer was allocated by libwebp and has to go back to it. Freeing before the size check
    // covers the failure path too.
    WebPFree(output);
    if (size == 0) throw std::runtime_error("libwebp could not write a seed");
    return out;
}

void HelperSeeds(const fs::path& seeds) {
    int n = 0;
    // One number serves all four seeds of a picture, so the PNG and WebP forms of the same picture
    // can be matched by name.
    for (const Picture& p : Pictures(ReadText(seeds / "images.txt"))) {
        Seed("png_decode_fuzz", "picture-" + std::to_string(n), EncodePng(p, false));
        Seed("png_decode_fuzz", "interlaced-" + std::to_string(n), EncodePng(p, true));
        Seed("webp_decode_fuzz", "lossy-" + std::to_string(n), EncodeWebp(p, false));
        Seed("webp_decode_fuzz", "lossless-" + std::to_string(n), EncodeWebp(p, true));
        ++n;
    }
    n = 0;
    for (const std::string& line : Lines(ReadText(seeds / "snappy.txt"))) {
        // "<repeat> <text>": the text repeated, so that copies appear.
        std::istringstream fields(line);
        int repeat = 1;
        fields >> repeat;
        std::string text;
        std::getline(fields >> std::ws, text);
        std::string plain;
        for (int i = 0; i < repeat; ++i) plain += text;
        // snappy needs room for its worst case, which can exceed the input. The variable length
        // carries the capacity in and the size actually written out, and the resize below trims
        // the rest.
        std::string packed(snappy_max_compressed_length(plain.size()), '\0');
        size_t length = packed.size();
        if (snappy_compress(plain.data(), plain.size(), packed.data(), &length) != SNAPPY_OK)
            throw std::runtime_error("snappy could not write a seed");
        packed.resize(length);
        Seed("snappy_decode_fuzz", "stream-" + std::to_string(n++), packed);
    }
}

// One seed a kernel and kernel set: the choice bytes the target reads first
// (kernel, set, phase, length, opacities, mask settings, pixel styles), with
// lengths and opacities from seeds/kernels.txt.
void KernelSeeds(const fs::path& seeds) {
    for (const std::string& line : Lines(ReadText(seeds / "kernels.txt"))) {
        std::istringstream fields(line);
        int first = 0, last = 0, length = 0, opacity = 0, styles = 0;
        fields >> first >> last >> length >> opacity >> styles;
        // Both ends count: first 0 and last 9 give ten kernels, and with three sets each the line
        // makes 30 seeds.
        for (int which = first; which <= last; ++which) {
            for (int set = 0; set < 3; ++set) {
                std::string input;
                // Thirteen bytes, with two-byte values low byte first: a length of 300 is 0x012C
                // and becomes 2C, 01. The one opacity from the line fills both opacity fields, and
                // the phase follows from the kernel number so that it varies without a column of
                // its own.
                for (int v : {which, set, which % 8, length & 0xFF, length >> 8, opacity & 0xFF, opacity >> 8, opacity & 0xFF,
                              opacity >> 8, 128, 0, 1, styles})
                    input += static_cast<char>(v);
                // Opacity and styles are not in the name, so two lines that cover the same kernel
                // with the same length leave only the later seed.
                Seed("kernels_fuzz", "kernel-" + std::to_string(which) + "-" + std::to_string(set) + "-" + std::to_string(length),
                     input);
            }
        }
    }
}

// Image sets from seeds/image_sets/sets.txt: NAME FLAG V1 V2 V3 FRAME...,
// a frame WIDTHxHEIGHT with "g" for a grey colour stream and "+a" ("+A":
// larger than the frame) for an alpha stream.
void ImageSetSeeds(const fs::path& seeds) {
    for (const std::string& line : Lines(ReadText(seeds / "image_sets" / "sets.txt"))) {
        std::istringstream fields(line);
        std::string name, word;
        ImageSetContents contents;
        fields >> name >> contents.AlphaFlag >> contents.StoredValues[0] >> contents.StoredValues[1] >>
            contents.StoredValues[2];
        while (fields >> word) {
            int width = 0, height = 0;
            // Reading stops at the first character after the height, so "16x8g+a" gives 16 and 8
            // and leaves the suffixes to the searches below.
            std::sscanf(word.c_str(), "%dx%d", &width, &height);
            const bool grey = word.find('g') != std::string::npos;
            // Both find calls respect case: "+A" means alpha at twice the size, "+a" alpha at the
            // frame's size.
            const bool larger = word.find("+A") != std::string::npos;
            const bool alpha = larger || word.find("+a") != std::string::npos;
            const int components = grey ? 1 : 3;
            std::vector<uint8_t> samples(static_cast<size_t>(width) * height * components);
            // A fixed pattern wrapped to a byte, so that the samples vary yet repeat exactly on
            // each run: sample 7 is 259 + 1 = 260, stored as 4.
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37 + i / 7);
            ImageSetFrameStreams frame;
            frame.Colour = EncodeJpegSamples(samples.data(), width, height, components, 80);
            if (alpha) {
                // Both sides double, so a 16x8 frame gets a 32x16 mask with four times the
                // samples.
                const int aw = larger ? width * 2 : width, ah = larger ? height * 2 : height;
                std::vector<uint8_t> mask(static_cast<size_t>(aw) * ah);
                for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 11);
                frame.Alpha = EncodeJpegSamples(mask.data(), aw, ah, 1, 80);
            }
            contents.Frames.push_back(std::move(frame));
        }
        const std::vector<uint8_t> file = BuildImageSetFile(contents);
        Seed("image_set_fuzz", "set-" + name, std::string(file.begin(), file.end()));
    }
}

// Save files from saves.txt, each as a file and as a memory slot; the first
// byte also picks the variable the entry fits (see save_data_fuzz.cpp).
void SaveSeeds(const fs::path& seeds) {
    int n = 0;
    for (const std::string& line : Lines(ReadText(seeds / "saves.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind;
        uint32_t dno = 0;
        fields >> kind >> dno;
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        BuiltBlock block;
        uint8_t pick = 0;  // target variable 1000 + pick, whole
        uint8_t layer = 0;  // bits 4 and 5 of byte 0: into the leaf or the group layer
        if (kind == "int" && words.size() == 1) {
            // A single number is stored as a scalar, with no dimensions, for variable 1003.
            // Several numbers take the next branch and become a one-dimensional array for variable
            // 1000, where pick stays 0.
            block = VariableBlock(1003, IntRecord({std::stoll(words[0])}, {}));
            pick = 3;
        } else if (kind == "int") {
            std::vector<int64_t> v;
            for (const std::string& w : words) v.push_back(std::stoll(w));
            block = VariableBlock(1000, IntRecord(v, {static_cast<uint32_t>(v.size())}));
        } else if (kind == "float") {
            std::vector<double> v;
            for (const std::string& w : words) v.push_back(std::stod(w));
            // The values fill two rows, so the column count is half of them: six values give 2 by
            // 3.
            block = VariableBlock(1001, FloatRecord(v, {2, static_cast<uint32_t>(v.size() / 2)}));
            pick = 1;
        } else if (kind == "str") {
            block = VariableBlock(1002, StringRecord(words, {static_cast<uint32_t>(words.size())}));
            pick = 2;
        } else if (kind == "list") {
            std::vector<int64_t> v;
            for (const std::string& w : words) v.push_back(std::stoll(w));
            // A list line has to carry four integers: the first record is declared with dimension
            // 4, and the second reuses the first two values.
            block = ListBlock({{1000, IntRecord(v, {4})}, {1004, IntRecord({v[0], v[1]}, {2})}});
        } else if (kind == "image" && words.size() == 2) {
            const uint32_t w = static_cast<uint32_t>(std::stoul(words[0]));
            const uint32_t h = static_cast<uint32_t>(std::stoul(words[1]));
            std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x9E3779B9u);
            // Inside this namespace the plain name Bytes is the helper function above; the leading
            // :: reaches the global type that the save builders use.
            const ::Bytes record = ImageRecord(w, h, pixels);
            block = ImageBlock(record);
            // An odd data number gives 0x10 and an even one 0x30: bit 4 is set in both, and bit 5
            // makes the difference between the two layers.
            layer = (dno & 1) != 0 ? 0x10 : 0x30;
            // The record alone, straight into the layer.
            std::string bare(1, static_cast<char>(layer | 0x40));
            // Two zero bytes stand where the other save seeds carry the data number, so the record
            // starts at byte 3 just as a file does there.
            bare += std::string(2, '\0');
            bare.append(record.begin(), record.end());
            Seed("save_data_fuzz", "save-" + std::to_string(n) + "-record", bare);
        } else if (kind == "slots") {
            // Each filled slot is itself a complete save file with one integer. An empty slot
            // stands between the two, so that the block also covers a slot without data.
            const ::Bytes slot = SaveFileBuilder().Add(1, VariableBlock(1003, IntRecord({5}, {}))).Build();
            block = PackedSlotsBlock({slot, ::Bytes{}, slot});
        }
        // A kind that matches no branch, or an image without exactly two sizes, arrives here with
        // the block still as it was constructed.
        const ::Bytes file = SaveFileBuilder().Add(dno, block).Build();
        // The same file as one a save is written into: a block pending for
        // its own data number (the file is rewritten) or another (appended).
        for (uint32_t pendingNumber : {dno, dno % kSaveDataNumbers + 1}) {
            std::string input(1, static_cast<char>(1 | 1 << 1));
            // Data numbers count from 1 but are stored from 0, low byte first: 300 becomes 299, or
            // 2B, 01. The appended case uses the next number, and the modulo takes the last one
            // back to 1.
            input += static_cast<char>((pendingNumber - 1) & 0xFF);
            input += static_cast<char>((pendingNumber - 1) >> 8);
            input += static_cast<char>(24);
            input.append(file.begin(), file.end());
            Seed("save_file_fuzz", "file-" + std::to_string(n) + (pendingNumber == dno ? "-rewrite" : "-append"), input);
        }
        for (int asFile = 0; asFile < 2; ++asFile) {
            // Bit 0 tells file from slot, pick takes bits 1 and 2, and layer bits 4 and 5. The
            // file seed of a single integer has 1 | 3 << 1 = 7. A pick above 3 would leave its two
            // bits.
            std::string input(1, static_cast<char>(asFile | pick << 1 | layer));
            input += static_cast<char>((dno - 1) & 0xFF);
            input += static_cast<char>((dno - 1) >> 8);
            input.append(file.begin(), file.end());
            Seed("save_data_fuzz", "save-" + std::to_string(n) + (asFile ? "-file" : "-slot"), input);
        }
        ++n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seed_maker SEEDS_DIR OUTPUT_DIR\n");
        return 2;
    }
    try {
        // GameSeeds finds script_seeds beside this folder through parent_path(), so the argument
        // must not end in a slash: the parent would then be the folder itself.
        const fs::path seeds = argv[1];
        outputRoot = argv[2];
        // Clears everything under the output path, so that seeds whose source line has gone do not
        // linger. The path must therefore be a folder used for nothing else, and this must run
        // before the first seed is written.
        fs::remove_all(outputRoot);
        fs::create_directories(outputRoot);
        GameSeeds(seeds);
        PackSeeds(seeds);
        LocatorSeeds(seeds);
        SettingsSeeds(seeds);
        HelperSeeds(seeds);
        KernelSeeds(seeds);
        ImageSetSeeds(seeds);
        SaveSeeds(seeds);
    } catch (const std::exception& e) {
        // The first failure ends the run, and the seeds written up to then stay in place. The exit
        // code 1 is what tells the caller that the corpus is incomplete.
        std::fprintf(stderr, "fuzz_seed_maker: %s\n", e.what());
        return 1;
    }
    return 0;
}
