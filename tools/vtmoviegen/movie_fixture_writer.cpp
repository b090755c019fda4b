/*
 * Encodes flat-coloured frames with libtheora and an optional stereo sine with libvorbis, and
 * joins both into one Ogg file in memory. Each encoder fills its own logical stream and hands back
 * three things: its first page, its remaining header pages and its data pages with times.
 * WriteTheoraMovie checks the settings first, since the encoders divide by some of them, then puts
 * these parts in the order Ogg needs and sorts the data pages by time. The disk is touched only
 * once the whole movie exists.
 */
#include "tools/vtmoviegen/movie_fixture_writer.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace moviegen {
namespace {

// A page and the time its last packet ends, for interleaving the streams.
struct TimedPage {
    // In seconds, so that pages of the two streams compare directly although one counts frames and
    // the other samples.
    double time;
    std::vector<uint8_t> bytes;
};

// Copies header and body, because an ogg_page only points into the stream's own buffers, which
// later calls on that stream may overwrite.
void TakePage(const ogg_page& page, double time, std::vector<TimedPage>* pages) {
    TimedPage p{time, {}};
    p.bytes.insert(p.bytes.end(), page.header, page.header + page.header_len);
    p.bytes.insert(p.bytes.end(), page.body, page.body + page.body_len);
    pages->push_back(std::move(p));
}

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}

