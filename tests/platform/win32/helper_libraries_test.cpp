// The engine's loaders and wrappers over the real stand-in libraries, and over
// test libraries that lack entries, found the way the engine finds them: by
// bare name, in a folder the search order reaches.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "platform/dialog_api.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// The folder of the running test program, without a trailing backslash. GetModuleFileNameA returns
// the length without the terminator, so the string is built from exactly n characters and then cut
// before the last backslash.
std::string TestFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, n);
    return text.substr(0, text.find_last_of('\\'));
}

// Takes its argument by value because it rewrites the slashes in place.
// "helper_library_fixtures/empty" becomes the program's folder, a backslash, then
// "helper_library_fixtures\empty". The result is absolute, so it doesn't depend on the current
// folder.
std::string Folder(std::string relative) {
    for (char& c : relative)
        if (c == '/') c = '\\';
    return TestFolder() + "\\" + relative;
}

// The macro comes from the build and has to be a path relative to the test program, since Folder
// puts the program's folder in front of it.
std::string StandinFolder() { return Folder(VT_STANDIN_FOLDER); }
std::string FixtureFolder(const char* name) { return Folder(std::string("helper_library_fixtures/") + name); }

// Asks Windows for the message instead of fixing its words here, so the expected text follows the
// language of the machine that runs the test.
std::string SystemText(DWORD error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory it allocates, which is why the
    // address of the pointer is passed under a cast. That memory belongs to this function until
    // LocalFree.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
                   nullptr);
    // On failure the pointer is still null and the result is an empty string; LocalFree accepts
    // null, so both paths share the same end.
    std::string result = text != nullptr ? text : "";
    LocalFree(text);
    return result;
}

// Appended to an entry's name to form the whole text of a box. Byte escapes keep the comparison
// independent of the encoding this source is saved in.
const std::string kNotFound = " \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// The expected text when a whole library can't be found. 126 is the decimal value of
// ERROR_MOD_NOT_FOUND, so the number in the text and the system message after it must be changed
// together.
std::string LoadFailedText(const std::string& dll) {
    return dll + " \x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n\r\n"
                 "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86 = 126\r\n\r\n" +
           SystemText(ERROR_MOD_NOT_FOUND);
}

// Bytes that end exactly where readable memory ends: reading one byte past
// them faults.
class GuardedBytes {
public:
    // Places the bytes at the end of the accessible pages, directly before a page with no access.
    // For size 100 and 4096-byte pages the span is 8192, the closed page starts at 4096 and the
    // data at 3996. The start is therefore not page aligned, and for odd sizes not aligned at all.
    explicit GuardedBytes(size_t size) : size_(size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        // Rounds the size up to whole pages and adds one for the guard. Size 0 gives the guard
        // page alone, so data() then points at memory where even the first read faults.
        span_ = (size + page - 1) / page * page + page;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        // VirtualProtect fails when it has no place to store the former protection, so old is
        // passed although its value isn't used.
        VirtualProtect(base_ + span_ - page, page, PAGE_NOACCESS, &old);
        data_ = base_ + span_ - page - size;
    }
    // MEM_RELEASE requires the base address of the reservation and a size of 0; data_ would not
    // do, as it usually lies inside the region.
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    // A copy would hold the same base address, and the second destructor would release a region
    // that is already gone.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_, span_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A picture with every channel varying and some alpha 0, 1, 254 and 255.
std::vector<uint32_t> TestPicture(int w, int h, bool alpha) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel is 0xAARRGGBB, which lies in memory as B, G, R, A. Pixel (3, 2) with
            // alpha has a = 111 + 22 = 133, r = 21, g = 26 and b = 6, so it is 0x85151A06; without
            // alpha it is 0xFF151A06.
            uint32_t a = alpha ? static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) : 0xFF;
            // Column 0 cycles through the edge values by row: rows 0 to 3 get 0, 1, 254 and 255,
            // then it repeats. These are where premultiplying or rounding in a codec would show.
            if (alpha && x == 0) a = y % 4 == 0 ? 0 : y % 4 == 1 ? 1 : y % 4 == 2 ? 254 : 255;
            uint32_t r = (x * 7) & 0xFF, g = (y * 13) & 0xFF, b = (x * y) & 0xFF;
            pixels[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return pixels;
}

