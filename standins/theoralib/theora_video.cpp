/*
 * Decodes Theora movies one frame at a time, on request, into rows supplied by the caller. Loading
 * reads the headers from the chosen stream, keeps the remaining packets in memory and creates the
 * decoder. A frame request feeds packets up to the wanted frame, then converts only that picture
 * and writes it through the row callback. The next packet index and the last delivered frame
 * record where the decoder stands, so they must change together with it.
 */
#include "standins/theoralib/theora_video.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds a fresh decoder from the kept headers and rewinds both counters to match. The setup data
// has to outlive loading for this reason. The decoder is null if there is no setup data or
// allocation fails, which callers check.
void ResetDecoder(TheoraVideo* v) {
    if (v->decoder != nullptr) th_decode_free(v->decoder);
    v->decoder = v->setup != nullptr ? th_decode_alloc(&v->info, v->setup) : nullptr;
    v->nextPacket = 0;
    v->lastDelivered = -1;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void WritePicture(TheoraVideo* v, const th_ycbcr_buffer planes) {
    const th_info& info = v->info;
    const int w = static_cast<int>(info.pic_width);
    const int h = static_cast<int>(info.pic_height);
    // Chroma planes are halved in a dimension when the luma plane is larger.
    const int xs = planes[1].width < planes[0].width ? 1 : 0;
    const int ys = planes[1].height < planes[0].height ? 1 : 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = v->row(v->ctx, v->topDown != 0 ? y : h - 1 - y);
        if (out == nullptr) continue;
        const int py = static_cast<int>(info.pic_y) + y;
        const uint8_t* luma = planes[0].data + py * planes[0].stride;
        const uint8_t* cb = planes[1].data + (py >> ys) * planes[1].stride;
        const uint8_t* cr = planes[2].data + (py >> ys) * planes[2].stride;
        for (int x = 0; x < w; ++x) {
            const int px = static_cast<int>(info.pic_x) + x;
            ConvertYCbCrPixel(luma[px], cb[px >> xs], cr[px >> xs], out + x * 4);
        }
    }
}

}  // namespace

void ConvertYCbCrPixel(int y, int cb, int cr, uint8_t* bgra) {
    // 16.16 fixed point of 255/219, 255/224 × the BT.601 weights.
    const int c = (y - 16) * 76309;
    const int d = cb - 128;
    const int e = cr - 128;
    // Adding 32768, half of 65536, rounds to nearest before the shift. With neutral chroma (128),
    // luma 16 gives 0 and luma 235 gives 255; values outside that range are clamped.
    bgra[0] = Clamp((c + 132201 * d + 32768) >> 16);
    bgra[1] = Clamp((c - 25675 * d - 53279 * e + 32768) >> 16);
    bgra[2] = Clamp((c + 104597 * e + 32768) >> 16);
    bgra[3] = 255;
}

TheoraVideo* CreateTheoraVideo() {
    auto* v = new TheoraVideo;
    th_info_init(&v->info);
    th_comment_init(&v->comment);
    return v;
}

void FreeTheoraVideo(TheoraVideo* v) {
    if (v == nullptr) return;
    if (v->decoder != nullptr) th_decode_free(v->decoder);
    if (v->setup != nullptr) th_setup_free(v->setup);
    th_comment_clear(&v->comment);
    th_info_clear(&v->info);
    delete v;
}

int32_t LoadTheoraVideo(TheoraVideo* v, void* image, TheoraReadFn read, TheoraSizeFn size, TheoraRowFn row,
                        TheoraResizeFn resize, void* ctx) {
    // An object takes one successful load; a second is refused so that its frames and decoder are
    // not replaced.
    if (v == nullptr || v->loaded) return 0;
    const std::vector<uint8_t> file = ReadWholeImage(image, read, size);
    auto headerIn = [v](const OggPacketData& p, int64_t number) {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(p.bytes.data());
        packet.bytes = static_cast<long>(p.bytes.size());
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.granulepos = p.granule;
        packet.packetno = number;
        // The result is positive for a header, 0 for the first video data packet and negative for
        // an error.
        return th_decode_headerin(&v->info, &v->comment, &v->setup, &packet);
    };
    std::vector<OggPacketData> packets = CollectStreamPackets(file, [&](const OggPacketData& first) {
        // The probe parses into its own structures, so a stream that is turned down leaves nothing
        // behind in the movie's info.
        th_info probe;
        th_comment comment;
        th_setup_info* setup = nullptr;
        th_info_init(&probe);
        th_comment_init(&comment);
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(first.bytes.data());
        packet.bytes = static_cast<long>(first.bytes.size());
        packet.b_o_s = 1;
        const bool theora = th_decode_headerin(&probe, &comment, &setup, &packet) > 0;
        if (setup != nullptr) th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&probe);
        return theora;
    });
    // Headers are consumed until the first data packet, whose index stays in i. After the usual
    // three headers i is 3, and packet 3 becomes frame 0.
    size_t i = 0;
    for (; i < packets.size(); ++i) {
        const int r = headerIn(packets[i], static_cast<int64_t>(i));
        if (r == 0) break;  // the first data packet
        if (r < 0) return 0;
    }
    // Setup data exists only after the setup header was read, so this rejects an empty or cut-off
    // stream.
    if (v->setup == nullptr || v->info.pic_width == 0 || v->info.pic_height == 0) return 0;
    // No engine picture is larger; a damaged header must not make the
    // decoder allocate gigabytes.
    if (v->info.frame_width > kTheoraMaxSide || v->info.frame_height > kTheoraMaxSide) return 0;
    v->frames.assign(std::make_move_iterator(packets.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(packets.end()));
    v->row = row;
    v->ctx = ctx;
    ResetDecoder(v);
    if (v->decoder == nullptr || row == nullptr) return 0;
    v->loaded = true;
    if (resize != nullptr)
        resize(ctx, static_cast<int32_t>(v->info.pic_width), static_cast<int32_t>(v->info.pic_height));
    return 1;
}

// Asking for the frame delivered last returns 0 and writes nothing, as its picture is already out.
// After frame 4, a request for 7 decodes 5, 6 and 7 but writes only 7; a request for 2 resets and
// decodes 0 to 2.
int32_t DecodeTheoraFrame(TheoraVideo* v, int32_t frame) {
    if (v == nullptr || !v->loaded) return 0;
    const int32_t total = static_cast<int32_t>(v->frames.size());
    if (frame < 0 || frame >= total || frame == v->lastDelivered) return 0;
    // Theora predicts from earlier frames: going back means starting over.
    if (frame < v->lastDelivered || frame < v->nextPacket - 1) ResetDecoder(v);
    if (v->decoder == nullptr) return 0;
    while (v->nextPacket <= frame) {
        const OggPacketData& p = v->frames[static_cast<size_t>(v->nextPacket)];
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(p.bytes.data());
        packet.bytes = static_cast<long>(p.bytes.size());
        packet.granulepos = -1;
        packet.packetno = v->nextPacket + 3;
        packet.e_o_s = p.eos ? 1 : 0;
        // Counted before the result is known, so a packet the decoder rejects is not offered again
        // until a reset.
        ++v->nextPacket;
        const int r = th_decode_packetin(v->decoder, &packet, nullptr);
        // A duplicate frame is no failure: the decoder's current picture stands for it.
        if (r != 0 && r != TH_DUPFRAME) return 0;
    }
    th_ycbcr_buffer planes;
    if (th_decode_ycbcr_out(v->decoder, planes) != 0) return 0;
    WritePicture(v, planes);
    v->lastDelivered = frame;
    return 1;
}
