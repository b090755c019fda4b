// The PNG stand-in over damaged data: a chunk whose announced length runs
// past the data is refused before libpng allocates that length (a 77-byte
// file once asked for 1 GB), while pictures cut inside their data still
// preload and decode what they hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VT_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_WATCH_ALLOCATIONS 1
#endif
#endif
#ifdef VT_WATCH_ALLOCATIONS
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

extern "C" {
int32_t ZADOV_PRELOAD_SIZED(const char*, const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                            uint8_t* noAlpha);
int32_t ZADOV_LOAD(uint32_t* pixels, int32_t height, int32_t stride);
void ZADOV_END();
}

namespace {

constexpr int32_t kNotReadable = 101;

size_t largestAllocation = 0;
#ifdef VT_WATCH_ALLOCATIONS
void WatchMalloc(const volatile void*, size_t size) {
    if (size > largestAllocation) largestAllocation = size;
}
void IgnoreFree(const volatile void*) {}
#endif

void PutBe32(std::string* out, uint32_t v) {
    for (int s : {24, 16, 8, 0}) out->push_back(static_cast<char>(v >> s));
}

// A chunk as the format writes it; `length` may lie about the data.
std::string Chunk(const char* type, const std::string& data, int64_t length = -1) {
    std::string out;
    PutBe32(&out, length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBe32(&out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return out;
}

// A 2 x 2 RGBA picture, its IDAT holding the four rows' filter bytes and pixels.
std::string Picture(const std::string& beforeData) {
    std::string ihdr;
    PutBe32(&ihdr, 2);
    PutBe32(&ihdr, 2);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    const std::string rows = std::string("\0\x10\x20\x30\x40\x50\x60\x70\x80", 9) + std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08", 9);
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedLength);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + beforeData + Chunk("IDAT", packed) +
           Chunk("IEND", "");
}

int32_t Preload(const std::string& file, int32_t* width) {
    int32_t height = 0;
    uint8_t noAlpha = 0;
    return ZADOV_PRELOAD_SIZED("t.png", reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()),
                               width, &height, &noAlpha);
}

TEST(ZadovDecode, ChunkLengthsAreHeldAgainstTheData) {
#ifdef VT_WATCH_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(WatchMalloc, IgnoreFree);
#endif
    const std::string text("Comment\0a picture", 17);
    struct Case {
        const char* name;
        std::string file;
        int32_t preload;
    };
    const Case cases[] = {
        {"intact", Picture(Chunk("tEXt", text)), 0},
        // The fuzzer's reproducer: an sPLT chunk announcing 1,096,026,192 bytes.
        {"huge sPLT", Picture(Chunk("sPLT", "", 1096026192)).substr(0, 77), kNotReadable},
        {"one byte past the end", Picture(Chunk("tEXt", text, 18)), kNotReadable},
        {"huge length before the end", Picture(Chunk("zTXt", "x", 0x7FFFFFFF)), kNotReadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        largestAllocation = 0;
        int32_t width = -1;
        EXPECT_EQ(Preload(c.file, &width), c.preload);
        EXPECT_LT(largestAllocation, 1u << 20);
        if (c.preload == 0) {
            EXPECT_EQ(width, 2);
            uint32_t pixels[4] = {};
            EXPECT_EQ(ZADOV_LOAD(pixels, 2, 8), 0);
            EXPECT_EQ(pixels[0], 0x40102030u);  // BGRA in memory: 0x30 0x20 0x10 0x40
        }
        ZADOV_END();
    }
#ifdef VT_WATCH_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
#endif
}

TEST(ZadovDecode, APictureCutInsideItsDataPreloadsAndClearsWhatIsMissing) {
    const std::string whole = Picture("");
    const std::string cut = whole.substr(0, whole.find("IDAT") + 10);
    int32_t width = 0;
    ASSERT_EQ(Preload(cut, &width), 0);
    uint32_t pixels[4] = {1, 2, 3, 4};
    EXPECT_EQ(ZADOV_LOAD(pixels, 2, 8), 1);
    EXPECT_EQ(pixels[2], 0u);
    EXPECT_EQ(pixels[3], 0u);
    ZADOV_END();
}

}  // namespace
