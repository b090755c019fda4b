// Movie files into TheoraLib.dll's video half: the Ogg page and packet
// split, the Theora headers, and the decode of the first frames, a repeat
// and a step back, with the picture rows written into a buffer of the size
// the library announced.
#include <cstdint>
#include <cstring>
#include <vector>

#include "standins/theoralib/theora_video.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
};

int32_t Read(void* d, void* dst, int32_t pos, int32_t len) {
    auto* in = static_cast<Input*>(d);
    if (pos < 0 || len <= 0 || static_cast<size_t>(pos) >= in->size) return 0;
    const size_t n = std::min(static_cast<size_t>(len), in->size - static_cast<size_t>(pos));
    std::memcpy(dst, in->data + pos, n);
    return static_cast<int32_t>(n);
}
int32_t Size(void* d) { return static_cast<int32_t>(static_cast<Input*>(d)->size); }
uint8_t* Row(void* ctx, int32_t y) {
    auto* in = static_cast<Input*>(ctx);
    if (y < 0 || y >= in->height || in->pixels.empty()) return nullptr;
    return in->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(in->width) * 4;
}
void Resize(void* ctx, int32_t w, int32_t h) {
    auto* in = static_cast<Input*>(ctx);
    in->width = w;
    in->height = h;
    // As the engine: sides above 8192 get no buffer.
    if (w >= 1 && h >= 1 && w <= 8192 && h <= 8192) in->pixels.assign(static_cast<size_t>(w) * 4 * h, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Input in{data, size, {}};
    TheoraVideo* video = CreateTheoraVideo();
    if (LoadTheoraVideo(video, &in, Read, Size, Row, Resize, &in) == 1) {
        const int32_t total = static_cast<int32_t>(video->frames.size());
        for (int32_t frame : {0, 0, 1, 3, 2, total - 1, total})
            if (frame < 8 || frame >= total - 1) DecodeTheoraFrame(video, frame);
    }
    FreeTheoraVideo(video);
    return 0;
}
