// The packager over small PE images built here: it finds VT_RES through the
// resource directory (named type, id 201, first language), patches it to the
// program's length and appends trailer, preview and pack; damaged or
// already packaged images are refused.
#include "tools/vtbundle/exe_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/preview_bitmap.h"

namespace {

void Put(std::vector<uint8_t>* b, size_t at, uint32_t v, int n) {
    if (b->size() < at + n) b->resize(at + n, 0);
    for (int i = 0; i < n; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

constexpr uint32_t kSectionRva = 0x2000;
constexpr uint32_t kSectionFile = 0x400;
constexpr size_t kValueOffset = kSectionFile + 0x100;  // the resource's data in the file

// A PE32+ image with one section holding a resource tree of `typeName`,
// entry `id`, whose data is the u32 `value`; an extra numbered type comes
// first so the named lookup has something to skip.
std::vector<uint8_t> PeImage(const std::string& typeName = "VT_RES", uint32_t id = 201, uint32_t value = 4) {
    std::vector<uint8_t> b(0x600, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put(&b, 0x3C, 0x80, 4);
    Put(&b, 0x80, 0x00004550, 4);      // "PE\0\0"
    Put(&b, 0x86, 1, 2);               // one section
    Put(&b, 0x94, 0xF0, 2);            // optional header size
    const size_t opt = 0x98;
    Put(&b, opt, 0x20B, 2);            // PE32+
    Put(&b, opt + 108, 16, 4);         // data directories
    Put(&b, opt + 112 + 16, kSectionRva, 4);  // resource directory
    Put(&b, opt + 112 + 20, 0x200, 4);
    const size_t section = opt + 0xF0;
    std::memcpy(&b[section], ".rsrc", 5);
    Put(&b, section + 8, 0x200, 4);
    Put(&b, section + 12, kSectionRva, 4);
    Put(&b, section + 16, 0x200, 4);
    Put(&b, section + 20, kSectionFile, 4);

    const size_t root = kSectionFile;
    Put(&b, root + 12, 1, 2);  // one named type
    Put(&b, root + 14, 1, 2);  // one numbered type
    Put(&b, root + 16, 0x80000000u | 0xC0, 4);  // name at +0xC0
    Put(&b, root + 20, 0x80000000u | 0x30, 4);  // its ids at +0x30
    Put(&b, root + 24, 3, 4);                   // type 3 (icons), never followed
    Put(&b, root + 28, 0x80000000u | 0x1F0, 4);
    Put(&b, root + 0xC0, static_cast<uint32_t>(typeName.size()), 2);
    for (size_t i = 0; i < typeName.size(); ++i) Put(&b, root + 0xC2 + 2 * i, static_cast<uint8_t>(typeName[i]), 2);
    Put(&b, root + 0x30 + 14, 1, 2);
    Put(&b, root + 0x30 + 16, id, 4);
    Put(&b, root + 0x30 + 20, 0x80000000u | 0x60, 4);  // languages at +0x60
    Put(&b, root + 0x60 + 14, 1, 2);
    Put(&b, root + 0x60 + 16, 1041, 4);
    Put(&b, root + 0x60 + 20, 0x90, 4);  // data entry at +0x90
    Put(&b, root + 0x90, kSectionRva + 0x100, 4);
    Put(&b, root + 0x90 + 4, 4, 4);
    Put(&b, kValueOffset, value, 4);
    return b;
}

TEST(Bundle, PatchesTheResourceAndAppendsTrailerPreviewAndPack) {
    const std::vector<uint8_t> exe = PeImage();
    const std::vector<uint8_t> preview =
        preview_test::PreviewBitmapFile(3, 2, [](uint64_t row, uint32_t at) { return uint8_t(row * 16 + at); });
    const std::vector<uint8_t> pack = {'V', 'P', 'F', 9};
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(BundleExecutable(exe, preview, pack, &out, &error)) << error;
    const uint32_t n = static_cast<uint32_t>(exe.size());
    EXPECT_EQ(Get32(out, kValueOffset), n);
    ASSERT_EQ(out.size(), n + 16 + preview.size() + pack.size());
    EXPECT_EQ(std::string(out.begin() + n, out.begin() + n + 4), "VTER");
    EXPECT_EQ(Get32(out, n + 4), 16 + preview.size());  // the pack at N + P
    EXPECT_EQ(Get32(out, n + 8), preview.size());
    EXPECT_EQ(Get32(out, n + 12), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + n + 16, out.begin() + n + 16 + preview.size()), preview);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + n + Get32(out, n + 4), out.end()), pack);
    // Everything else of the program is as it was.
    std::vector<uint8_t> program(out.begin(), out.begin() + n);
    Put(&program, kValueOffset, 4, 4);
    EXPECT_EQ(program, exe);

    // A game without a preview has its pack right behind the trailer.
    ASSERT_TRUE(BundleExecutable(exe, {}, pack, &out, &error)) << error;
    EXPECT_EQ(Get32(out, n + 4), 16u);
    EXPECT_EQ(Get32(out, n + 8), 0u);
}

TEST(Bundle, RefusesImagesWithoutTheResourceOrAlreadyPackaged) {
    struct Case {
        const char* name;
        std::vector<uint8_t> exe;
    };
    std::vector<uint8_t> notPe = PeImage();
    notPe[0x80] = 'X';
    std::vector<uint8_t> truncated = PeImage();
    truncated.resize(0x1A0);
    std::vector<uint8_t> dataOutside = PeImage();
    Put(&dataOutside, kSectionFile + 0x90, kSectionRva + 0x1FE, 4);
    std::vector<uint8_t> nameOutside = PeImage();
    Put(&nameOutside, kSectionFile + 16, 0x80000000u | 0x7FFFFFF0u, 4);
    const Case cases[] = {
        {"empty", {}},
        {"no MZ", std::vector<uint8_t>(0x600, 0)},
        {"no PE signature", notPe},
        {"cut inside the section table", truncated},
        {"another type name", PeImage("VT_REZ")},
        {"another id", PeImage("VT_RES", 202)},
        {"already packaged", PeImage("VT_RES", 201, 0x600)},
        {"resource data past the section", dataOutside},
        {"type name past the file", nameOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(BundleExecutable(c.exe, {}, {'V', 'P', 'F'}, &out, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The engine would show any of these black: a screen saver made with one
// would preview nothing, so the packager says why instead.
TEST(Bundle, RefusesPreviewsTheEngineCannotDraw) {
    auto picture = [](int32_t w, int32_t h, uint16_t bits = 24, uint32_t compression = 0) {
        return preview_test::PreviewBitmapFile(w, h, [](uint64_t, uint32_t at) { return uint8_t(at); }, bits,
                                               compression);
    };
    std::vector<uint8_t> cut = picture(5, 5);
    cut.pop_back();
    std::vector<uint8_t> rowsInHeader = preview_test::WithLongerHeader(picture(5, 5), 124);
    Put(&rowsInHeader, 10, 54, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> preview;
        bool accepted;
    };
    const Case cases[] = {
        {"24-bit, odd width", picture(33, 20), true},
        {"124-byte header", preview_test::WithLongerHeader(picture(5, 5), 124), true},
        {"not a picture", {'B', 'M', 1, 2, 3}, false},
        {"32 bits", picture(4, 4, 32), false},
        {"run-length compressed", picture(4, 4, 24, 1), false},
        {"wider than 8192", picture(8193, 1), false},
        {"last row byte missing", cut, false},
        {"rows said to begin inside the header", rowsInHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_EQ(BundleExecutable(PeImage(), c.preview, {'V', 'P', 'F'}, &out, &error), c.accepted) << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("preview"), std::string::npos) << error;
        }
    }
}

}  // namespace