// Writes the picture with the engine's own PngWrite and returns the file's bytes. When the file
// can't be created or reopened it records a failure and returns an empty vector.
std::vector<uint8_t> WritePng(const std::vector<uint32_t>& pixels, int w, int h, bool alpha, int level) {
    // ctest runs the tests of this program as parallel processes: each
    // writes a file of its own.
    static int written = 0;
    std::string path = Folder("helper_libraries_test_" + std::to_string(GetCurrentProcessId()) + "_" +
                              std::to_string(++written) + ".png");
    // The library writes through the system's file handle.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // EXPECT with an explicit return is used because the ASSERT macros can't be used in a function
    // that returns a value.
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) return {};
    EXPECT_EQ(PngWrite(handle, pixels.data(), w, h, alpha ? 1 : 0, level), 0);
    // The handle was opened with no sharing, so it has to be closed before fopen can open the same
    // path.
    CloseHandle(handle);
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    std::vector<uint8_t> bytes;
    // An int, so that a byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    DeleteFileA(path.c_str());
    return bytes;
}

class HelperLibrariesWin32 : public ::testing::Test {
protected:
    // Also called by hand inside a test that goes through several folders. Unloading comes first:
    // Windows reuses a loaded module with the same bare name, whatever folder the search order now
    // gives.
    void SetUp() override {
        FreeHelperLibraries();
        ResetRecordedBoxes();
        ResetErrorReportState();
        HaltFlag = 0;
    }
    void TearDown() override {
        FreeHelperLibraries();
        // Null restores the system's default search order, so that one test's folder doesn't reach
        // the next.
        SetDllDirectoryA(nullptr);
    }
    // The folder the loaders find the libraries in, after the test's own.
    static void LibrariesFrom(const std::string& folder) { ASSERT_TRUE(SetDllDirectoryA(folder.c_str())); }
    // The common start of the tests that need working libraries. LoadWebpLibrary is a separate
    // call because LoadHelperLibraries reports nothing about it, and the last check shows that
    // neither loader put up a box.
    void LoadStandins() {
        LibrariesFrom(StandinFolder());
        ASSERT_TRUE(LoadHelperLibraries());
        LoadWebpLibrary();
        ASSERT_EQ(WebpLibrary.loaded, 1);
        ASSERT_TRUE(RecordedBoxes().empty());
    }
};

