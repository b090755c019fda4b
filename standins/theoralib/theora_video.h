// The video half: Theora pictures decoded on request and written as 32-bit
// B, G, R, A rows through the caller's row callback.
#pragma once

#include <cstdint>
#include <vector>

#include <theora/theoradec.h>

#include "standins/theoralib/ogg_packets.h"

// The largest coded frame side the library decodes.
inline constexpr uint32_t kTheoraMaxSide = 8192 + 16;

struct TheoraVideo {
    th_info info{};
    th_comment comment{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    std::vector<OggPacketData> frames;  // the data packets, one per frame
    int32_t nextPacket = 0;             // first packet not yet given to the decoder
    int32_t lastDelivered = -1;         // frame whose picture was written last
    int32_t topDown = 0;
    bool loaded = false;
    TheoraRowFn row = nullptr;
    void* ctx = nullptr;
};

TheoraVideo* CreateTheoraVideo();
void FreeTheoraVideo(TheoraVideo* video);
int32_t LoadTheoraVideo(TheoraVideo* video, void* image, TheoraReadFn read, TheoraSizeFn size, TheoraRowFn row,
                        TheoraResizeFn resize, void* ctx);
int32_t DecodeTheoraFrame(TheoraVideo* video, int32_t frame);

// BT.601 video-range Y'CbCr to B, G, R, A (A = 255).
void ConvertYCbCrPixel(int y, int cb, int cr, uint8_t* bgra);