// Rounds to the nearest integer before limiting to 0..255; a bare cast would wrap values outside
// that range.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Theora: headers into `headers` (the first page alone), data pages timed.
bool EncodeVideo(const MovieSpec& spec, std::vector<uint8_t>* firstPage, std::vector<uint8_t>* headers,
                 std::vector<TimedPage>* pages) {
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16x16 macroblocks, so the coded frame is rounded up while pic_width and
    // pic_height keep the visible size: 50 becomes 65 & ~15 = 64, and 64 stays 64.
    info.frame_width = static_cast<uint32_t>((spec.width + 15) & ~15);
    info.frame_height = static_cast<uint32_t>((spec.height + 15) & ~15);
    info.pic_width = static_cast<uint32_t>(spec.width);
    info.pic_height = static_cast<uint32_t>(spec.height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = static_cast<uint32_t>(spec.fps);
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_ITU_REC_470BG;
    info.pixel_fmt = TH_PF_420;
    // The top of Theora's 0..63 quality scale; the zero target bitrate below selects constant
    // quality over rate control.
    info.quality = 63;
    info.target_bitrate = 0;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (encoder == nullptr) return false;
    th_comment comment;
    th_comment_init(&comment);
    ogg_stream_state os;
    // The serial number must differ from the tone's stream, since players tell interleaved pages
    // apart by it.
    ogg_stream_init(&os, 0x76746D76);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    // The encoder must give up all its header packets before it accepts a frame.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&os, &packet);
        if (first) {
            // The stream's first page carries only its identification header.
            while (ogg_stream_flush(&os, &page) != 0) {
                firstPage->insert(firstPage->end(), page.header, page.header + page.header_len);
                firstPage->insert(firstPage->end(), page.body, page.body + page.body_len);
            }
            first = false;
        }
    }
    // Flushing here ends the header page, so the first frame starts on a fresh one.
    while (ogg_stream_flush(&os, &page) != 0) {
        headers->insert(headers->end(), page.header, page.header + page.header_len);
        headers->insert(headers->end(), page.body, page.body + page.body_len);
    }
    th_comment_clear(&comment);

    const int fw = (spec.width + 15) & ~15;
    const int fh = (spec.height + 15) & ~15;
    // 4:2:0: the chroma planes are half as wide and high.
    const int widths[3] = {fw, fw / 2, fw / 2};
    const int heights[3] = {fh, fh / 2, fh / 2};
    std::vector<uint8_t> planes[3];
    for (int i = 0; i < 3; ++i) planes[i].resize(static_cast<size_t>(widths[i] * heights[i]));
    bool ok = true;
    for (int k = 0; ok && k < spec.frames; ++k) {
        int y, cb, cr;
        // With hold 2 and three colours, frames 0 and 1 use entry 0, frames 4 and 5 entry 2, and
        // frame 6 wraps to 3 % 3 = 0. The caller has ruled out a zero hold and an empty list.
        RgbToYCbCr(spec.colours[static_cast<size_t>(k / spec.hold) % spec.colours.size()], &y, &cb, &cr);
        std::fill(planes[0].begin(), planes[0].end(), static_cast<uint8_t>(y));
        std::fill(planes[1].begin(), planes[1].end(), static_cast<uint8_t>(cb));
        std::fill(planes[2].begin(), planes[2].end(), static_cast<uint8_t>(cr));
        th_ycbcr_buffer buffer;
        for (int i = 0; i < 3; ++i) {
            buffer[i].width = widths[i];
            buffer[i].height = heights[i];
            buffer[i].stride = widths[i];
            buffer[i].data = planes[i].data();
        }
        ok = th_encode_ycbcr_in(encoder, buffer) == 0;
        // The flag is 1 only for the last frame, which makes the encoder mark its packet as the
        // end of the stream.
        while (ok && th_encode_packetout(encoder, k + 1 == spec.frames ? 1 : 0, &packet) > 0) {
            ogg_stream_packetin(&os, &packet);
            // One page per frame keeps the interleaving fine-grained.
            while (ogg_stream_flush(&os, &page) != 0) TakePage(page, static_cast<double>(k) / spec.fps, pages);
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) TakePage(page, static_cast<double>(spec.frames) / spec.fps, pages);
    ogg_stream_clear(&os);
    th_encode_free(encoder);
    return ok;
}

// Vorbis counterpart of EncodeVideo, with the same three outputs; the sine goes to both channels.
bool EncodeTone(const MovieSpec& spec, std::vector<uint8_t>* firstPage, std::vector<uint8_t>* headers,
                std::vector<TimedPage>* pages) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, spec.toneRate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x76746D61);
    ogg_packet id, com, code;
    vorbis_analysis_headerout(&dsp, &comment, &id, &com, &code);
    ogg_page page;
    ogg_stream_packetin(&os, &id);
    while (ogg_stream_flush(&os, &page) != 0) {
        firstPage->insert(firstPage->end(), page.header, page.header + page.header_len);
        firstPage->insert(firstPage->end(), page.body, page.body + page.body_len);
    }
    ogg_stream_packetin(&os, &com);
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &page) != 0) {
        headers->insert(headers->end(), page.header, page.header + page.header_len);
        headers->insert(headers->end(), page.body, page.body + page.body_len);
    }
    // Samples per channel, matched to the video's length: 45 frames at 30 fps and 44100 Hz give
    // 1.5 * 44100 = 66150.
    const long total = static_cast<long>(static_cast<double>(spec.frames) / spec.fps * spec.toneRate);
    // Phase advance per sample in radians; 441 Hz at 44100 Hz takes 100 samples a cycle.
    const double step = 2.0 * M_PI * spec.toneHz / spec.toneRate;
    long done = 0;
    // Moves every finished block through analysis and bitrate management into packets and pages.
    // pageout releases only pages that are full enough, so a remainder can stay in the stream. A
    // Vorbis granule position counts samples, so dividing by the rate gives seconds.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0)
                    TakePage(page, static_cast<double>(ogg_page_granulepos(&page)) / spec.toneRate, pages);
            }
        }
    };
    while (done < total) {
        const long n = std::min(1024L, total - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (long i = 0; i < n; ++i) {
            // The phase comes from the absolute sample index, so the wave runs on without a jump
            // between chunks.
            const float v = static_cast<float>(spec.toneAmplitude * std::sin(step * static_cast<double>(done + i)));
            buffer[0][i] = v;
            buffer[1][i] = v;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        done += n;
        drain();
    }
    // Zero samples tells libvorbis that the input has ended, which releases the last blocks; they
    // need one more drain, then a flush for the partly filled page.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&os, &page) != 0)
        TakePage(page, static_cast<double>(ogg_page_granulepos(&page)) / spec.toneRate, pages);
    ogg_stream_clear(&os);
    // The block and the dsp state refer to info, so info is cleared last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace

// Grey gives 128 for both chroma values. Red 0xFF0000 has luma 76.245, which gives y 81, cb 90 and
// cr 240.
void RgbToYCbCr(uint32_t rgb, int* y, int* cb, int* cr) {
    const double r = (rgb >> 16) & 0xFF;
    const double g = (rgb >> 8) & 0xFF;
    const double b = rgb & 0xFF;
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    *y = Clamp(16.0 + luma * 219.0 / 255.0);
    *cb = Clamp(128.0 + (b - luma) / 1.772 * 224.0 / 255.0);
    *cr = Clamp(128.0 + (r - luma) / 1.402 * 224.0 / 255.0);
}

// An empty result is the only sign of failure, whether from refused settings or from an encoder.
std::vector<uint8_t> WriteTheoraMovie(const MovieSpec& spec) {
    std::vector<uint8_t> out;
    if (spec.width < 1 || spec.height < 1 || spec.frames < 1 || spec.fps < 1 || spec.hold < 1 || spec.colours.empty()) return out;
    std::vector<uint8_t> videoFirst, videoHeaders, audioFirst, audioHeaders;
    std::vector<TimedPage> pages;
    if (!EncodeVideo(spec, &videoFirst, &videoHeaders, &pages)) return out;
    if (spec.toneHz > 0 && !EncodeTone(spec, &audioFirst, &audioHeaders, &pages)) return {};
    // Every stream's first page comes first, then the other headers, then
    // the data in time order.
    Append(&out, videoFirst);
    // Without a tone both audio parts are empty and add nothing.
    Append(&out, audioFirst);
    Append(&out, videoHeaders);
    Append(&out, audioHeaders);
    // Stability matters: pages with equal times keep their order within a stream, and video goes
    // before audio because it was added first.
    std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
    for (const TimedPage& p : pages) Append(&out, p.bytes);
    return out;
}

bool WriteTheoraMovieFile(const MovieSpec& spec, const std::string& path) {
    const std::vector<uint8_t> bytes = WriteTheoraMovie(spec);
    // Checked before opening, so refused settings leave an existing file at this path untouched.
    if (bytes.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result also
    // catches buffered data that failed to reach the disk.
    return std::fclose(file) == 0 && ok;
}

}  // namespace moviegen