TEST_F(HelperLibrariesWin32, StandinsLoadWithEveryEntryAndNoBox) {
    LoadStandins();
    // 80 is the lowest version code at which the touch library is loaded; another test checks that
    // 79 loads nothing.
    LoadTouchLibrary(80);
    LoadEmoteLibrary();
    EXPECT_NE(ZlibDllEntries.uncompress, nullptr);
    EXPECT_NE(ZlibDllEntries.compress, nullptr);
    EXPECT_NE(SnappyDllEntries.compressedLength, nullptr);
    EXPECT_NE(SnappyDllEntries.compress, nullptr);
    EXPECT_NE(SnappyDllEntries.uncompress, nullptr);
    EXPECT_NE(SnappyDllEntries.uncompressedLength, nullptr);
    EXPECT_NE(PngDllEntries.preload, nullptr);
    EXPECT_NE(PngDllEntries.load, nullptr);
    EXPECT_NE(PngDllEntries.end, nullptr);
    EXPECT_NE(PngDllEntries.write, nullptr);
    EXPECT_NE(PngDllEntries.preloadSized, nullptr);
    EXPECT_NE(WebpLibrary.version, nullptr);
    EXPECT_NE(WebpLibrary.getInfo, nullptr);
    EXPECT_NE(WebpLibrary.decodeInto, nullptr);
    EXPECT_NE(WebpLibrary.encode, nullptr);
    EXPECT_NE(TouchDllEntries.dllVersion, nullptr);
    EXPECT_NE(TouchDllEntries.registerTouchWindow, nullptr);
    EXPECT_NE(TouchDllEntries.unregisterTouchWindow, nullptr);
    EXPECT_NE(TouchDllEntries.touchInfo, nullptr);
    ASSERT_TRUE(TouchGestureAvailable());
    EXPECT_EQ(DecodeTouchGesture(0, 0), 0) << "no gesture is decoded: the system keeps the message";
    EXPECT_EQ(EmoteAvailable, 0) << "no emotedriver.dll beside the stand-ins";
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(HelperLibrariesWin32, ZlibRoundTripsAtTheLevelsTheEngineUses) {
    LoadStandins();
    std::vector<uint8_t> source(200000);
    // Mixes a quadratic term with a slowly changing one, which gives varied bytes that still
    // compress. The pattern is fixed, so each run tests the same data.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * i / 7) ^ (i >> 5));
    for (int level : {1, 9}) {
        SCOPED_TRACE(level);
        // Room for data that grows when packed: 200000 + 2000 + 64 = 202064 bytes.
        std::vector<uint8_t> packed(source.size() + source.size() / 100 + 64);
        // The length works both ways: it holds the room before the call and the bytes produced
        // after it. That is why it is set anew before each call below.
        uint32_t packedLen = static_cast<uint32_t>(packed.size());
        ASSERT_EQ(ZlibCompress(packed.data(), &packedLen, source.data(), static_cast<uint32_t>(source.size()), level),
                  0);
        ASSERT_LT(packedLen, source.size());
        std::vector<uint8_t> back(source.size());
        uint32_t backLen = static_cast<uint32_t>(back.size());
        ASSERT_EQ(ZlibUncompress(back.data(), &backLen, packed.data(), packedLen), 0);
        EXPECT_EQ(backLen, source.size());
        EXPECT_EQ(back, source);

        // The zlib contract the callers branch on: -5 short room, -3 damage.
        backLen = static_cast<uint32_t>(source.size() - 1);
        EXPECT_EQ(ZlibUncompress(back.data(), &backLen, packed.data(), packedLen), -5);
        // Both masks are nonzero, so two neighbouring bytes in the middle of the stream surely
        // change. The full room is given again below, so that the result can only be about the
        // damage and not about space.
        packed[packedLen / 2] ^= 0x55;
        packed[packedLen / 2 + 1] ^= 0xAA;
        backLen = static_cast<uint32_t>(back.size());
        EXPECT_EQ(ZlibUncompress(back.data(), &backLen, packed.data(), packedLen), -3);
    }
}

TEST_F(HelperLibrariesWin32, SnappyRoundTripsWithinItsOwnBound) {
    LoadStandins();
    std::vector<uint8_t> source(100000);
    // 251 and 13 have no common factor, so the pattern repeats every 3263 bytes: long enough to
    // vary, short enough for matches to be found.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i % 251) * (i % 13));
    size_t bound = SnappyMaxCompressedLength(source.size());
    EXPECT_GE(bound, source.size());
    std::vector<uint8_t> packed(bound);
    size_t packedLen = packed.size();
    ASSERT_EQ(SnappyCompress(source.data(), source.size(), packed.data(), &packedLen), 0);
    ASSERT_LE(packedLen, bound);
    size_t expanded = 0;
    // The length is stored at the front of a Snappy stream, so a caller can size its buffer before
    // expanding anything.
    ASSERT_EQ(SnappyUncompressedLength(packed.data(), packedLen, &expanded), 0);
    EXPECT_EQ(expanded, source.size());

    // The output ends at the guard page, so one byte too many faults at once instead of quietly
    // damaging the heap.
    GuardedBytes back(source.size());
    size_t backLen = back.size();
    ASSERT_EQ(SnappyUncompress(packed.data(), packedLen, back.data(), &backLen), 0);
    EXPECT_EQ(backLen, source.size());
    EXPECT_EQ(std::memcmp(back.data(), source.data(), source.size()), 0);

    // Too little room and a cut stream both fail, and neither writes past the room.
    GuardedBytes small(source.size() - 1);
    // One byte less than needed, 99999 for 100000, is the tightest case of short room.
    size_t smallLen = small.size();
    EXPECT_NE(SnappyUncompress(packed.data(), packedLen, small.data(), &smallLen), 0);
    backLen = back.size();
    EXPECT_NE(SnappyUncompress(packed.data(), packedLen / 2, back.data(), &backLen), 0);
}

TEST_F(HelperLibrariesWin32, PngWrittenThenReadBackAsTheEnginesPixels) {
    LoadStandins();
    const int w = 37, h = 23;
    struct Case {
        bool alpha;
        bool sized;  // through the entry that knows the data's size
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // The loop clears the global entry to force the other road, so the loaded pointer is kept here
    // and put back after the last case.
    PngPreloadSizedEntry sizedEntry = PngDllEntries.preloadSized;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alpha ? "alpha" : "no alpha") + (c.sized ? ", sized" : ", ordinal 1"));
        std::vector<uint32_t> picture = TestPicture(w, h, c.alpha);
        std::vector<uint8_t> file = WritePng(picture, w, h, c.alpha, 5);
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);

        // With preloadSized null, PngPreload has to fall back to the entry at ordinal 1, which
        // isn't told the data's size. Both roads must give the same results.
        PngDllEntries.preloadSized = c.sized ? sizedEntry : nullptr;
        int32_t width = 0, height = 0;
        // Neither 0 nor 1, so a preload that forgets to store the flag fails the check below.
        uint8_t noAlpha = 7;
        ASSERT_EQ(PngPreload("z:\\pic.png", file.data(), static_cast<uint32_t>(file.size()), &width, &height,
                             &noAlpha),
                  0);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        // The flag is inverted: 1 means that the picture has no alpha.
        EXPECT_EQ(noAlpha, c.alpha ? 0 : 1);
        // One word more than the picture needs. It must keep its marker after the load, and it is
        // removed before the pixels are compared.
        std::vector<uint32_t> block(static_cast<size_t>(w) * h + 1, 0xDEADBEEF);
        // The last argument is the row length in bytes: 37 pixels of 4 bytes are 148.
        EXPECT_EQ(PngLoad(block.data(), h, w * 4), 0);
        PngEnd();
        EXPECT_EQ(block.back(), 0xDEADBEEFu) << "nothing past the block";
        block.pop_back();
        std::vector<uint32_t> expected = picture;
        // Pixels read from a file without alpha must come back opaque. TestPicture already gives
        // them alpha 255, so this states the rule without changing a value.
        if (!c.alpha)
            for (uint32_t& p : expected) p |= 0xFF000000;
        EXPECT_EQ(block, expected);
    }
    PngDllEntries.preloadSized = sizedEntry;
}

