// Image-set files into the set reader: the input is the whole file. It must
// be refused or opened without touching a byte outside it, and every frame of
// an opened set must decode (or fail) inside its pixel block, with its alpha.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image_sets/image_set_file.h"

namespace {

constexpr int32_t kFuzzMaxPixels = 1 << 20;
constexpr uint32_t kFuzzMaxFrames = 8;

struct FuzzBlock {
    std::vector<uint32_t> pixels;
};

ImageSetPixels Resize(void* context, int32_t width, int32_t height) {
    auto* block = static_cast<FuzzBlock*>(context);
    // Sides the decoder passes are at most 8192; keep the fuzzer's memory small.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kFuzzMaxPixels) return {nullptr, 0, 0};
    // Exactly width x height pixels, so a write past the frame shows.
    block->pixels.assign(static_cast<size_t>(width) * height, 0);
    return {reinterpret_cast<uint8_t*>(block->pixels.data()), width, height};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer exactly as large as the file, so ASan sees any byte beyond.
    auto* file = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (size > 0) std::memcpy(file, data, size);
    ImageSetHeader header{};
    if (OpenImageSetFile(file, size, &header) == 0) {
        FuzzBlock block;
        ImageSetPixels view{nullptr, 0, 0};
        const uint32_t frames = header.FrameCount < kFuzzMaxFrames ? header.FrameCount : kFuzzMaxFrames;
        for (uint32_t k = 0; k < frames; ++k) {
            const ImageSetFrame frame = GetImageSetFrame(file, k);
            DecodeImageSetColour(frame.Colour, frame.ColourSize, &view, Resize, &block);
            if (header.AlphaFlag != 0 && frame.Alpha != nullptr) DecodeImageSetAlpha(frame.Alpha, frame.AlphaSize, view);
        }
        (void)ClampImageSetFrame(-1, header.FrameCount);
    }
    std::free(file);
    return 0;
}
