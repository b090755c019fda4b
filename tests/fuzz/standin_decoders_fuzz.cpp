// The helper stand-ins' decoders, built natively against the same libraries
// as the DLLs: PNG (ZADOV), WebP (REDID) or Snappy (VUROZ), chosen when the
// target is built. Each is driven the way the engine calls it: size first,
// a block of that size, then the decode into it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sanitizer/asan_interface.h>

// Larger pictures are refused by size alone; decoding them shows nothing more.
[[maybe_unused]] constexpr uint64_t kLargestPixels = 2048 * 2048;
[[maybe_unused]] constexpr size_t kLargestStream = 16 << 20;

// The decoders write every byte they report: the block is not cleared first
// (clearing up to 16 MB an input, most of which a damaged stream never
// reaches, took two thirds of the time).
template <class T>
std::unique_ptr<T[]> Block(size_t count) {
    return std::make_unique_for_overwrite<T[]>(count);
}

#if defined(VT_FUZZ_SNAPPY)
// One output block for the whole run, as large as the largest stream: most
// inputs claim megabytes and break off early, and a fresh block each time
// cost a mapping, its page faults and its unmapping (four fifths of the
// time). The bytes past each call's room are poisoned, so that a write past
// it is still caught, at the exact byte; only the part between the last
// room and this one changes.
uint8_t* SnappyRoom(size_t room) {
    static std::vector<uint8_t> block(kLargestStream + 64);
    static size_t poisonedFrom = [] {
        ASAN_POISON_MEMORY_REGION(block.data(), block.size());
        return size_t{0};
    }();
    if (room < poisonedFrom) ASAN_POISON_MEMORY_REGION(block.data() + room, poisonedFrom - room);
    if (room > poisonedFrom) ASAN_UNPOISON_MEMORY_REGION(block.data() + poisonedFrom, room - poisonedFrom);
    poisonedFrom = room;
    return block.data();
}
#endif

extern "C" {
int32_t ZADOV_PRELOAD_SIZED(const char*, const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                            uint8_t* noAlpha);
int32_t ZADOV_LOAD(uint32_t* pixels, int32_t height, int32_t stride);
void ZADOV_END();
int32_t REDID_GETINFO(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
int32_t REDID_DECODE(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height);
int32_t VURoz_Uncompress(const uint8_t* compressed, size_t compressedLen, uint8_t* output, size_t* outputLen);
int32_t VURoz_UncompressedLength(const uint8_t* compressed, size_t compressedLen, size_t* result);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(VT_FUZZ_PNG)
    int32_t width = 0, height = 0;
    uint8_t noAlpha = 0;
    if (ZADOV_PRELOAD_SIZED("fuzz.png", data, static_cast<uint32_t>(size), &width, &height, &noAlpha) == 0 &&
        width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kLargestPixels) {
        const auto pixels = Block<uint32_t>(size_t(width) * size_t(height));
        ZADOV_LOAD(pixels.get(), height, width * 4);
    }
    ZADOV_END();
#elif defined(VT_FUZZ_WEBP)
    int32_t width = 0, height = 0;
    if (REDID_GETINFO(data, static_cast<uint32_t>(size), &width, &height) != 0 && width > 0 && height > 0 &&
        uint64_t(width) * uint64_t(height) <= kLargestPixels) {
        const auto pixels = Block<uint32_t>(size_t(width) * size_t(height));
        REDID_DECODE(data, pixels.get(), static_cast<uint32_t>(size), width, height);
    }
#elif defined(VT_FUZZ_SNAPPY)
    size_t length = 0;
    if (VURoz_UncompressedLength(data, size, &length) == 0 && length <= kLargestStream) {
        size_t room = length;
        VURoz_Uncompress(data, size, SnappyRoom(room), &room);
        // Too little room must fail without writing past it.
        if (length > 0) {
            room = length - 1;
            VURoz_Uncompress(data, size, SnappyRoom(room), &room);
        }
    }
#endif
    return 0;
}