// PNG files as other programs write them: every colour type, 16-bit samples,
// transparency chunks and interlacing, made here with libpng itself.
struct PngFormat {
    const char* name;
    int colourType;
    // Bits in one sample, not in one pixel: RGB at depth 16 takes 48 bits for each pixel.
    int depth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
};

// The I/O pointer is the vector that ForeignPng gave to png_set_write_fn. The library calls this
// many times for one file, so the data is appended.
void AppendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Must be passed even though it does nothing: given a null flush function, libpng falls back to
// its default, which treats the I/O pointer as a FILE.
void NoFlush(png_structp) {}

// Sample value of pixel (x, y) for channel c, at the format's depth.
uint32_t Sample(int x, int y, int c, int depth) {
    // The factors make neighbouring pixels and channels differ. Pixel (3, 2) in channel 1 gives 87
    // + 34 + 71 = 192.
    uint32_t v = static_cast<uint32_t>(x * 29 + y * 17 + c * 71);
    // Multiplying by 257 repeats a value below 256 in both bytes, so 192 becomes 0xC0C0 at depth
    // 16. Lower depths keep the remainder: at depth 4, 192 % 16 = 0.
    return depth == 16 ? (v * 257) & 0xFFFF : depth == 8 ? v & 0xFF : v % (1u << depth);
}

// Builds a whole PNG in memory from Sample. ExpectedPixel calculates the answer from the same
// Sample, palette and key formulas, so a change to any of them here has to be made there too.
std::vector<uint8_t> ForeignPng(const PngFormat& f, int w, int h) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, w, h, f.depth, f.colourType, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    png_byte paletteAlpha[16];
    for (int i = 0; i < 16; ++i) {
        // Entry 5 is red 80, green 175 and blue 25, with alpha 85. The multipliers keep all 16
        // entries within a byte.
        palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), static_cast<png_byte>(i * 5)};
        paletteAlpha[i] = static_cast<png_byte>(i * 17);
    }
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 16);
    png_color_16 key{};
    // The key is the colour of pixel (0, 0), so at least that pixel becomes transparent. For RGB
    // at depth 8 it is (0, 71, 142).
    key.gray = static_cast<png_uint_16>(Sample(0, 0, 0, f.depth));
    key.red = static_cast<png_uint_16>(Sample(0, 0, 0, f.depth));
    key.green = static_cast<png_uint_16>(Sample(0, 0, 1, f.depth));
    key.blue = static_cast<png_uint_16>(Sample(0, 0, 2, f.depth));
    // Both forms are passed, and the colour type decides which counts: the alpha list for a
    // palette, the key colour for grey and RGB.
    if (f.transparency) png_set_tRNS(png, info, paletteAlpha, 16, &key);
    png_write_info(png, info);
    int channels = png_get_channels(png, info);
    int bytesPerSample = f.depth == 16 ? 2 : 1;
    // The rows start at zero, which the packing below relies on, as it ORs samples of less than a
    // byte into place.
    std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(png_get_rowbytes(png, info)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                uint32_t v = Sample(x, y, c, f.depth);
                if (f.depth < 8) {
                    // PNG puts the leftmost pixel in the highest bits. At depth 2, pixel 5 starts
                    // at bit 10 % 8 = 2 of byte 1, so its value is shifted left by 8 - 2 - 2 = 4.
                    int bit = (x * f.depth) % 8;
                    rows[y][x * f.depth / 8] |= static_cast<png_byte>(v << (8 - f.depth - bit));
                } else if (bytesPerSample == 2) {
                    // Samples of 16 bits are stored with the high byte first.
                    rows[y][(x * channels + c) * 2] = static_cast<png_byte>(v >> 8);
                    rows[y][(x * channels + c) * 2 + 1] = static_cast<png_byte>(v);
                } else {
                    rows[y][x * channels + c] = static_cast<png_byte>(v);
                }
            }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // Takes the whole picture at once and makes the seven interlace passes itself, so the rows are
    // prepared the same way for both layouts.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The engine's pixel (B, G, R, A) that pixel (x, y) of the format stands for.
uint32_t ExpectedPixel(const PngFormat& f, int x, int y) {
    // Brings a sample to 8 bits. Depth 16 keeps the high byte; lower depths are stretched to the
    // full range, so at depth 2 the value 2 becomes 2 * 255 / 3 = 170 and 3 becomes 255.
    auto to8 = [&](uint32_t v) { return f.depth == 16 ? v >> 8 : f.depth == 8 ? v : v * 255 / ((1u << f.depth) - 1); };
    uint32_t r, g, b, a = 255;
    switch (f.colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        // For a palette the sample is an index, so it isn't scaled; the formulas below repeat the
        // palette and alpha list of ForeignPng.
        uint32_t i = Sample(x, y, 0, f.depth);
        r = i * 16, g = 255 - i * 16, b = i * 5;
        if (f.transparency) a = i * 17;
        break;
    }
    case PNG_COLOR_TYPE_GRAY:
        r = g = b = to8(Sample(x, y, 0, f.depth));
        // The key is compared at the file's own depth, before any scaling, as the PNG format
        // defines it.
        if (f.transparency && Sample(x, y, 0, f.depth) == Sample(0, 0, 0, f.depth)) a = 0;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = to8(Sample(x, y, 0, f.depth));
        a = to8(Sample(x, y, 1, f.depth));
        break;
    default:
        r = to8(Sample(x, y, 0, f.depth)), g = to8(Sample(x, y, 1, f.depth)), b = to8(Sample(x, y, 2, f.depth));
        if (f.colourType == PNG_COLOR_TYPE_RGB_ALPHA) a = to8(Sample(x, y, 3, f.depth));
        // All three channels must equal the key; a match in one or two leaves the pixel opaque.
        if (f.transparency && Sample(x, y, 0, f.depth) == Sample(0, 0, 0, f.depth) &&
            Sample(x, y, 1, f.depth) == Sample(0, 0, 1, f.depth) && Sample(x, y, 2, f.depth) == Sample(0, 0, 2, f.depth))
            a = 0;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

TEST_F(HelperLibrariesWin32, PngOfEveryKindBecomesTheEnginesPixels) {
    LoadStandins();
    const PngFormat formats[] = {
        {"palette 4-bit with alpha", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        {"palette 4-bit opaque", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey 8-bit with a transparent key", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGB 8-bit with a transparent key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
    };
    const int w = 13, h = 11;
    for (const PngFormat& f : formats) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> file = ForeignPng(f, w, h);
        int32_t width = 0, height = 0;
        uint8_t noAlpha = 9;
        ASSERT_EQ(PngPreload("f.png", file.data(), static_cast<uint32_t>(file.size()), &width, &height, &noAlpha), 0);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        // Transparency counts as alpha from either source, a tRNS chunk or an alpha channel in the
        // colour type.
        bool alpha = f.transparency || (f.colourType & PNG_COLOR_MASK_ALPHA) != 0;
        EXPECT_EQ(noAlpha, alpha ? 0 : 1);
        std::vector<uint32_t> block(w * h);
        EXPECT_EQ(PngLoad(block.data(), h, w * 4), 0);
        PngEnd();
        // Stops at the first wrong pixel and prints its position, instead of reporting up to 143
        // of them.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(block[y * w + x], ExpectedPixel(f, x, y)) << x << "," << y;
    }
}

TEST_F(HelperLibrariesWin32, BadPngDataFailsWithoutReadingPastIt) {
    LoadStandins();
    std::vector<uint32_t> picture = TestPicture(64, 40, true);
    std::vector<uint8_t> file = WritePng(picture, 64, 40, true, 9);
    ASSERT_GT(file.size(), 100u);
    // Where the data ends: -1 = the header is refused (101); otherwise the
    // result LOAD must give (2 = either, the cut only touches the trailer).
    const struct {
        // The signature (8 bytes) and the header chunk (4 + 4 + 13 + 4) end at 33, which is still
        // refused. 41 adds the length and type of the next chunk, so the size is known but no
        // pixel data is there. The closing chunk takes 12 bytes, so cutting 13 also takes the last
        // byte before it, while cutting 1 leaves the pixels whole.
        size_t cut;
        int load;
    } cuts[] = {{0, -1},  {7, -1},  {8, -1},  {20, -1}, {33, -1}, {41, 1}, {file.size() / 2, 1},
                {file.size() - 13, 2}, {file.size() - 1, 0}};
    for (auto [cut, load] : cuts) {
        SCOPED_TRACE(cut);
        // The data ends at the guard page, so a reader that trusts a chunk's length over the given
        // size faults here.
        GuardedBytes data(cut);
        std::memcpy(data.data(), file.data(), cut);
        int32_t width = -1, height = -1;
        uint8_t noAlpha = 0;
        int32_t result = PngPreload("cut.png", data.data(), static_cast<uint32_t>(cut), &width, &height, &noAlpha);
        if (load < 0) {
            EXPECT_EQ(result, 101);
            // After a refused preload there is no picture to load or end, so the loop goes on to
            // the next cut without PngEnd.
            continue;
        }
        ASSERT_EQ(result, 0);
        // The marker can't be mistaken for a picture pixel: its red is 173, and no x * 7 for x
        // below 64 gives that in the low byte. A marker left after the load is thus a pixel nobody
        // wrote.
        std::vector<uint32_t> block(64 * 40, 0xDEADBEEF);
        int32_t loaded = PngLoad(block.data(), height, width * 4);
        PngEnd();
        if (load != 2) {
            EXPECT_EQ(loaded, load);
        }
        EXPECT_EQ(std::count(block.begin(), block.end(), 0xDEADBEEF), 0) << "every row decoded or cleared";
        if (loaded == 0) {
            EXPECT_EQ(block, picture);
        }
    }
    // Not a PNG at all, and a picture wider than the engine takes.
    const char text[] = "GIF89a, not a PNG";
    int32_t width = 0, height = 0;
    uint8_t noAlpha = 0;
    // The refusal code is the same as for a cut header. sizeof counts the terminator, so 18 bytes
    // are passed.
    EXPECT_EQ(PngPreload("x.png", reinterpret_cast<const uint8_t*>(text), sizeof text, &width, &height, &noAlpha),
              101);
    // A well-formed file of 8193 by 1 pixels; its own code, 102, sets it apart from data that
    // can't be read.
    std::vector<uint8_t> wide = WritePng(std::vector<uint32_t>(8193), 8193, 1, false, 1);
    EXPECT_EQ(PngPreload("wide.png", wide.data(), static_cast<uint32_t>(wide.size()), &width, &height, &noAlpha),
              102);
    // A block of another height is refused rather than overrun.
    ASSERT_EQ(PngPreload("ok.png", file.data(), static_cast<uint32_t>(file.size()), &width, &height, &noAlpha), 0);
    // Room for 39 rows while the file has 40. The load must notice the difference from the height
    // alone and leave the last word as it was.
    std::vector<uint32_t> block(64 * 39, 0x12345678);
    EXPECT_EQ(PngLoad(block.data(), 39, 64 * 4), 1);
    EXPECT_EQ(block.back(), 0x12345678u);
    // The preload succeeded, so it is still paired with PngEnd although the load was refused.
    PngEnd();
}

TEST_F(HelperLibrariesWin32, WebpEncodesIntoExactlyTheWritersBufferAndDecodes) {
    LoadStandins();
    const int w = 40, h = 30;
    std::vector<uint32_t> picture = TestPicture(w, h, true);
    // WebpEncode isn't told how much room there is, so the guard page behind this capacity is what
    // shows an overrun.
    GuardedBytes output(WebpOutputCapacity(w, h));

    // Quality 101 of the script becomes -1: lossless, so every pixel returns.
    int32_t n = WebpEncode(picture.data(), output.data(), w, h, 6, -1);
    ASSERT_GT(n, 0);
    ASSERT_LE(static_cast<size_t>(n), output.size());
    // A WebP file is a RIFF container: the tag, four bytes of size, then the form name at offset
    // 8.
    EXPECT_EQ(std::memcmp(output.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(output.data() + 8, "WEBP", 4), 0);
    int32_t width = 0, height = 0;
    ASSERT_EQ(WebpGetInfo(output.data(), static_cast<uint32_t>(n), &width, &height), 0);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    std::vector<uint32_t> block(static_cast<size_t>(w) * h);
    ASSERT_EQ(WebpDecodeInto(output.data(), block.data(), static_cast<uint32_t>(n), w, h), 0);
    // Exact equality covers invisible pixels too: (0, 4) has alpha 0 but green 52, and an encoder
    // that cleared hidden colours would fail here.
    EXPECT_EQ(block, picture);

    // A block of another size is refused, untouched.
    std::vector<uint32_t> other(static_cast<size_t>(w) * (h - 1), 0x5A5A5A5A);
    EXPECT_EQ(WebpDecodeInto(output.data(), other.data(), static_cast<uint32_t>(n), w, h - 1), -1);
    EXPECT_EQ(other.front(), 0x5A5A5A5Au);
    // Damaged data is no picture.
    EXPECT_EQ(WebpGetInfo(output.data() + 1, static_cast<uint32_t>(n - 1), &width, &height), -1);
    // The width held 40 from the good call, so 0 shows that a failed call clears it.
    EXPECT_EQ(width, 0);

    // Lossy at quality 90: the same size and close colours.
    std::vector<uint32_t> opaque = TestPicture(w, h, false);
    n = WebpEncode(opaque.data(), output.data(), w, h, 6, 90);
    ASSERT_GT(n, 0);
    ASSERT_EQ(WebpDecodeInto(output.data(), block.data(), static_cast<uint32_t>(n), w, h), 0);
    // Sums the absolute difference of every channel, alpha included, over 1200 pixels. A mean
    // below 12 levels allows a total below 57600 over the 4800 samples.
    double error = 0;
    for (size_t i = 0; i < block.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            error += std::abs(static_cast<int>((block[i] >> shift) & 0xFF) - static_cast<int>((opaque[i] >> shift) & 0xFF));
    EXPECT_LT(error / (block.size() * 4.0), 12.0);
}

TEST_F(HelperLibrariesWin32, EachMissingLibraryAndEntryShowsItsBox) {
    struct Case {
        const char* folder;
        std::vector<std::pair<bool, std::string>> boxes;  // (has caption "", text); otherwise no caption
        // What LoadHelperLibraries must return. It stays true in "partial" and "bare", where
        // entries are missing but the library itself loads, so a missing entry isn't a failed
        // load.
        bool snappyLoaded;
    };
    // The boxes are compared by position, so each list also fixes the order of loading. A text
    // listed twice stands for two separate boxes.
    const std::vector<Case> cases = {
        {"empty",
         {{true, LoadFailedText("RAVOD.DLL")}, {true, LoadFailedText("ZADOV.DLL")}, {true, LoadFailedText("VUROZ.DLL")}},
         false},
        {"partial",
         {{false, "RAVOD_PRELOAD" + kNotFound},
          {false, "ZADOV_PRELOAD" + kNotFound},
          {false, "ZADOV_END" + kNotFound},
          {false, "VURoz_Compress" + kNotFound}},
         true},
        {"bare",
         {{false, "RAVOD_PRELOAD" + kNotFound},
          {false, "RAVOD_PRELOAD" + kNotFound},
          {false, "ZADOV_PRELOAD" + kNotFound},
          {false, "ZADOV_LOAD" + kNotFound},
          {false, "ZADOV_END" + kNotFound},
          {false, "VURoz_Uncompress" + kNotFound},
          {false, "VURoz_Compress" + kNotFound},
          {false, "VURoz_UncompressedLength" + kNotFound}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The fixture runs this once for the whole test; calling it here gives each folder no
        // loaded libraries and an empty record.
        SetUp();
        LibrariesFrom(FixtureFolder(c.folder));
        EXPECT_EQ(LoadHelperLibraries(), c.snappyLoaded);
        // Fatal, because the loop below indexes the record by the expected count.
        ASSERT_EQ(RecordedBoxes().size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(RecordedBoxes()[i].hasCaption, c.boxes[i].first);
            EXPECT_EQ(RecordedBoxes()[i].caption, "");
            EXPECT_EQ(RecordedBoxes()[i].text, c.boxes[i].second);
            EXPECT_EQ(RecordedBoxes()[i].style, platform::kBoxOk | platform::kBoxSystemModal);
        }
        FreeHelperLibraries();
    }
}

TEST_F(HelperLibrariesWin32, CallsIntoMissingEntriesFailInOrder) {
    LibrariesFrom(FixtureFolder("bare"));
    LoadHelperLibraries();
    // Loading from "bare" puts up boxes of its own; dropping them leaves only what the calls below
    // cause.
    ResetRecordedBoxes();
    uint8_t bytes[32] = {};
    uint32_t length32 = sizeof bytes;
    size_t length = sizeof bytes;
    EXPECT_EQ(ZlibUncompress(bytes, &length32, bytes, 4), kZlibLibraryMissing);
    // Checked before the Snappy calls because nothing clears the flag between them, and
    // compressing must set it.
    EXPECT_EQ(HaltFlag, 0) << "the caller reports this one on its own road";
    EXPECT_NE(SnappyUncompress(bytes, 4, bytes, &length), 0);
    // The length held 32, so 0 shows that the failed call overwrote it and a caller can't take the
    // old room for output.
    EXPECT_EQ(length, 0u);

    // Unlike the zlib call, a missing compress entry raises the engine's error itself: the flag is
    // set and the text names the library.
    EXPECT_NE(SnappyCompress(bytes, 4, bytes, &length), 0);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_NE(std::string(ErrorText).find("[VUROZ.DLL]"), std::string::npos) << ErrorText;

    // REDID.DLL without ordinal 3 still counts as loaded, silently.
    FreeHelperLibraries();
    // The former libraries are freed before the folder changes, so what follows is found in
    // "partial".
    LibrariesFrom(FixtureFolder("partial"));
    LoadWebpLibrary();
    EXPECT_EQ(WebpLibrary.loaded, 1);
    uint32_t pixels[4] = {};
    EXPECT_EQ(WebpDecodeInto(bytes, pixels, sizeof bytes, 2, 2), -1);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(HelperLibrariesWin32, OptionalLibrariesMissingAreSilent) {
    LibrariesFrom(FixtureFolder("empty"));
    LoadWebpLibrary();
    // Well above the threshold of 80, so the library is really looked for and its absence is what
    // gets tested.
    LoadTouchLibrary(255);
    LoadEmoteLibrary();
    EXPECT_EQ(WebpLibrary.loaded, 0);
    EXPECT_EQ(TouchDllEntries.module, 0u);
    EXPECT_FALSE(TouchGestureAvailable());
    EXPECT_EQ(EmoteAvailable, 0);
    EXPECT_TRUE(RecordedBoxes().empty());
    // vttch.dll is not even looked for below version code 80.
    LibrariesFrom(StandinFolder());
    LoadTouchLibrary(79);
    EXPECT_EQ(TouchDllEntries.module, 0u);
    // GetModuleHandleA finds modules that are already loaded and loads nothing itself, so the
    // check doesn't disturb what it measures.
    EXPECT_EQ(GetModuleHandleA("vttch.dll"), nullptr);
}

TEST_F(HelperLibrariesWin32, EmoteNeedsBothLibraries) {
    const struct {
        const char* folder;
        uint8_t available;
    } cases[] = {{"empty", 0}, {"emote_driver", 0}, {"emote_wrapper", 0}, {"emote_both", 1}};
    // Either library alone leaves the feature off; only the folder with both turns it on.
    for (auto c : cases) {
        SCOPED_TRACE(c.folder);
        LibrariesFrom(FixtureFolder(c.folder));
        LoadEmoteLibrary();
        EXPECT_EQ(EmoteAvailable, c.available);
        EXPECT_EQ(GetModuleHandleA("emotedriver.dll"), nullptr) << "the driver is only probed";
        // Unloads before the next folder is set, so that a wrapper loaded by one case can't
        // satisfy the next.
        FreeHelperLibraries();
    }
    LibrariesFrom(FixtureFolder("emote_both"));
    LoadEmoteLibrary();
    ASSERT_EQ(EmoteAvailable, 1);
    int filled = 0;
    // Adds 1 for each slot that isn't null. Six matches the number of ordinals called below, so no
    // other slot was filled.
    for (platform::LibraryEntry entry : EmoteEntryTable) filled += entry != nullptr;
    EXPECT_EQ(filled, 6);
    for (uint32_t ordinal : {1u, 3u, 101u, 121u, 201u, 256u}) {
        // The fixture's functions return their own ordinal, so calling one proves that the slot
        // and the exported function agree. An off-by-one in the table would give a wrong number,
        // not merely a null.
        auto entry = reinterpret_cast<int32_t (*)()>(GetEmoteEntry(ordinal));
        ASSERT_NE(entry, nullptr) << ordinal;
        EXPECT_EQ(entry(), static_cast<int32_t>(ordinal)) << "each slot holds its own ordinal";
    }
    // 2 and 255 lie beside filled slots, so an unfilled ordinal must give null and not its
    // neighbour's entry.
    EXPECT_EQ(GetEmoteEntry(2), nullptr);
    EXPECT_EQ(GetEmoteEntry(255), nullptr);
}

TEST_F(HelperLibrariesWin32, ShutdownUnloadsEveryLibrary) {
    LoadStandins();
    LoadTouchLibrary(80);
    LibrariesFrom(FixtureFolder("emote_both"));
    LoadEmoteLibrary();
    ASSERT_EQ(EmoteAvailable, 1);
    const char* names[] = {"RAVOD.DLL", "VUROZ.DLL", "ZADOV.DLL", "REDID.DLL", "vttch.dll", "VTEmote.dll"};
    // Shows that all six are present first; without this, the null handles after the shutdown
    // would prove nothing.
    for (const char* name : names) EXPECT_NE(GetModuleHandleA(name), nullptr) << name;
    FreeHelperLibraries();
    // Windows counts the loads of a module, so a handle stays valid until each one is matched by a
    // free. Null means that no load was left over.
    for (const char* name : names) EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
    // The pointers have to be cleared with the modules, or a later call would jump into unmapped
    // memory.
    EXPECT_EQ(ZlibDllEntries.uncompress, nullptr);
    EXPECT_EQ(WebpLibrary.loaded, 0);
    EXPECT_EQ(EmoteAvailable, 0);
}

}  // namespace
